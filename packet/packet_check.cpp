#include "packet/packet_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "charset/charset_table.h"
#include "config/node_address.h"
#include "packet/packet_format.h"
#include "packet/packet_layout.h"
#include "packet/tosser_outcomes.h"
#include "support/ascii_case.h"
#include "support/format_text.h"
#include "support/path.h"

namespace {

// A finding of kind at offset: the fact as the checker found it, then what
// the tossers do with that kind, from the table.
void Add(std::vector<PacketFinding>& findings, std::size_t offset, int message, FindingKind kind,
         const std::string& fact, const OutcomeFacts& facts = OutcomeFacts{0, false}) {
  findings.push_back(PacketFinding{offset, message, FindingLevelOf(kind), kind,
                                   fact + ": " + RenderConsequence(kind, facts)});
}

// The kind of a short date's consequence: crashmail reads the date only up
// to its first zero, then the names, the subject and the text from the
// bytes after it, and a message type from what follows that.
FindingKind ShortDateKind(const unsigned char* data, std::size_t size,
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
  const bool endsPacket = at + 2 <= size && PacketWord(data, at) == 0;
  if (textLength != 0) return FindingKind::ShortDateShiftsFields;
  return endsPacket ? FindingKind::ShortDateEmptiesTextAndEndsPacket
                    : FindingKind::ShortDateEmptiesText;
}

// What the packet's own end makes of a text that has no zero: cut inside
// its AREA line, whole up to its last line's carriage return, or cut.
FindingKind UnterminatedTextKind(const unsigned char* data, std::size_t size,
                                 const PacketFault& fault) {
  const std::string_view text(reinterpret_cast<const char*>(data) + fault.offset,
                              size - fault.offset);
  if (StartsWithIgnoringCase(text.data(), text.size(), "AREA:", 5) &&
      text.find('\r') == std::string_view::npos) {
    return FindingKind::TextCutInAreaLine;
  }
  return !text.empty() && text.back() == '\r' ? FindingKind::TextWithoutZero
                                              : FindingKind::TextCutByEnd;
}

// hpt reads a message date as its 20 bytes, whatever they hold, and the
// names from the byte after them: whether, read so, the fields and the text
// from at end where a message type of 0 or 2 stands, so that hpt reads on.
bool HptReadsOn(const unsigned char* data, std::size_t size, std::size_t at) {
  for (int field = 0; field < 4; ++field) {
    const void* zero = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
    if (zero == nullptr) return false;
    at = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data) + 1;
  }
  if (at + 2 > size) return false;
  const unsigned type = PacketWord(data, at);
  return type == 0 || type == 2;
}

void JudgeFault(const unsigned char* data, const PacketFault& fault, int messagesRead,
                std::size_t size, std::vector<PacketFinding>& findings) {
  const int before = fault.message > 0 ? fault.message - 1 : messagesRead;
  const OutcomeFacts facts{before, false};
  const auto add = [&](FindingKind kind, std::size_t offset, int message) {
    Add(findings, offset, message, kind, fault.reason, facts);
  };
  switch (fault.kind) {
    case PacketFaultKind::TruncatedHeader:
    case PacketFaultKind::MissingEnd:
      add(FindingKind::MissingEnd, fault.offset, 0);
      return;
    case PacketFaultKind::WrongPacketType:
      add(FindingKind::WrongPacketType, fault.offset, 0);
      return;
    case PacketFaultKind::TruncatedMessageHeader:
      add(FindingKind::CutInMessageHeader, fault.offset, fault.message);
      return;
    case PacketFaultKind::TruncatedField:
      add(FindingKind::CutInFields, fault.offset, fault.message);
      return;
    case PacketFaultKind::UnterminatedText:
      add(UnterminatedTextKind(data, size, fault), fault.offset, fault.message);
      return;
    case PacketFaultKind::DateTooLong:
      add(HptReadsOn(data, size, fault.offset + DATE_FIELD_SIZE)
              ? FindingKind::DateWithoutZero
              : FindingKind::DateRunningIntoFields,
          fault.offset, fault.message);
      return;
    case PacketFaultKind::FieldTooLong:
      Add(findings, fault.offset, fault.message, FindingKind::FieldTooLong,
          FormatText("the %s is %zu bytes, more than the %zu its field holds (where the fields "
                     "after it start is not known, so nothing after it is judged)",
                     fault.field, fault.length, fault.room - 1),
          facts);
      return;
    case PacketFaultKind::BytesAfterEnd:
      // A message type of 2 there: a message the early end hides.
      if (fault.offset + 2 <= size && PacketWord(data, fault.offset) == 2) {
        Add(findings, fault.offset, 0, FindingKind::MessageAfterEnd,
            fault.reason +
                ", and they begin with a message type of 2: a message the early end "
                "hides",
            facts);
      } else {
        add(FindingKind::BytesAfterEnd, fault.offset, 0);
      }
      return;
    case PacketFaultKind::WrongMessageType:
      if (fault.afterText) {
        Add(findings, fault.textZero, fault.message, FindingKind::ZeroInsideText,
            "the message text ends with a zero byte here, but what follows is neither another "
            "message nor the packet's end (almost surely a zero byte inside the text)",
            OutcomeFacts{fault.message - 1, false});
        return;
      }
      add(FindingKind::WrongMessageType, fault.offset, fault.message);
      return;
  }
}

