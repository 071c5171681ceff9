#include "packet/packet_check.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "config/node_address.h"
#include "packet/packet_header.h"
#include "packet/packet_layout.h"
#include "support/ascii_case.h"

namespace {

constexpr const char* kFiledAsBad = "tossers file the whole packet as bad";

template <class... Values>
std::string Sentence(const char* format, Values... values) {
  char text[320];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

void Add(std::vector<PacketFinding>& findings, std::size_t offset, int message, FindingLevel level,
         std::string reason) {
  findings.push_back(PacketFinding{offset, message, level, std::move(reason)});
}

void JudgeFault(const PacketFault& fault, std::vector<PacketFinding>& findings) {
  switch (fault.kind) {
    case PacketFaultKind::FieldTooLong:
      Add(findings, fault.offset, fault.message, FindingLevel::Error,
          Sentence("the %s is %zu bytes, more than the %zu its field holds: crashmail and hpt "
                   "file the whole packet as bad",
                   fault.field, fault.length, fault.room - 1));
      return;
    case PacketFaultKind::BytesAfterEnd:
      Add(findings, fault.offset, 0, FindingLevel::Error,
          Sentence("%zu bytes after the packet's end: hpt reports unknown data at the end of the "
                   "packet and files it as bad",
                   fault.length));
      return;
    case PacketFaultKind::WrongMessageType:
      if (fault.afterText) {
        Add(findings, fault.textZero, fault.message, FindingLevel::Error,
            Sentence("the message text ends with a zero byte here, but what follows is neither "
                     "another message nor the packet's end: almost surely a zero byte inside the "
                     "text, which cuts it here; %s",
                     kFiledAsBad));
        return;
      }
      break;
    default:
      break;
  }
  Add(findings, fault.offset, fault.message, FindingLevel::Error,
      fault.reason + "; " + kFiledAsBad);
}

void JudgeHeader(const unsigned char* data, std::vector<PacketFinding>& findings) {
  if (!CapabilityCopyAgrees(data)) {
    Add(findings, 40, 0, FindingLevel::Warning,
        Sentence("the capability word 0x%04X and its validation copy 0x%04X do not agree: "
                 "tossers read the packet as plain Type 2 and ignore its zones and points",
                 PacketWord(data, 44), PacketWord(data, 40)));
  }
}

// The line of text that starts at start, without its carriage return.
std::string_view LineAt(std::string_view text, std::size_t start) {
  const std::size_t end = std::min(text.find('\r', start), text.size());
  return text.substr(start, end - start);
}

// Whether an origin line ends with a node address in parentheses (FTS-0004):
// " * Origin: My Station (2:250/100.7)", a domain after "@" allowed.
bool EndsWithAddress(std::string_view line) {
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
  NodeAddress address;
  ParseNodeAddress(address, inside.c_str());
  return IsConcreteAddress(address);
}

void JudgeText(const unsigned char* data, const ParsedMessage& message,
               std::vector<PacketFinding>& findings) {
  const std::string_view text(reinterpret_cast<const char*>(data) + message.text.offset,
                              message.text.length);
  const std::string_view first = LineAt(text, 0);
  const std::size_t at = message.text.offset;
  const int number = message.number;

  const bool echomail = StartsWithIgnoringCase(first.data(), first.size(), "AREA:", 5);
  if (echomail && first.substr(0, 5) != "AREA:") {
    Add(findings, at, number, FindingLevel::Warning,
        "the AREA line's keyword is not in upper case: hpt takes the message for netmail");
  }
  if (echomail && first.size() == 5) {
    Add(findings, at, number, FindingLevel::Warning,
        "the area tag is empty: crashmail tosses such a message into NETMAIL");
  }

  bool msgid = false;
  std::size_t originOffset = 0;
  std::string_view origin;
  for (std::size_t start = 0; start < text.size();) {
    const std::string_view line = LineAt(text, start);
    if (line.substr(0, 7) == "\x01MSGID:") msgid = true;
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
  if (echomail && !EndsWithAddress(origin)) {
    Add(findings, origin.empty() ? at : originOffset, number, FindingLevel::Warning,
        origin.empty() ? "an echomail without an origin line: gateways and some tossers cannot "
                         "tell the author's node"
                       : "the origin line has no address in parentheses: gateways and some "
                         "tossers cannot tell the author's node");
  }
}

}  // namespace

namespace {

// Judges each message as the walk reads it and hands on its findings, and
// those of the faults met on the way to it, in the order of their offsets.
class Judge : public PacketVisitor {
 public:
  Judge(const unsigned char* data, const FindingSink& sink) : data_(data), sink_(sink) {}
  void Header() { JudgeHeader(data_, pending_); }
  void Message(const ParsedMessage& message) override {
    if (message.textRead) JudgeText(data_, message, pending_);
    Flush();
  }
  void Fault(const PacketFault& fault) override { JudgeFault(fault, pending_); }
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
  const FindingSink& sink_;
  std::vector<PacketFinding> pending_;
};

}  // namespace

void CheckPacket(const unsigned char* data, std::size_t size, const FindingSink& sink) {
  Judge judge(data, sink);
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
