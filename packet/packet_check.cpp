#include "packet/packet_check.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "charset/charset_table.h"
#include "config/node_address.h"
#include "packet/packet_format.h"
#include "packet/packet_layout.h"
#include "support/ascii_case.h"
#include "support/format_text.h"

namespace {

void Add(std::vector<PacketFinding>& findings, std::size_t offset, int message, FindingLevel level,
         std::string reason) {
  findings.push_back(PacketFinding{offset, message, level, std::move(reason)});
}

// What both tossers do with a packet they stop reading, when before
// messages of it came whole ahead of the fault: crashmail has imported
// those by then, hpt refuses the packet.
std::string Refused(int before) {
  if (before <= 0) return "hpt and crashmail rename the packet .bad";
  return FormatText(
      "hpt renames the packet .bad; crashmail imports the %d message%s before it and "
      "renames the packet .bad",
      before, before == 1 ? "" : "s");
}

void JudgeFault(const PacketFault& fault, int messagesRead, std::size_t size,
                std::vector<PacketFinding>& findings) {
  const int before = fault.message > 0 ? fault.message - 1 : messagesRead;
  switch (fault.kind) {
    case PacketFaultKind::TruncatedHeader:
      Add(findings, fault.offset, 0, FindingLevel::Error,
          FormatText("%s: hpt deletes a packet of %zu bytes without a word (it does so up to 60); "
                     "crashmail renames it .bad",
                     fault.reason.c_str(), size));
      return;
    case PacketFaultKind::FieldTooLong:
      Add(findings, fault.offset, fault.message, FindingLevel::Error,
          FormatText("the %s is %zu bytes, more than the %zu its field holds: %s", fault.field,
                     fault.length, fault.room - 1, Refused(before).c_str()));
      return;
    case PacketFaultKind::BytesAfterEnd:
      Add(findings, fault.offset, 0, FindingLevel::Error,
          FormatText("%zu bytes after the packet's end: hpt reports unknown data at the end of the "
                     "packet and renames it .bad; crashmail imports every message and ignores them",
                     fault.length));
      return;
    case PacketFaultKind::WrongMessageType:
      if (fault.afterText) {
        Add(findings, fault.textZero, fault.message, FindingLevel::Error,
            FormatText("the message text ends with a zero byte here, but what follows is neither "
                       "another message nor the packet's end: almost surely a zero byte inside the "
                       "text, which cuts it here; hpt renames the packet .bad; crashmail imports "
                       "the messages up to this one, this one cut here, and renames the packet "
                       ".bad"));
        return;
      }
      break;
    case PacketFaultKind::MissingEnd:
      Add(findings, fault.offset, 0, FindingLevel::Error,
          fault.reason + "; " +
              (messagesRead > 0
                   ? FormatText("hpt renames the packet .bad; crashmail imports its %d message%s "
                                "and renames the packet .bad",
                                messagesRead, messagesRead == 1 ? "" : "s")
                   : Refused(0)));
      return;
    default:
      break;
  }
  Add(findings, fault.offset, fault.message, FindingLevel::Error,
      fault.reason + "; " + Refused(before));
}

void JudgeHeader(const unsigned char* data, std::vector<PacketFinding>& findings) {
  if (!CapabilityCopyAgrees(data)) {
    Add(findings, packet_offset::CAPABILITY_COPY, 0, FindingLevel::Error,
        FormatText("the capability word 0x%04X and its validation copy 0x%04X do not agree: hpt "
                   "renames the packet .bad (\"CapabilityWord error\"); crashmail tosses it as "
                   "plain Type 2, its zones and points at 46 to 52 ignored",
                   PacketWord(data, packet_offset::CAPABILITY_WORD),
                   PacketWord(data, packet_offset::CAPABILITY_COPY)));
  }
}

// The line of text that starts at start, without its carriage return.
std::string_view LineAt(std::string_view text, std::size_t start) {
  const std::size_t end = std::min(text.find('\r', start), text.size());
  return text.substr(start, end - start);
}

// The node address in parentheses that ends an origin line (FTS-0004):
// " * Origin: My Station (2:250/100.7)", a domain after "@" allowed.
bool OriginAddress(std::string_view line, NodeAddress* address) {
  while (!line.empty() && line.back() == ' ')
    line.remove_suffix(1);
  if (line.empty() || line.back() != ')') return false;
  const std::size_t open = line.rfind('(');
  if (open == std::string_view::npos) return false;
  std::string_view within = line.substr(open + 1, line.size() - open - 2);
  within = within.substr(0, within.find('@'));
  if (within.size() > 40) return false;  // far longer than any address
  const std::string inside(within);
  if (inside.find(':') == std::string::npos || inside.find('/') == std::string::npos) return false;
  ParseNodeAddress(*address, inside.c_str());
  return IsConcreteAddress(*address);
}

}  // namespace