void JudgeHeader(const unsigned char* data, std::vector<PacketFinding>& findings) {
  const unsigned word = PacketWord(data, packet_offset::CAPABILITY_WORD);
  const unsigned copy = PacketWord(data, packet_offset::CAPABILITY_COPY);
  if (!CapabilityCopyAgrees(data)) {
    // A point loses its point when the header is read as plain Type 2.
    const bool point = PacketWord(data, packet_offset::ORIGIN_POINT) != 0;
    if (copy == 0) {
      Add(findings, packet_offset::CAPABILITY_COPY, 0,
          point ? FindingKind::CapabilityCopyZeroFromPoint
                : FindingKind::CapabilityCopyZeroFromNode,
          FormatText("the capability word's validation copy is 0 (the word is 0x%04X): readers "
                     "take the packet for plain Type 2, its zones and points at 46 to 52 "
                     "unread%s",
                     word, point ? ", the point's address among them" : ""));
      return;
    }
    Add(findings, packet_offset::CAPABILITY_COPY, 0, FindingKind::CapabilityMismatch,
        FormatText("the capability word 0x%04X and its validation copy 0x%04X do not agree", word,
                   copy));
    return;
  }
  if (!IsTypeTwoPlus(data)) return;
  // Both pairs of zones are the packet's: hpt reads the first, crashmail
  // the second.
  using namespace packet_offset;
  const struct {
    std::size_t first, second;
    FindingKind kind;
    const char* which;
  } pairs[] = {{ORIGIN_ZONE, ORIGIN_ZONE_2PLUS, FindingKind::OriginZonesDisagree, "origin"},
               {DESTINATION_ZONE, DESTINATION_ZONE_2PLUS, FindingKind::DestinationZonesDisagree,
                "destination"}};
  for (const auto& pair : pairs) {
    const unsigned first = PacketWord(data, pair.first), second = PacketWord(data, pair.second);
    if (first == second) continue;
    Add(findings, pair.first, 0, pair.kind,
        FormatText("the %s zone at offset %zu is %u, at %zu it is %u: hpt reads the first, "
                   "crashmail the second",
                   pair.which, pair.first, first, pair.second, second));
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

OriginProblem JudgeOriginLine(std::string_view line, const NodeAddress& packetOrigin,
                              const NodeAddress& messageNode, bool typeTwoPlus) {
  if (line.empty()) {
    return {FindingKind::NoOrigin,
            "an echomail without an origin line, so gateways and some tossers cannot tell the "
            "author's node"};
  }
  NodeAddress said;
  if (!OriginAddress(line, &said)) {
    // An address in parentheses with more after it: only the line's end is read.
    const std::size_t close = line.rfind(')');
    if (close != std::string_view::npos && OriginAddress(line.substr(0, close + 1), &said)) {
      return {FindingKind::OriginTextAfterAddress,
              "the origin line's address in parentheses is followed by more text (" +
                  std::string(line.substr(close + 1)) +
                  "), and gateways and some tossers read the address only at the line's end"};
    }
    return {FindingKind::OriginWithoutAddress,
            "the origin line has no address in parentheses, so gateways and some tossers cannot "
            "tell the author's node"};
  }
  // The packet's origin or the message's (its header's net and node, in
  // the packet's zone); a node's address for a point's is taken too, and
  // any point where a plain Type 2 header has none.
  const bool zone = said.zone == packetOrigin.zone;
  const bool point = said.point == packetOrigin.point || said.point == 0 || !typeTwoPlus;
  const bool ofPacket = said.net == packetOrigin.net && said.node == packetOrigin.node;
  const bool ofMessage = said.net == messageNode.net && said.node == messageNode.node;
  if (zone && point && (ofPacket || ofMessage)) return {};
  return {FindingKind::OriginOfAnotherNode,
          FormatText("the origin line's address %s is neither the packet's origin %s nor the "
                     "message's, so replies and gateways go to another node",
                     FormatNodeAddress(said).text, FormatNodeAddress(packetOrigin).text)};
}

std::string OriginLineProblem(std::string_view line, const NodeAddress& packetOrigin,
                              const NodeAddress& messageNode, bool typeTwoPlus) {
  return JudgeOriginLine(line, packetOrigin, messageNode, typeTwoPlus).text;
}

std::string PacketNameNote(std::string_view path) {
  const PathParts parts = SplitPath(path, kNativePathStyle);
  if (parts.name.size() == 8 && parts.extension.size() == 4 &&
      StartsWithIgnoringCase(parts.extension.data(), 4, ".pkt", 4)) {
    return "";
  }
  return "crashmail tosses only files named with eight characters and \".pkt\": " +
         RenderConsequence(FindingKind::NameCrashmailSkips, OutcomeFacts{0, false});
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
// return, with a tag of no blanks, the keyword in capitals.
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
    Add(findings, at + lineFeed, number, FindingKind::LineFeedsThroughout,
        "the text's lines end with line feeds throughout, not carriage returns");
  } else if (lineFeed != std::string_view::npos && !crLf) {
    Add(findings, at + lineFeed, number, FindingKind::AreaLineEndsWithLineFeed,
        "the AREA line ends with a line feed, not a carriage return");
  } else if (first.size() == text.size() && !tag.empty()) {
    Add(findings, at, number, FindingKind::OnlyAreaLine,
        "the text is only an AREA line, with no carriage return after it");
  }
  if (control != std::string_view::npos) {
    Add(findings, at + control, number, FindingKind::AreaRunsIntoControl,
        "the AREA line runs into a control line (no carriage return before its ^A), and both "
        "tossers take it all for the area's tag");
  } else if (tag.empty()) {
    Add(findings, at, number, FindingKind::EmptyAreaTag, "the area tag is empty");
  } else {
    // A blank or tab inside the tag, or only after it.
    const std::string_view bare = tag.substr(0, tag.find_first_of(" \t"));
    const std::size_t afterBare = tag.find_first_not_of(" \t", bare.size());
    if (bare.size() < tag.size() && afterBare != std::string_view::npos) {
      Add(findings, at + 5 + bare.size(), number, FindingKind::AreaTagWithBlankInside,
          "the area tag has a blank or a tab inside it");
    } else if (bare.size() < tag.size()) {
      Add(findings, at + 5 + bare.size(), number, FindingKind::AreaTagWithTrailingBlank,
          "the area tag is followed by a blank or a tab");
    }
  }
  if (first.size() + 1 >= CRASHMAIL_LINE_LIMIT) {
    Add(findings, at, number, FindingKind::LongAreaLine,
        "the AREA line is " + CountOf(first.size() + 1, "byte") + " with its carriage return, " +
            std::to_string(CRASHMAIL_LINE_LIMIT) + " or more");
  }
  if (first.substr(0, 5) != "AREA:") {
    Add(findings, at, number, FindingKind::LowerCaseAreaKeyword,
        "the AREA line's keyword is not in upper case, and both tossers read the message as a "
        "netmail (filed in NETMAIL when it is addressed to them)");
  }
}

// Whether an INTL line holds one address where two belong: hpt then writes
// one of its own guess (a line with more blanks it takes as it is).
bool IntlHasOneAddress(std::string_view value) {
  const std::size_t start = value.find_first_not_of(" \t");
  if (start == std::string_view::npos) return true;
  return value.substr(start).find_first_of(" \t") == std::string_view::npos;
}

// Control lines and line ends that a tosser stores other than they came.
void JudgeLines(std::string_view text, std::size_t at, int number, bool echomail,
                std::vector<PacketFinding>& findings) {
  bool crLf = false;
  bool joined = false;
  bool longLine = false;
  for (std::size_t start = 0; start < text.size();) {
    const std::string_view line = LineAt(text, start);
    // A line feed right after a line's carriage return opens the next one.
    if (!crLf && start > 0 && !line.empty() && line.front() == '\n') {
      crLf = true;
      Add(findings, at + start, number, FindingKind::CrLfLineEnds,
          "a line ends with a carriage return and a line feed");
    }
    if (!joined && line.size() > 1 && line[0] == '\x01' && line.find('\x01', 1) != line.npos &&
        (start > 0 || !echomail)) {
      joined = true;
      Add(findings, at + start + line.find('\x01', 1), number, FindingKind::ControlRunsIntoAnother,
          "a control line runs into another (no carriage return before the second ^A)");
    }
    if (!longLine && echomail && line.size() + 1 >= CRASHMAIL_LINE_LIMIT &&
        (line.substr(0, 8) == "SEEN-BY:" || line.substr(0, 6) == "\x01PATH:")) {
      longLine = true;
      Add(findings, at + start, number, FindingKind::LongSeenByOrPath,
          "a SEEN-BY or PATH line of " + CountOf(line.size() + 1, "byte") +
              " with its carriage return, " + std::to_string(CRASHMAIL_LINE_LIMIT) + " or more");
    }
    if (line.substr(0, 7) ==
        "\x01"
        "FLAGS ") {
      if (echomail) {
        Add(findings, at + start, number, FindingKind::FlagsInEchomail,
            "a FLAGS control line in an echomail");
      } else {
        Add(findings, at + start, number, FindingKind::FlagsInNetmail,
            "a FLAGS control line, an instruction to the tossers on the way");
      }
    }
    if (!echomail && line.substr(0, 6) ==
                         "\x01"
                         "INTL ") {
      if (IntlHasOneAddress(line.substr(6))) {
        Add(findings, at + start, number, FindingKind::IntlWithOneAddress,
            "the INTL line holds one address, not \"INTL zone:net/node zone:net/node\"");
      } else if (line.substr(5).find("  ") != std::string_view::npos) {
        Add(findings, at + start, number, FindingKind::IntlWithExtraBlanks,
            "the INTL line has more than one blank between its words, and crashmail reads an "
            "empty address from it");
      }
    }
    start += line.size() + 1;
  }
}

// Whether every line of a text is a control line (or empty): crashmail
// takes the control lines out and finds nothing left.
bool OnlyControlLines(std::string_view text) {
  for (std::size_t start = 0; start < text.size();) {
    const std::string_view line = LineAt(text, start);
    if (!line.empty() && line[0] != '\x01') return false;
    start += line.size() + 1;
  }
  return true;
}

void JudgeMessage(const unsigned char* data, std::size_t size, const ParsedMessage& message,
                  std::vector<PacketFinding>& findings) {
  const int number = message.number;
  const OutcomeFacts facts{number - 1, false};
  if (message.dateRead && message.date.length < DATE_FIELD_SIZE - 1) {
    Add(findings, message.date.offset + message.date.length, number,
        ShortDateKind(data, size, message),
        FormatText("the message date is %zu characters, not 19, padded with zero bytes: crashmail "
                   "reads the date only up to its first zero, so the fields after it shift",
                   message.date.length),
        facts);
  }
  if (!message.textRead) return;
  const std::string_view text(reinterpret_cast<const char*>(data) + message.text.offset,
                              message.text.length);
  const std::size_t at = message.text.offset;
  if (text.empty()) {
    Add(findings, at, number, FindingKind::EmptyText,
        "the message text is empty, not even an AREA line", OutcomeFacts{number - 1, true});
    return;
  }
  if (text.substr(0, 6) ==
      "\x01"
      "AREA:") {
    Add(findings, at, number, FindingKind::ControlAreaLine,
        "the text opens with a control line ^AAREA: where an AREA line belongs, and both tossers "
        "read the message as a netmail (filed in NETMAIL when it is addressed to them)");
  }
  const std::size_t firstWord = text.find_first_not_of(" \t");
  if (firstWord != 0 && firstWord != std::string_view::npos &&
      StartsWithIgnoringCase(text.data() + firstWord, text.size() - firstWord, "AREA:", 5)) {
    Add(findings, at, number, FindingKind::BlankBeforeArea,
        "a blank stands before AREA:, and both tossers read the message as a netmail");
  }

  const bool echomail = StartsWithIgnoringCase(text.data(), text.size(), "AREA:", 5);
  if (echomail) JudgeAreaLine(text, at, number, findings);
  JudgeLines(text, at, number, echomail, findings);
  if (!echomail && OnlyControlLines(text)) {
    Add(findings, at, number, FindingKind::NetmailOfControlLinesOnly,
        "the netmail's text is only control lines", OutcomeFacts{number - 1, true});
  }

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
    Add(findings, at, number, FindingKind::NoMsgid, "no MSGID line",
        OutcomeFacts{number - 1, !echomail});
  }
  if (!chrs) {
    std::size_t high = std::string_view::npos;
    for (int field = 0; field < message.fieldsRead && high == std::string_view::npos; ++field)
      high = FirstHighByte(data, message.fields[field]);
    if (high == std::string_view::npos) high = FirstHighByte(data, message.text);
    if (high != std::string_view::npos) {
      Add(findings, high, number, FindingKind::EightBitWithoutChrs,
          "8-bit bytes and no CHRS line: readers cannot tell which character set they are in",
          OutcomeFacts{number - 1, !echomail});
    }
  }
  if (!echomail) return;
  // The last line's carriage return ends the text; without one, what the
  // tosser appends runs on from it.
  const bool endsLine =
      text.back() == '\r' || (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n");
  if (!endsLine && text.find('\r') != std::string_view::npos) {
    Add(findings, at + text.size(), number, FindingKind::LastLineWithoutCr,
        "the text's last line has no carriage return", facts);
  }
  const NodeAddress messageNode{
      0, static_cast<std::int16_t>(PacketWord(data, message.offset + message_offset::ORIGIN_NET)),
      static_cast<std::int16_t>(PacketWord(data, message.offset + message_offset::ORIGIN_NODE)), 0};
  const OriginProblem problem =
      JudgeOriginLine(origin, PacketOriginAddress(data), messageNode, IsTypeTwoPlus(data));
  if (problem.kind) {
    Add(findings, origin.empty() ? at : originOffset, number, *problem.kind, problem.text, facts);
  }
}

// Judges each message as the walk reads it and hands on its findings, and
// those of the faults met on the way to it, in the order of their offsets.
class Judge : public PacketVisitor {
 public:
  Judge(const unsigned char* data, std::size_t size, const FindingSink& sink)
      : data_(data), size_(size), sink_(sink), tiny_(size <= SMALLEST_TOSSED_PACKET) {}
  void Header() {
    if (!tiny_) JudgeHeader(data_, pending_);
  }
  void Message(const ParsedMessage& message) override {
    if (!misaligned_ && !tiny_) JudgeMessage(data_, size_, message, pending_);
    if (message.textRead) ++messagesRead_;
    Flush();
  }
  void Fault(const PacketFault& fault) override {
    // After a field that runs into the next, the walk reads on from where
    // it cannot know a field starts: what it meets belongs to that fault.
    if (misaligned_) return;
    // hpt deletes a packet this small whatever it holds: that is all there
    // is to say of it.
    if (tiny_) {
      Add(pending_, fault.offset, 0, FindingKind::ShortPacket,
          "the packet is " + CountOf(size_, "byte") + ", not a whole empty packet (" +
              fault.reason + ")");
      misaligned_ = true;
      return;
    }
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
  bool tiny_;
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
