// What a tosser already did with the messages of a file it left renamed,
// as the tossers' table has it: where each of its set-ups put each
// message, from the kind it stopped at, the packet's findings and the
// message's own. The repair asks it, message by message, what not to
// write again.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "inspect/packet_check.h"
#include "repair/packet_repair.h"
#include "tossers/tosser_outcomes.h"

// The file as the tosser left it, known so far.
struct TosserReading {
  RepairTosser tosser = RepairTosser::Crashmail;
  bool unread = false;                         // renamed before it read a message (hpt's .sec)
  bool renamedAtEchomail = false;              // renamed at its first echomail (hpt's .ntu)
  PacketFate leftAs = PacketFate::RenamedBad;  // as the tosser left the file
  std::optional<FindingKind> stop;             // the kind it stopped at, once met
  int stopMessage = 0;                         // the message it stopped at; 0 for the packet
  std::size_t appendedFrom = 0;                // where the first appended packet begins, or 0
  std::vector<FindingKind> packetKinds;        // the findings about the packet as a whole
};

// One message, as far as the reading needs it.
struct ReadMessage {
  int number = 0;
  std::size_t offset = 0;
  bool echomail = false;
  bool echomailMet = false;  // an echomail came before it
  const std::vector<PacketFinding>* findings = nullptr;
};

// The set-up whose outcome stands for the tosser: the first that leaves
// a file like this one.
TosserSetUp SetUpLeft(const TosserReading& reading);

// Where a set-up of the tosser put the message; Lost when it did not
// store it.
MessageFate StoredIn(const TosserReading& reading, const ReadMessage& message, TosserSetUp setUp);

// Where the tosser put it: in the set-up that left the file, or, while
// that is not known yet, Lost where either lost it.
MessageFate StoredByTosser(const TosserReading& reading, const ReadMessage& message);

// The set-up a file's messages are judged by first: the one that left
// it where the kind it stopped at tells, else the tosser's first.
TosserSetUp SetUpAsked(const TosserReading& reading);

// The tosser's other set-up, where it leaves a file like this one too:
// which of the two left it, the file does not show.
std::optional<TosserSetUp> OtherSetUpAlike(const TosserReading& reading);

// The tosser's other set-up where it may have left the file too but
// stored the message otherwise than the first: which one left the file,
// the file does not show.
std::optional<TosserSetUp> SetUpDisagreeing(const TosserReading& reading,
                                            const ReadMessage& message);

// Whether a copy counts as stored: whole where it belongs, or in DUPE (a
// copy the tosser holds already). In BAD, an echomail in NETMAIL, or cut,
// it does not.
bool CountsAsStored(const MessageFate& fate);

// Whether one of the tosser's set-ups leaves a packet with a finding of
// this kind with that fate (renamed .ntu, say).
bool RenamedAs(RepairTosser tosser, FindingKind kind, PacketFate fate);

// "where it belongs", "cut where it belongs", "in BAD", ..., "nowhere".
const char* WhereStored(const MessageFate& fate);
