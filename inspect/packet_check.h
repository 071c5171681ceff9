// Judging a packet from any program the way the tossers Linux nodes run
// would: the checker finds each fault and fact and its kind; what the
// tossers do with that kind is the table's (tossers/tosser_outcomes.h). An
// error: a tosser refuses the packet, or loses, cuts or misfiles a message;
// a warning: the message is stored changed, or something downstream
// suffers; a note: an instruction or a name, no fault.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/node_address.h"
#include "inspect/packet_source.h"
#include "inspect/packet_walk.h"
#include "tossers/tosser_outcomes.h"

struct PacketFinding {
  std::size_t offset;
  int message;  // from 1; 0 when the finding is about the packet as a whole
  FindingLevel level;
  FindingKind kind;
  std::string reason;  // the fact, then why the tossers part over it (the table's)
  std::string fact;    // the fact alone
};

using FindingSink = std::function<void(const PacketFinding&)>;

// A message the walk met, and what each set-up does with it, made from all
// its findings and the packet's (tosser_outcomes.h).
struct CheckedMessage {
  int number = 0;
  std::size_t offset = 0;
  bool netmail = false;        // no AREA line, in any form, opens its text
  bool readAsNetmail = false;  // no AREA line the tossers read opens it
  std::string area;            // an echomail's tag as its AREA line has it
  std::string msgid;           // what its first MSGID line says, "" for none
  bool findings = false;       // it has findings of its own
  MessageOutcome outcomes[TOSSER_SET_UPS];
};

// What the check hears, in order: each finding, and each message after its
// own findings (a message is told once the walk is past it).
class CheckListener {
 public:
  virtual ~CheckListener() = default;
  virtual void Finding(const PacketFinding& finding) = 0;
  virtual void Message(const CheckedMessage& message) = 0;
};

struct CheckResult {
  PacketLayout layout;
  // False for a file that is no packet at all: its one finding says so,
  // and no message is read.
  bool isPacket = true;
  OutcomePredictor predictor;  // the packet's fate in each set-up
};

// The check of a packet file named name ("" for one without a name, as
// standard input): its findings (the name's note among them) and every
// message, told to listener as the walk goes, in memory that does not grow
// with the packet.
CheckResult CheckPacket(PacketSource& source, CheckListener& listener, std::string_view name);

// Hands every finding to sink, in the order of their offsets, as soon as
// the message it belongs to has been judged; reads the packet once, in
// memory that does not grow with it. With a repair's visitor beside it, the
// walk reads on past what a repair steps over (packet_walk.h), what
// follows such a step is judged too, and the repair hears each part of the
// packet after the judge, its findings on a message sunk before the
// message's end reaches the repair; the last findings are sunk when this
// returns.
PacketLayout CheckPacket(PacketSource& source, const FindingSink& sink,
                         PacketVisitor* repair = nullptr);
void CheckPacket(const unsigned char* data, std::size_t size, const FindingSink& sink);

// Every finding, in the order of their offsets.
std::vector<PacketFinding> CheckPacket(const unsigned char* data, std::size_t size);

// What the check says of a packet file's name: "" for a name crashmail
// tosses (eight characters and ".pkt" in any case); otherwise a note of
// what crashmail does with the file.
std::string PacketNameNote(std::string_view path);
struct NameProblem {
  std::optional<FindingKind> kind;
  std::string text;
};
NameProblem JudgePacketName(std::string_view path);

// What the check says of an echomail's origin line (" * Origin: ...", or
// empty when it has none), for a packet from packetOrigin whose message
// header gives messageNode's net and node: no kind when its address is
// theirs.
struct OriginProblem {
  std::optional<FindingKind> kind;
  std::string text;
};
OriginProblem JudgeOriginLine(std::string_view line, const NodeAddress& packetOrigin,
                              const NodeAddress& messageNode, bool typeTwoPlus);
// The same as the post's warning: "" when the line is fine.
std::string OriginLineProblem(std::string_view line, const NodeAddress& packetOrigin,
                              const NodeAddress& messageNode, bool typeTwoPlus);
