#include "packet/packet_check.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "config/node_address.h"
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

// The lines of a message text, each without its carriage return.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\r', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Whether an origin line ends with a node address in parentheses (FTS-0004):
// " * Origin: My Station (2:250/100.7)", a domain after "@" allowed.
bool EndsWithAddress(std::string_view line) {
  while (!line.empty() && line.back() == ' ')
    line.remove_suffix(1);
  if (line.empty() || line.back() != ')') return false;
  const std::size_t open = line.rfind('(');
  if (open == std::string_view::npos) return false;
  std::string inside(line.substr(open + 1, line.size() - open - 2));
  inside = inside.substr(0, inside.find('@'));
  if (inside.find(':') == std::string::npos || inside.find('/') == std::string::npos) return false;
  NodeAddress address;
  ParseNodeAddress(address, inside.c_str());
  return IsConcreteAddress(address);
}

void JudgeText(const unsigned char* data, const ParsedMessage& message,
               std::vector<PacketFinding>& findings) {
  const std::string_view text(reinterpret_cast<const char*>(data) + message.text.offset,
                              message.text.length);
  const std::vector<std::string_view> lines = Lines(text);
  const std::size_t at = message.text.offset;
  const int number = message.number;

  const bool echomail =
      !lines.empty() && StartsWithIgnoringCase(lines[0].data(), lines[0].size(), "AREA:", 5);
  if (echomail && lines[0].substr(0, 5) != "AREA:") {
    Add(findings, at, number, FindingLevel::Warning,
        "the AREA line's keyword is not in upper case: hpt takes the message for netmail");
  }
  if (echomail && lines[0].size() == 5) {
    Add(findings, at, number, FindingLevel::Warning,
        "the area tag is empty: crashmail tosses such a message into NETMAIL");
  }

  bool msgid = false;
  std::size_t originOffset = 0;
  std::string_view origin;
  std::size_t lineOffset = at;
  for (std::string_view line : lines) {
    if (line.substr(0, 7) == "\x01MSGID:") msgid = true;
    if (line.substr(0, 10) == " * Origin:") {
      origin = line;
      originOffset = lineOffset;
    }
    lineOffset += line.size() + 1;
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

std::vector<PacketFinding> CheckPacket(const unsigned char* data, std::size_t size) {
  const PacketLayout layout = WalkPacket(data, size, true);
  std::vector<PacketFinding> findings;
  if (layout.headerRead) JudgeHeader(data, findings);
  for (const ParsedMessage& message : layout.messages) {
    if (message.textRead) JudgeText(data, message, findings);
  }
  for (const PacketFault& fault : layout.faults)
    JudgeFault(fault, findings);
  std::stable_sort(
      findings.begin(), findings.end(),
      [](const PacketFinding& a, const PacketFinding& b) { return a.offset < b.offset; });
  return findings;
}
