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
#include "support/path.h"

namespace {

void Add(std::vector<PacketFinding>& findings, std::size_t offset, int message, FindingLevel level,
         std::string reason) {
  findings.push_back(PacketFinding{offset, message, level, std::move(reason)});
}

// The measured outcomes below are crashmail 1.7's and hpt 1.9's, tossing
// the packet without and with security (crashmail's TOSSDIR NOSECURITY and
// TOSS; hpt's LocalInbound and ProtInbound); where the two set-ups differ,
// the text says so.

// "the 2 messages before it", for a tosser that stores what came before.
std::string Before(int before) {
  return FormatText("the %d message%s before it", before, before == 1 ? "" : "s");
}

// Both tossers stop at a fault and rename the packet .bad, having stored
// what came whole before it.
std::string BothStop(int before) {
  if (before <= 0) return "hpt and crashmail rename the packet .bad, storing nothing of it";
  return "hpt and crashmail store " + Before(before) + " and rename the packet .bad";
}

// What hpt stores of a packet it reads to the end of a faulty message.
std::string AndThisOne(int before) {
  return before <= 0 ? "this message" : Before(before) + " and this one";
}

// crashmail stops and renames the packet .bad: its start.
std::string CrashmailStops(int before) {
  if (before <= 0) return "crashmail renames the packet .bad, storing nothing of it";
  return "crashmail stores " + Before(before) + " and renames the packet .bad";
}

// What the tossers make of a message whose date is short and padded with
// zeros: crashmail reads the date only up to its first zero, then the names,
// the subject and the text from the bytes after it, and a message type
// from what follows that.
std::string ShortDateReading(const unsigned char* data, std::size_t size,
                             const ParsedMessage& message) {
  std::size_t at = message.date.offset + message.date.length + 1;
  std::size_t textLength = 0;
  for (int field = 0; field < 4; ++field) {
    std::size_t length = 0;
    while (at + length < size && data[at + length] != 0)
      ++length;
    if (field == 3) textLength = length;
    at += length + 1;
  }
  std::string reading = textLength == 0
                            ? "its text comes out empty, and crashmail drops the message "
                              "without a word"
                            : "crashmail files the message, its names, subject and text "
                              "shifted, in NETMAIL";
  if (at + 2 <= size && PacketWord(data, at) == 0) {
    reading +=
        ", takes the next bytes for the packet's end and deletes the packet: any message "
        "after this one is lost";
  } else {
    reading += ", and renames the packet .bad, storing no message after this one";
  }
  return reading;
}

void JudgeFault(const unsigned char* data, const PacketFault& fault, int messagesRead,
                std::size_t size, std::vector<PacketFinding>& findings) {
  const int before = fault.message > 0 ? fault.message - 1 : messagesRead;
  const auto add = [&](std::size_t offset, int message, const std::string& consequence) {
    Add(findings, offset, message, FindingLevel::Error, fault.reason + ": " + consequence);
  };
  switch (fault.kind) {
    case PacketFaultKind::TruncatedHeader:
      add(fault.offset, 0,
          "hpt deletes a packet of " + CountOf(size, "byte") +
              " without a word (it deletes any of 60 bytes or less); crashmail renames it .bad");
      return;
    case PacketFaultKind::MissingEnd:
      // With no message read, the packet is its header and at most a byte.
      if (messagesRead == 0) {
        add(fault.offset, 0,
            "hpt deletes a packet of 60 bytes or less without a word; crashmail renames it .bad");
      } else {
        add(fault.offset, 0,
            FormatText("crashmail stores its %d message%s and renames the packet .bad; hpt "
                       "stores %s whole and deletes the packet without a word",
                       messagesRead, messagesRead == 1 ? "" : "s",
                       messagesRead == 1 ? "it" : "them"));
      }
      return;
    case PacketFaultKind::TruncatedField:
      // The names, or a date running to the packet's end.
      add(fault.offset, fault.message,
          CrashmailStops(before) + "; hpt stores " + AndThisOne(before) +
              " in NETMAIL, its names cut, and deletes the packet without a word");
      return;
    case PacketFaultKind::UnterminatedText:
      add(fault.offset, fault.message,
          CrashmailStops(before) + "; hpt stores " + AndThisOne(before) +
              ", its text up to the packet's end (cut, if more was to come), and deletes the "
              "packet without a word");
      return;
    case PacketFaultKind::DateTooLong:
      // hpt reads the date as a fixed field and goes on to the next one.
      add(fault.offset, fault.message,
          CrashmailStops(before) +
              "; hpt stores this message, its date cut to 19 characters, and reads on without "
              "a word");
      return;
    case PacketFaultKind::FieldTooLong:
      Add(findings, fault.offset, fault.message, FindingLevel::Error,
          FormatText("the %s is %zu bytes, more than the %zu its field holds: %s (where the "
                     "fields after it start is not known, so nothing after it is judged)",
                     fault.field, fault.length, fault.room - 1, BothStop(before).c_str()));
      return;
    case PacketFaultKind::BytesAfterEnd: {
      std::string consequence =
          messagesRead == 0
              ? "crashmail deletes the packet, and hpt renames it .bad, both storing nothing"
              : FormatText(
                    "hpt stores the packet's messages and renames it .bad (\"unknown data "
                    "at the end of pkt file\"), so tossing the .bad again stores them "
                    "twice; crashmail stores them and passes the bytes over without a "
                    "word");
      // A message type of 2 there: a message the early end hides.
      if (fault.offset + 2 <= size && PacketWord(data, fault.offset) == 2) {
        consequence +=
            "; the message these bytes hold (they begin with a message type of 2) is "
            "lost: neither tosser stores it";
      }
      add(fault.offset, 0, consequence);
      return;
    }
    case PacketFaultKind::WrongMessageType:
      if (fault.afterText) {
        Add(findings, fault.textZero, fault.message, FindingLevel::Error,
            "the message text ends with a zero byte here, but what follows is neither another "
            "message nor the packet's end (almost surely a zero byte inside the text): hpt and "
            "crashmail store the messages up to this one, this one ending at this zero, and "
            "rename the packet .bad");
        return;
      }
      break;
    default:
      break;
  }
  add(fault.offset, fault.message, BothStop(before));
}

void JudgeHeader(const unsigned char* data, std::vector<PacketFinding>& findings) {
  if (CapabilityCopyAgrees(data)) return;
  const unsigned word = PacketWord(data, packet_offset::CAPABILITY_WORD);
  const unsigned copy = PacketWord(data, packet_offset::CAPABILITY_COPY);
  // A point loses its point when the header is read as plain Type 2.
  const bool point = PacketWord(data, packet_offset::ORIGIN_POINT) != 0;
  const std::string crashmail =
      point ? "crashmail tosses it as plain Type 2, and so, with security, files its messages in "
              "BAD: the point's address at 50 is not read, and the sender is no link"
            : "crashmail tosses it as plain Type 2, its zones and points at 46 to 52 not read";
  if (copy == 0) {
    Add(findings, packet_offset::CAPABILITY_COPY, 0,
        point ? FindingLevel::Error : FindingLevel::Warning,
        FormatText("the capability word's validation copy is 0 (the word is 0x%04X): hpt reads "
                   "the packet as an old Type 2 one without a word; %s",
                   word, crashmail.c_str()));
    return;
  }
  Add(findings, packet_offset::CAPABILITY_COPY, 0, FindingLevel::Error,
      FormatText("the capability word 0x%04X and its validation copy 0x%04X do not agree: hpt "
                 "renames the packet .bad (\"CapabilityWord error\"), storing nothing; %s",
                 word, copy, crashmail.c_str()));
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
    // An address in parentheses with more after it: only the line's end is read.
    const std::size_t close = line.rfind(')');
    if (close != std::string_view::npos && OriginAddress(line.substr(0, close + 1), &said)) {
      return "the origin line's address in parentheses is followed by more text (" +
             std::string(line.substr(close + 1)) +
             "): gateways and some tossers read the address only at the line's end";
    }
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

std::string PacketNameNote(std::string_view path) {
  const PathParts parts = SplitPath(path, kNativePathStyle);
  if (parts.name.size() == 8 && parts.extension.size() == 4 &&
      StartsWithIgnoringCase(parts.extension.data(), 4, ".pkt", 4)) {
    return "";
  }
  return "crashmail tosses only files named with eight characters and \".pkt\", and leaves "
         "this one in its inbound without a word";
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
// return, with a tag, the keyword in capitals.
void JudgeAreaLine(std::string_view text, std::size_t at, int number,
                   std::vector<PacketFinding>& findings) {
  const std::string_view first = LineAt(text, 0);
  const std::size_t lineFeed = first.find('\n');
  const std::size_t control = first.substr(0, lineFeed).find('\x01');
  const std::string_view tag =
      first.substr(5, lineFeed == std::string_view::npos ? std::string_view::npos : lineFeed - 5);
  const bool crLf = lineFeed != std::string_view::npos && lineFeed + 1 == first.size() &&
                    first.size() < text.size();
  if (text.find('\r') == std::string_view::npos && lineFeed != std::string_view::npos) {
    Add(findings, at + lineFeed, number, FindingLevel::Error,
        "the text's lines end with line feeds throughout, not carriage returns: hpt files the "
        "message in its bad area; crashmail stores it in the area");
  } else if (lineFeed != std::string_view::npos && !crLf) {
    Add(findings, at + lineFeed, number, FindingLevel::Error,
        "the AREA line ends with a line feed, not a carriage return: hpt files the message in "
        "its bad area; crashmail stores it in the area");
  } else if (first.size() == text.size() && !tag.empty()) {
    Add(findings, at, number, FindingLevel::Error,
        "the text is only an AREA line, with no carriage return after it: hpt files the message "
        "in its bad area; crashmail stores it in the area");
  }
  if (control != std::string_view::npos) {
    Add(findings, at + control, number, FindingLevel::Error,
        "the AREA line runs into a control line (no carriage return before its ^A): hpt and "
        "crashmail take it all for the area's tag and file the message in their bad areas");
  } else if (tag.empty()) {
    Add(findings, at, number, FindingLevel::Error,
        "the area tag is empty: hpt files the message in its bad area; crashmail files it in "
        "NETMAIL");
  }
  if (first.substr(0, 5) != "AREA:") {
    Add(findings, at, number, FindingLevel::Error,
        "the AREA line's keyword is not in upper case: hpt and crashmail read the message as a "
        "netmail, not as echomail of the area (filed in NETMAIL when it is addressed to them)");
  }
}

// Control lines and line ends that a tosser stores other than they came.
void JudgeLines(std::string_view text, std::size_t at, int number, bool echomail,
                std::vector<PacketFinding>& findings) {
  bool crLf = false;
  bool joined = false;
  for (std::size_t start = 0; start < text.size();) {
    const std::string_view line = LineAt(text, start);
    // A line feed right after a line's carriage return opens the next one.
    if (!crLf && start > 0 && !line.empty() && line.front() == '\n') {
      crLf = true;
      Add(findings, at + start, number, FindingLevel::Warning,
          "a line ends with a carriage return and a line feed: hpt stores the text with its line "
          "feeds taken out; crashmail stores them as they are, at the start of the next line");
    }
    if (!joined && line.size() > 1 && line[0] == '\x01' && line.find('\x01', 1) != line.npos &&
        (start > 0 || !echomail)) {
      joined = true;
      Add(findings, at + start + line.find('\x01', 1), number, FindingLevel::Warning,
          "a control line runs into another (no carriage return before the second ^A): hpt "
          "stores them as two lines; crashmail as one, the first one's value spoilt");
    }
    if (echomail && line.substr(0, 7) ==
                        "\x01"
                        "FLAGS ") {
      Add(findings, at + start, number, FindingLevel::Warning,
          "a FLAGS control line in an echomail: hpt drops it without a word; crashmail stores it");
    }
    if (!echomail && line.substr(0, 6) ==
                         "\x01"
                         "INTL ") {
      // "INTL zone:net/node zone:net/node": to and from.
      const std::string_view value = line.substr(6);
      const std::size_t blank = value.find(' ');
      NodeAddress to, from;
      bool wellFormed = blank != value.npos && value.find(' ', blank + 1) == value.npos;
      if (wellFormed) {
        wellFormed = ParseStrictNodeAddress(to, std::string(value.substr(0, blank)).c_str()) &&
                     ParseStrictNodeAddress(from, std::string(value.substr(blank + 1)).c_str()) &&
                     to.point == 0 && from.point == 0;
      }
      if (!wellFormed) {
        Add(findings, at + start, number, FindingLevel::Warning,
            "the INTL line is not \"INTL zone:net/node zone:net/node\": hpt puts an INTL line "
            "of its own guess before it; crashmail stores it as it is");
      }
    }
    start += line.size() + 1;
  }
}

void JudgeMessage(const unsigned char* data, std::size_t size, const ParsedMessage& message,
                  std::vector<PacketFinding>& findings) {
  const int number = message.number;
  if (message.dateRead && message.date.length < DATE_FIELD_SIZE - 1) {
    Add(findings, message.date.offset + message.date.length, number, FindingLevel::Error,
        FormatText("the message date is %zu characters, not 19, padded with zero bytes: hpt "
                   "stores the message as it is; crashmail reads the date only up to its first "
                   "zero, so the fields after it shift: %s",
                   message.date.length, ShortDateReading(data, size, message).c_str()));
  }
  if (!message.textRead) return;
  const std::string_view text(reinterpret_cast<const char*>(data) + message.text.offset,
                              message.text.length);
  const std::size_t at = message.text.offset;
  if (text.empty()) {
    Add(findings, at, number, FindingLevel::Error,
        "the message text is empty, not even an AREA line: crashmail drops the message without a "
        "word (\"Killed empty netmail\"); hpt files it in NETMAIL");
    return;
  }
  if (text.substr(0, 6) ==
      "\x01"
      "AREA:") {
    Add(findings, at, number, FindingLevel::Error,
        "the text opens with a control line ^AAREA: where an AREA line belongs: hpt and "
        "crashmail read the message as a netmail, not as echomail of the area (filed in NETMAIL "
        "when it is addressed to them)");
  }

  const bool echomail = StartsWithIgnoringCase(text.data(), text.size(), "AREA:", 5);
  if (echomail) JudgeAreaLine(text, at, number, findings);
  JudgeLines(text, at, number, echomail, findings);

  bool msgid = false;
  bool chrs = false;
  std::size_t originOffset = 0;
  std::string_view origin;
  // Lines as a reader takes them, where a line feed ends one too.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.substr(0, 7) == "\x01MSGID:") msgid = true;
    if (ParseChrsLine(line)) chrs = true;
    if (line.substr(0, 10) == " * Origin:") {
      origin = line;
      originOffset = at + start;
    }
    start = end + 1;
  }
  if (!msgid) {
    Add(findings, at, number, FindingLevel::Warning,
        "no MSGID line: crashmail cannot tell a duplicate of the message and stores every copy; "
        "hpt tells duplicates by a hash of the message instead");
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
    if (!misaligned_) JudgeMessage(data_, size_, message, pending_);
    if (message.textRead) ++messagesRead_;
    Flush();
  }
  void Fault(const PacketFault& fault) override {
    // After a field that runs into the next, the walk reads on from where
    // it cannot know a field starts: what it meets belongs to that fault.
    if (misaligned_) return;
    JudgeFault(data_, fault, messagesRead_, size_, pending_);
    if (fault.kind == PacketFaultKind::FieldTooLong) misaligned_ = true;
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
  bool misaligned_ = false;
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
