// Mending a packet a tosser refused: a new packet holding every message of
// it that can be saved, each mended only where a finding says a tosser
// refuses, loses, cuts or misfiles it; for a given tosser, only the
// messages the table says it did not store, so that tossing the new packet
// stores each message once. The packet is read once as it streams, through
// the checker's walk, and the new one written as it goes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "inspect/packet_source.h"
#include "inspect/tosser_outcomes.h"
#include "support/output_file.h"

// The tosser a packet was refused by: what it left after tossing it.
enum class RepairTosser { Crashmail, Hpt };
// Every tosser --for names, in the order its help lists them.
inline constexpr RepairTosser kRepairTossers[] = {RepairTosser::Hpt, RepairTosser::Crashmail};

// "crashmail" or "hpt", as --for names it.
const char* RepairTosserName(RepairTosser tosser);

struct RepairTotals {
  int messages = 0;      // the messages met, whole or not
  int kept = 0;          // written as they came
  int mended = 0;        // written mended
  int leftOut = 0;       // not saved
  int stored = 0;        // already stored by the tosser repaired for
  bool written = false;  // a packet was written at all (it has a header)
};

// What the repair says, one line at a time, without its line end:
// "message 2: mended: ...", "packet: ...".
using RepairSay = std::function<void(const std::string& line)>;

// Reads the packet source holds and writes the repaired packet to out;
// what it did goes to say, a line a message and a line for each mend of the
// packet as a whole. Without a tosser, every message that can be saved is
// written. out is taken back to nothing when no packet could be written.
RepairTotals RepairPacket(PacketSource& source, std::optional<RepairTosser> tosser, OutputFile& out,
                          const RepairSay& say);

// The 19 characters of an FTS-0001 date ("05 Mar 96  14:07:09") for a
// date field's bytes that are no such date: the date and time read from
// them where they can be, else the bytes cut or padded with blanks.
std::string MendedDate(const std::string& date);

// What the repair does with a message that has a finding of a kind: mend
// it, leave it out (no mend can say what it was), or keep it as it is (a
// warning, which is no reason to change a message).
enum class RepairAction { Mend, LeaveOut, Keep };
RepairAction RepairActionOf(FindingKind kind);

// The set-ups of a tosser, in the table's order.
inline constexpr TosserSetUp SET_UPS_OF[2][2] = {
    {TosserSetUp::CrashmailOwnDirectory, TosserSetUp::CrashmailInbound},
    {TosserSetUp::HptLocalInbound, TosserSetUp::HptProtInbound}};

// Whether one of the tosser's set-ups refuses a packet with a finding of
// this kind, leaving it renamed (or, crashmail, as it was): the tosser
// stopped there.
bool RefusedBy(RepairTosser tosser, FindingKind kind);
