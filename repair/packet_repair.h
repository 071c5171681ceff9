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
#include <vector>

#include "inspect/packet_source.h"
#include "support/output_file.h"
#include "tossers/tosser_outcomes.h"

// The tosser a packet was refused by: what it left after tossing it.
enum class RepairTosser { Crashmail, Hpt };
// Every tosser --for names, in the order its help lists them.
inline constexpr RepairTosser kRepairTossers[] = {RepairTosser::Hpt, RepairTosser::Crashmail};

// "crashmail" or "hpt", as --for names it.
const char* RepairTosserName(RepairTosser tosser);

// How many messages were left out for one reason ("a message type other
// than 2").
struct LeftOutCount {
  std::string reason;
  int count = 0;
};

struct RepairTotals {
  int messages = 0;  // the messages met, whole or not
  int kept = 0;      // written as they came
  int mended = 0;    // written mended
  int leftOut = 0;   // not saved: no mend can say what they were
  int copies = 0;    // left out as copies of a message written (or stored) before
  int stored = 0;    // already stored by the tosser repaired for
  std::vector<LeftOutCount> leftOutBy;  // leftOut and copies by reason, in the order first met
  bool written = false;                 // a packet was written: it holds a message
};

// What the repair says, one line at a time, without its line end:
// "message 2: mended: ...", "packet: ...".
using RepairSay = std::function<void(const std::string& line)>;

// What the repair is for: every tosser (no tosser named), or the file a
// tosser left; unread when that tosser refused the file before it read a
// message of it (hpt's .sec), or left it as it was, so that it stored none.
struct RepairFor {
  std::optional<RepairTosser> tosser;
  bool unread = false;
  // A file the tosser renamed at its first echomail (hpt's .ntu): the
  // netmails before it were stored, nothing from it on.
  bool renamedAtEchomail = false;
};

// Reads the packet source holds and writes the repaired packet to out;
// what it did goes to say, a line a message and a line for each mend of the
// packet as a whole. Without a tosser, every message that can be saved is
// written, each once. out is taken back to nothing when no message was
// written.
RepairTotals RepairPacket(PacketSource& source, const RepairFor& repairFor, OutputFile& out,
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

// Whether both of the tosser's set-ups toss a packet with a finding of this
// kind and store the message whole where it belongs (hpt an empty text,
// which crashmail kills): a repair for that tosser alone keeps it.
bool StoredWholeBy(RepairTosser tosser, FindingKind kind);