std::string OriginLineProblem(std::string_view line, const NodeAddress& packetOrigin,
                              const NodeAddress& messageNode, bool typeTwoPlus) {
  if (line.empty()) {
    return "an echomail without an origin line: gateways and some tossers cannot tell the "
           "author's node";
  }
  NodeAddress said;
  if (!OriginAddress(line, &said)) {
    return "the origin line has no address in parentheses: gateways and some tossers cannot "
           "tell the author's node";
  }
  // The packet's origin or the message's (its header's net and node, in
  // the packet's zone); a node's address for a point's is taken too, and
  // any point where a plain Type 2 header has none.
  const bool zone = said.zone == packetOrigin.zone;
  const bool point = said.point == packetOrigin.point || said.point == 0 || !typeTwoPlus;
  const bool ofPacket = said.net == packetOrigin.net && said.node == packetOrigin.node;
  const bool ofMessage = said.net == messageNode.net && said.node == messageNode.node;
  if (zone && point && (ofPacket || ofMessage)) return "";
  return FormatText(
      "the origin line's address %s is neither the packet's origin %s nor the message's: "
      "replies and gateways go to another node",
      FormatNodeAddress(said).text, FormatNodeAddress(packetOrigin).text);
}

namespace {

// The first byte from 0x80 on in a span, or npos.
std::size_t FirstHighByte(const unsigned char* data, const PacketSpan& span) {
  for (std::size_t i = 0; i < span.length; ++i) {
    if (data[span.offset + i] >= 0x80) return span.offset + i;
  }
  return std::string_view::npos;
}

// An echomail's AREA line as tossers must read it: ended by a carriage
// return, with a tag.
void JudgeAreaLine(std::string_view text, std::size_t at, int number,
                   std::vector<PacketFinding>& findings) {
  const std::string_view first = LineAt(text, 0);
  const std::size_t lineFeed = first.find('\n');
  const std::string_view tag =
      first.substr(5, lineFeed == std::string_view::npos ? std::string_view::npos : lineFeed - 5);
  constexpr const char* kBadArea = "hpt files the message in its bad area";
  if (text.find('\r') == std::string_view::npos && lineFeed != std::string_view::npos) {
    Add(findings, at + lineFeed, number, FindingLevel::Error,
        FormatText("the text's lines end with line feeds throughout, not carriage returns: %s; "
                   "crashmail tosses it into the area",
                   kBadArea));
  } else if (lineFeed != std::string_view::npos) {
    Add(findings, at + lineFeed, number, FindingLevel::Error,
        FormatText("the AREA line ends with a line feed, not a carriage return: %s; crashmail "
                   "tosses it into the area",
                   kBadArea));
  } else if (first.size() == text.size() && !tag.empty()) {
    Add(findings, at, number, FindingLevel::Error,
        FormatText("the text is only an AREA line, with no carriage return after it: %s; "
                   "crashmail tosses it into the area",
                   kBadArea));
  }
  if (tag.empty()) {
    Add(findings, at, number, FindingLevel::Error,
        FormatText("the area tag is empty: %s; crashmail tosses it into NETMAIL", kBadArea));
  }
  if (first.substr(0, 5) != "AREA:") {
    Add(findings, at, number, FindingLevel::Warning,
        "the AREA line's keyword is not in upper case: crashmail and hpt treat the message as "
        "netmail");
  }
}

void JudgeMessage(const unsigned char* data, const ParsedMessage& message,
                  std::vector<PacketFinding>& findings) {
  const int number = message.number;
  if (message.dateRead && message.date.length < DATE_FIELD_SIZE - 1) {
    Add(findings, message.date.offset + message.date.length, number, FindingLevel::Error,
        FormatText("the message date is %zu characters, not 19, padded with zero bytes: crashmail "
                   "reads the field only up to its first zero, so the fields after it shift; it "
                   "files the message in NETMAIL and renames the packet .bad",
                   message.date.length));
  }
  if (!message.textRead) return;
  const std::string_view text(reinterpret_cast<const char*>(data) + message.text.offset,
                              message.text.length);
  const std::size_t at = message.text.offset;

  const bool echomail = StartsWithIgnoringCase(text.data(), text.size(), "AREA:", 5);
  if (echomail) JudgeAreaLine(text, at, number, findings);

  bool msgid = false;
  bool chrs = false;
  std::size_t originOffset = 0;
  std::string_view origin;
  for (std::size_t start = 0; start < text.size();) {
    const std::string_view line = LineAt(text, start);
    if (line.substr(0, 7) == "\x01MSGID:") msgid = true;
    if (ParseChrsLine(line)) chrs = true;
    if (line.substr(0, 10) == " * Origin:") {
      origin = line;
      originOffset = at + start;
    }
    start += line.size() + 1;
  }
  if (!msgid) {
    Add(findings, at, number, FindingLevel::Warning,
        "no MSGID line: dupe checking falls back to a hash of the text");
  }
  if (!chrs) {
    std::size_t high = std::string_view::npos;
    for (int field = 0; field < message.fieldsRead && high == std::string_view::npos; ++field)
      high = FirstHighByte(data, message.fields[field]);
    if (high == std::string_view::npos) high = FirstHighByte(data, message.text);
    if (high != std::string_view::npos) {
      Add(findings, high, number, FindingLevel::Warning,
          "8-bit bytes and no CHRS line: readers cannot tell which character set they are in");
    }
  }
  if (!echomail) return;
  const NodeAddress messageNode{
      0, static_cast<std::int16_t>(PacketWord(data, message.offset + message_offset::ORIGIN_NET)),
      static_cast<std::int16_t>(PacketWord(data, message.offset + message_offset::ORIGIN_NODE)), 0};
  const std::string problem =
      OriginLineProblem(origin, PacketOriginAddress(data), messageNode, IsTypeTwoPlus(data));
  if (!problem.empty()) {
    Add(findings, origin.empty() ? at : originOffset, number, FindingLevel::Warning, problem);
  }
}

// Judges each message as the walk reads it and hands on its findings, and
// those of the faults met on the way to it, in the order of their offsets.
class Judge : public PacketVisitor {
 public:
  Judge(const unsigned char* data, std::size_t size, const FindingSink& sink)
      : data_(data), size_(size), sink_(sink) {}
  void Header() { JudgeHeader(data_, pending_); }
  void Message(const ParsedMessage& message) override {
    JudgeMessage(data_, message, pending_);
    if (message.textRead) ++messagesRead_;
    Flush();
  }
  void Fault(const PacketFault& fault) override {
    JudgeFault(fault, messagesRead_, size_, pending_);
  }
  void Flush() {
    std::stable_sort(
        pending_.begin(), pending_.end(),
        [](const PacketFinding& a, const PacketFinding& b) { return a.offset < b.offset; });
    for (const PacketFinding& finding : pending_)
      sink_(finding);
    pending_.clear();
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  const FindingSink& sink_;
  std::vector<PacketFinding> pending_;
  int messagesRead_ = 0;
};

}  // namespace

void CheckPacket(const unsigned char* data, std::size_t size, const FindingSink& sink) {
  Judge judge(data, size, sink);
  if (size >= PACKET_HEADER_SIZE) judge.Header();
  WalkPacket(data, size, true, judge);
  judge.Flush();
}

std::vector<PacketFinding> CheckPacket(const unsigned char* data, std::size_t size) {
  std::vector<PacketFinding> findings;
  CheckPacket(data, size,
              [&findings](const PacketFinding& finding) { findings.push_back(finding); });
  return findings;
}
