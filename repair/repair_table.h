// The repair's table: for each kind of finding, whether the repair mends a
// message that has it (and with which mends) or leaves the message out.
#pragma once

#include "repair/message_mends.h"
#include "repair/packet_repair.h"
#include "tossers/tosser_outcomes.h"

// What the repair does with a message that has a finding of a kind: mend
// it, and how (an error, or a warning of a message a tosser stores
// changed), or leave it out, where no mend can say what the message was. A
// kind not listed keeps the message as it is. The text mends a message's
// findings call for are made (the AREA line, line feeds as line ends and
// INTL lines are mended wherever a text needs it, as hpt was seen to need
// it where the check finds nothing); a message whose mended copy still
// has an error is left out, and one that still has a finding a row mends
// is said to. The tests hold every error kind to an entry.
struct RepairEntry {
  FindingKind kind;
  RepairAction action;
  unsigned mends;
};

// The kind's entry, or nullptr for a kind the repair keeps as it is.
const RepairEntry* RepairEntryOf(FindingKind kind);
