// The judge: the findings of a packet's header, each message's header,
// fields and text, and of the packet's name, composed from what the walk
// and the text's reading (text_facts.h) found.
#include "inspect/packet_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "charset/charset_table.h"
#include "config/node_address.h"
#include "inspect/packet_walk.h"
#include "inspect/text_facts.h"
#include "inspect/text_lines.h"
#include "packet/packet_format.h"
#include "support/ascii_case.h"
#include "support/byte_runs.h"
#include "support/format_text.h"
#include "support/path.h"
#include "tossers/tosser_outcomes.h"

using namespace text_facts;

namespace {

// The kind of a short date's consequence: crashmail reads the date only up
// to its first zero, then the names, the subject and the text from the
// bytes after it, and a message type from what follows that.
FindingKind ShortDateKind(const ParsedMessage& message, const TextFacts& text) {
  // The bytes from the date's zero on, as far as they are known here.
  const char* header = reinterpret_cast<const char*>(message.header);
  std::string bytes(header + message_offset::DATE + message.date.length + 1,
                    header + MESSAGE_HEADER_SIZE);
  for (int field = 0; field < message.fieldsRead; ++field) {
    bytes += message.fieldBytes[field];
    bytes += '\0';
  }
  bytes += text.lead;
  const bool whole = message.textRead && text.length <= text.lead.size();
  if (whole) {
    bytes += '\0';
    if (message.nextWord >= 0) {
      bytes += static_cast<char>(message.nextWord & 0xFF);
      bytes += static_cast<char>(message.nextWord >> 8);
    }
  }
  std::size_t at = 0;
  std::size_t textLength = 0;
  for (int field = 0; field < 4; ++field) {
    const std::size_t zero = bytes.find('\0', at);
    // Read on into the text: the fourth field is not empty.
    if (zero == std::string::npos) return FindingKind::ShortDateShiftsFields;
    if (field == 3) textLength = zero - at;
    at = zero + 1;
  }
  const bool endsPacket = at + 2 <= bytes.size() && bytes[at] == 0 && bytes[at + 1] == 0;
  if (textLength != 0) return FindingKind::ShortDateShiftsFields;
  return endsPacket ? FindingKind::ShortDateEmptiesTextAndEndsPacket
                    : FindingKind::ShortDateEmptiesText;
}

// What the packet's own end makes of a text that has no zero: cut inside
// its AREA line, whole up to its last line's carriage return, or cut.
FindingKind UnterminatedTextKind(const TextFacts& text) {
  if (StartsWithIgnoringCase(text.lead.data(), text.lead.size(), "AREA:", 5) &&
      !text.anyCarriageReturn) {
    return FindingKind::TextCutInAreaLine;
  }
  return text.EndsWith('\r') ? FindingKind::TextWithoutZero : FindingKind::TextCutByEnd;
}

void JudgeFault(const PacketFault& fault, int messagesRead, const TextFacts& text,
                bool lastTextEndsLine, std::vector<PacketFinding>& findings) {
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
      add(UnterminatedTextKind(text), fault.offset, fault.message);
      // A few bytes before the end, no AREA keyword whole among them
      // (the end cut it) and no INTL line: hpt reads a netmail without one.
      if (UnterminatedTextKind(text) == FindingKind::TextCutByEnd &&
          text.length <= TextFacts::kLead && text.lead.compare(0, 5, "AREA:") != 0 &&
          text.lead.find("\x01INTL") == std::string::npos) {
        Add(findings, fault.offset, fault.message, FindingKind::NetmailWithoutIntl,
            "what the packet holds of the text has no AREA line and no INTL line: a netmail "
            "without an INTL line",
            facts);
      }
      return;
    case PacketFaultKind::DateTooLong:
      return;  // judged once what follows it is known
    case PacketFaultKind::FieldTooLong:
      Add(findings, fault.offset, fault.message, FindingKind::FieldTooLong,
          FormatText("the %s is %zu bytes, more than the %zu its field holds (where the fields "
                     "after it start is not known, so nothing after it is judged)",
                     fault.field, fault.length, fault.room - 1),
          facts);
      return;
    case PacketFaultKind::BytesAfterEnd:
      // A message type of 2 there: a message the early end hides.
      if (fault.firstWord == 2) {
        Add(findings, fault.offset, 0, FindingKind::MessageAfterEnd,
            (fault.length > 0 ? fault.reason + ", and they begin"
                              : std::string("the bytes after "
                                            "the packet's end "
                                            "begin")) +
                " with a message type of 2: a message the early end hides",
            facts);
      } else {
        add(FindingKind::BytesAfterEnd, fault.offset, 0);
      }
      return;
    case PacketFaultKind::WrongMessageType:
      // A zero after a whole last line, then 02 00 shifted by one byte: a
      // stray zero before the next message, not a zero inside the text.
      unsigned type = 0;
      if (fault.afterText && lastTextEndsLine &&
          std::sscanf(fault.reason.c_str(), "message type is %u", &type) == 1 && type == 0x0200) {
        Add(findings, fault.textZero, fault.message, FindingKind::ZeroAfterLastLine,
            "a second zero byte after the message text's last line, before what would be the "
            "next message",
            OutcomeFacts{fault.message - 1, false});
        return;
      }
      // A small number there is a message header of another type (two
      // bytes of text make a large one): the text before it ended whole.
      if (fault.afterText && std::sscanf(fault.reason.c_str(), "message type is %u", &type) == 1 &&
          type <= 0xFF) {
        Add(findings, fault.offset, 0, FindingKind::WrongMessageType, fault.reason,
            OutcomeFacts{fault.message, false});
        return;
      }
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
  const PacketHeaderFacts facts = ReadPacketHeader(data);
  const unsigned word = PacketWord(data, packet_offset::CAPABILITY_WORD);
  const unsigned copy = PacketWord(data, packet_offset::CAPABILITY_COPY);
  if (PacketWord(data, packet_offset::DESTINATION_NET) == 0xFFFF) {
    Add(findings, packet_offset::DESTINATION_NET, 0, FindingKind::DestinationFakeNet,
        "the destination net is 0xFFFF, the fake net of a point, not its boss's net");
  }
  // A Type 2.2 header has no capability word, its points at 4 and 6, and
  // domains where Type 2+ has its capability word.
  if (facts.type == PacketHeaderType::TypeTwoTwo) {
    if (facts.origin.point != 0) {
      Add(findings, 4, 0, FindingKind::TypeTwoTwoPointLostToCrashmail,
          FormatText("a Type 2.2 header from the point %s", FormatNodeAddress(facts.origin).text));
    }
    if (copy != 0 && !CapabilityCopyAgrees(data)) {
      Add(findings, packet_offset::CAPABILITY_COPY, 0, FindingKind::TypeTwoTwoCapabilityMisread,
          FormatText("a Type 2.2 header whose bytes at 40 and 44 read 0x%04X and 0x%04X as a "
                     "capability word's copy and the word",
                     copy, word));
    } else if (facts.origin.point != 0) {
      Add(findings, 4, 0, FindingKind::TypeTwoTwoPointLostToHpt,
          FormatText("a Type 2.2 header from the point %s, its point at offset 4",
                     FormatNodeAddress(facts.origin).text));
    }
    return;
  }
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
    // Read as plain Type 2, a point's packet comes from its boss node.
    Add(findings, packet_offset::CAPABILITY_COPY, 0,
        point ? FindingKind::CapabilityMismatch : FindingKind::CapabilityMismatchFromNode,
        FormatText("the capability word 0x%04X and its validation copy 0x%04X do not agree%s", word,
                   copy, point ? ", in a point's packet" : ""));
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
    // A zone of 0 is none: the reader takes the other one.
    if (first == second || first == 0 || second == 0) continue;
    // An origin zone at 34 that is the destination's, the one at 46 not:
    // hpt reads the likely one, crashmail the other.
    FindingKind kind = pair.kind;
    if (pair.kind == FindingKind::OriginZonesDisagree &&
        first == PacketWord(data, DESTINATION_ZONE) &&
        first == PacketWord(data, DESTINATION_ZONE_2PLUS)) {
      kind = FindingKind::OriginZoneCrashmailMisreads;
    }
    if (pair.kind == FindingKind::DestinationZonesDisagree &&
        first == PacketWord(data, ORIGIN_ZONE) && first == PacketWord(data, ORIGIN_ZONE_2PLUS)) {
      kind = FindingKind::DestinationZoneCrashmailMisreads;
    }
    Add(findings, pair.first, 0, kind,
        FormatText("the %s zone at offset %zu is %u, at %zu it is %u", pair.which, pair.first,
                   first, pair.second, second));
  }
}

}  // namespace

NameProblem JudgePacketName(std::string_view path) {
  const PathParts parts = SplitPath(path, kNativePathStyle);
  // A packet a tosser refused and renamed (crashmail appends .bad, hpt puts
  // .bad, .sec or .ntu for .pkt) is judged as it was tossed: what its
  // sysop wants to know is why, and what a toss of it as a .pkt does.
  for (const char* refused : {".bad", ".sec", ".ntu"}) {
    if (parts.extension.size() == 4 &&
        StartsWithIgnoringCase(parts.extension.data(), 4, refused, 4)) {
      const std::string_view before = path.substr(0, path.size() - 4);
      const std::string tossed(before);
      const PathParts inner = SplitPath(before, kNativePathStyle);
      const bool pkt = inner.extension.size() == 4 &&
                       StartsWithIgnoringCase(inner.extension.data(), 4, ".pkt", 4);
      return JudgePacketName(pkt ? tossed : tossed + ".pkt");
    }
  }
  const bool pkt =
      parts.extension.size() == 4 && StartsWithIgnoringCase(parts.extension.data(), 4, ".pkt", 4);
  if (!pkt) {
    return {FindingKind::NameNoTosserTosses, "the file's name does not end in \".pkt\""};
  }
  if (parts.name.size() == 8) return {};
  return {FindingKind::NameCrashmailSkips, "the file's name is not eight characters and \".pkt\""};
}

std::string PacketNameNote(std::string_view path) {
  return JudgePacketName(path).text;
}

namespace {

// The first byte from 0x80 on in a field, or npos.
std::size_t FirstHighByte(const ParsedMessage& message, int field) {
  const std::string& bytes = message.fieldBytes[field];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return message.fields[field].offset + i;
  }
  return std::string_view::npos;
}

// An echomail's AREA line as tossers must read it: ended by a carriage
// return, with a tag of no blanks, the keyword in capitals.
void JudgeAreaLine(const FirstLine& first, const TextFacts& text, std::size_t at, int number,
                   std::vector<PacketFinding>& findings) {
  const std::string_view head = first.head;
  const std::size_t lineFeed = first.lineFeed;
  const std::size_t control = first.control < lineFeed ? first.control : std::string_view::npos;
  std::string_view tag =
      head.substr(5, lineFeed == std::string_view::npos ? std::string_view::npos : lineFeed - 5);
  // Both tossers skip blanks between the keyword and the tag.
  const std::size_t lead = std::min(tag.find_first_not_of(' '), tag.size());
  tag.remove_prefix(lead);
  const bool crLf =
      lineFeed != std::string_view::npos && lineFeed + 1 == first.length && first.ended;
  if (!text.anyCarriageReturn && lineFeed != std::string_view::npos) {
    Add(findings, at + lineFeed, number, FindingKind::LineFeedsThroughout,
        "the text's lines end with line feeds throughout, not carriage returns");
  } else if (lineFeed != std::string_view::npos && !crLf) {
    Add(findings, at + lineFeed, number, FindingKind::AreaLineEndsWithLineFeed,
        "the AREA line ends with a line feed, not a carriage return");

  } else if (!first.ended && !tag.empty()) {
    Add(findings, at, number, FindingKind::OnlyAreaLine,
        "the text is only an AREA line, with no carriage return after it");
  }
  if (control != std::string_view::npos) {
    Add(findings, at + control, number, FindingKind::AreaRunsIntoControl,
        "the AREA line runs into a control line (no carriage return before its ^A)");
  } else if (tag.empty()) {
    Add(findings, at, number, FindingKind::EmptyAreaTag, "the area tag is empty");
  } else {
    // A blank or tab inside the tag, or only after it.
    const std::string_view bare = tag.substr(0, tag.find_first_of(" \t"));
    const std::size_t afterBare = tag.find_first_not_of(" \t", bare.size());
    if (bare.size() < tag.size() && afterBare != std::string_view::npos) {
      Add(findings, at + 5 + lead + bare.size(), number, FindingKind::AreaTagWithBlankInside,
          "the area tag has a blank or a tab inside it");
    } else if (bare.size() < tag.size()) {
      Add(findings, at + 5 + lead + bare.size(), number, FindingKind::AreaTagWithTrailingBlank,
          "the area tag is followed by a blank or a tab");
    } else {
      // Bytes hpt takes for no part of a tag, crashmail only DEL.
      const auto last = static_cast<unsigned char>(bare.back());
      if (last == 0x7F) {
        Add(findings, at + 5 + lead + bare.size() - 1, number, FindingKind::AreaTagWithDel,
            "the area tag ends with a DEL");
      } else if (HptCutsFromTagEnd(last)) {
        Add(findings, at + 5 + lead + bare.size() - 1, number, FindingKind::AreaTagWithControlByte,
            FormatText("the area tag ends with the byte 0x%02X", last));
      }
    }
  }
  if (first.length + 1 >= CRASHMAIL_LINE_LIMIT) {
    Add(findings, at, number, FindingKind::LongAreaLine,
        "the AREA line is " + CountOf(first.length + 1, "byte") + " with its carriage return, " +
            std::to_string(CRASHMAIL_LINE_LIMIT) + " or more");
  }
  if (head.substr(0, 5) != "AREA:") {
    Add(findings, at, number, FindingKind::LowerCaseAreaKeyword,
        "the AREA line's keyword is not in upper case");
  }
}
// A date shorter than its 19 characters, and what crashmail then reads.
void JudgeShortDate(const ParsedMessage& message, const TextFacts& text,
                    std::vector<PacketFinding>& findings) {
  if (!message.dateRead || message.date.length >= DATE_FIELD_SIZE - 1) return;
  Add(findings, message.date.offset + message.date.length, message.number,
      ShortDateKind(message, text),
      FormatText("the message date is %zu characters, not 19, padded with zero bytes",
                 message.date.length),
      OutcomeFacts{message.number - 1, false});
}

constexpr const char* kNoIntl = "a netmail without an INTL line";

// An empty to or from name.
void JudgeNames(const ParsedMessage& message, std::vector<PacketFinding>& findings) {
  const struct {
    int field;
    FindingKind kind;
    const char* fact;
  } names[] = {{0, FindingKind::EmptyToName, "the to name is empty"},
               {1, FindingKind::EmptyFromName, "the from name is empty"}};
  for (const auto& name : names) {
    if (message.fieldsRead > name.field && message.fieldBytes[name.field].empty()) {
      Add(findings, message.fields[name.field].offset, message.number, name.kind, name.fact);
    }
  }
}

// What is judged once the whole text has streamed past, with the line
// findings among them in the order of a text read from its start.
void JudgeMessage(const unsigned char* packetHeader, const ParsedMessage& message,
                  const MessageJudge& judge, std::vector<PacketFinding>& lineFindings,
                  std::vector<PacketFinding>& findings) {
  const int number = message.number;
  const OutcomeFacts facts{number - 1, false};
  const TextFacts& text = judge.text();
  JudgeShortDate(message, text, findings);
  if (!message.textRead) return;
  const std::size_t at = message.text.offset;
  const std::string_view lead = text.lead;
  JudgeNames(message, findings);
  if (text.length == 0) {
    Add(findings, at, number, FindingKind::EmptyText,
        "the message text is empty, not even an AREA line", OutcomeFacts{number - 1, true});
    Add(findings, at, number, FindingKind::NetmailWithoutIntl, kNoIntl);
    return;
  }
  if (StartsWith(lead,
                 "\x01"
                 "AREA:")) {
    Add(findings, at, number, FindingKind::ControlAreaLine,
        "the text opens with a control line ^AAREA: where an AREA line belongs");
  }
  const std::string_view firstHead = judge.first().head;
  const std::size_t firstWord = firstHead.find_first_not_of(" \t");
  if (firstWord != 0 && firstWord != std::string_view::npos &&
      StartsWithIgnoringCase(firstHead.data() + firstWord, firstHead.size() - firstWord,
                             "AREA:", 5)) {
    Add(findings, at, number, FindingKind::BlankBeforeArea, "a blank stands before AREA:");
  }

  const bool echomail = judge.echomail();
  if (echomail) JudgeAreaLine(judge.first(), text, at, number, findings);
  findings.insert(findings.end(), lineFindings.begin(), lineFindings.end());
  lineFindings.clear();
  // The tossers read an AREA keyword only in capitals.
  const bool readAsNetmail = !echomail || firstHead.substr(0, 5) != "AREA:";
  if (readAsNetmail && !judge.intl()) {
    Add(findings, at, number, FindingKind::NetmailWithoutIntl, kNoIntl);
  }
  // crashmail routes by the last INTL line: away from this node when it
  // names another (hpt keeps a netmail by the first).
  if (!echomail && judge.lastIntl() != judge.firstIntl()) {
    const NodeAddress to = ReadPacketHeader(packetHeader).destination;
    const std::string node = std::to_string(static_cast<std::uint16_t>(to.zone)) + ":" +
                             std::to_string(static_cast<std::uint16_t>(to.net)) + "/" +
                             std::to_string(static_cast<std::uint16_t>(to.node));
    if (judge.lastIntl() != node) {
      Add(findings, judge.lastIntlOffset(), number, FindingKind::IntlDestinationsDisagree,
          "the INTL lines name destinations " + judge.firstIntl() + " and, last, " +
              judge.lastIntl() + ", not " + node + " the packet is addressed to");
    }
  }
  if (!echomail && judge.onlyControlLines()) {
    Add(findings, at, number, FindingKind::NetmailOfControlLinesOnly,
        "the netmail's text is only control lines", OutcomeFacts{number - 1, true});
  }
  if (!judge.msgid()) {
    Add(findings, at, number, FindingKind::NoMsgid, "no MSGID line",
        OutcomeFacts{number - 1, !echomail});
  } else if (judge.msgids() > 1) {
    Add(findings, at, number, FindingKind::TwoMsgids,
        "the message has " + std::to_string(judge.msgids()) + " MSGID lines, the first \"" +
            judge.msgidValue() + "\", the last \"" + judge.lastMsgid() + "\"");
  }
  if (!judge.chrs()) {
    std::size_t high = std::string_view::npos;
    for (int field = 0; field < message.fieldsRead && high == std::string_view::npos; ++field)
      high = FirstHighByte(message, field);
    if (high == std::string_view::npos) high = text.firstHigh;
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
      text.EndsWith('\r') || (text.length >= 2 && text.last[0] == '\r' && text.last[1] == '\n');
  if (judge.first().ended && text.length == judge.first().length + 1) {
    Add(findings, at, number, FindingKind::EchomailOfAreaLineOnly,
        "the echomail's text is its AREA line alone");
  }
  if (!endsLine && text.anyCarriageReturn) {
    Add(findings, at + text.length, number, FindingKind::LastLineWithoutCr,
        "the text's last line has no carriage return", facts);
  }
  const NodeAddress messageNode{
      0, static_cast<std::int16_t>(PacketWord(message.header, message_offset::ORIGIN_NET)),
      static_cast<std::int16_t>(PacketWord(message.header, message_offset::ORIGIN_NODE)), 0};
  const std::string& origin = judge.origin();
  const OriginProblem problem = JudgeOriginLine(origin, PacketOriginAddress(packetHeader),
                                                messageNode, IsTypeTwoPlus(packetHeader));
  if (problem.kind) {
    Add(findings, origin.empty() ? at : judge.originOffset(), number, *problem.kind, problem.text,
        facts);
  }
}

// Judges each message as the walk reads it and hands on its findings, and
// those of the faults met on the way to it, in the order of their offsets.
class Judge : public PacketVisitor {
 public:
  Judge(bool tiny, bool trustSteps, CheckListener& listener, std::string_view name)
      : listener_(listener), tiny_(tiny), trustSteps_(trustSteps), name_(name) {}
  void Header(const unsigned char* header) override {
    std::memcpy(header_, header, PACKET_HEADER_SIZE);
    const unsigned type = PacketWord(header_, packet_offset::PACKET_TYPE);
    if (type != 2) {
      // Any file begins with 58 bytes: without a packet type of 2 they are
      // no packet header, and nothing after them is one's either.
      Add(pending_, packet_offset::PACKET_TYPE, 0, FindingKind::WrongPacketType,
          FormatText("not a packet: the packet type is %u, not 2", type));
      isPacket_ = false;
      misaligned_ = true;
      Flush();
      return;
    }
    const NameProblem named = name_.empty() ? NameProblem{} : JudgePacketName(name_);
    if (named.kind) Add(pending_, 0, 0, *named.kind, named.text);
    if (!tiny_) JudgeHeader(header_, pending_);
    Flush();
  }
  void MessageStart(const ParsedMessage& message) override {
    message_.emplace(message.number, lineFindings_);
  }
  void Text(const ParsedMessage&, std::size_t offset, const unsigned char* bytes,
            std::size_t count) override {
    if (message_) message_->Text(offset, bytes, count);
  }
  void Message(const ParsedMessage& message) override {
    if (message_) message_->End();
    CheckedMessage checked;
    checked.number = message.number;
    checked.offset = message.offset;
    if (message_) {
      // An AREA line the tossers do not read still makes it an echomail:
      // stored in NETMAIL, it is misfiled.
      const std::string& head = message_->first().head;
      const std::size_t word = head.find_first_not_of(" \t\x01");
      checked.readAsNetmail = !message_->echomail() || head.substr(0, 5) != "AREA:";
      checked.netmail =
          !message_->echomail() &&
          !(word != std::string::npos &&
            StartsWithIgnoringCase(head.data() + word, head.size() - word, "AREA:", 5));
      checked.msgid = message_->msgidValue();
      if (message_->echomail()) {
        const std::string& head = message_->first().head;
        checked.area =
            head.substr(5, std::min(head.find_first_of("\r\n\x01"), std::size_t{200}) - 5);
      }
    }
    if (date_) {
      // hpt reads the names from the date's 21st byte on: the message is
      // whole, read so, when a message or the end follows it.
      const bool readsOn = message.textRead && (message.nextWord == 0 || message.nextWord == 2);
      ResolveDate(readsOn ? FindingKind::DateWithoutZero : FindingKind::DateRunningIntoFields);
    }
    if (!misaligned_ && !tiny_ && message_) {
      JudgeMessage(header_, message, *message_, lineFindings_, pending_);
      JudgeDuplicate(message, checked, message_->lastMsgid(), message_->textHash());
    } else if (!misaligned_ && !tiny_) {
      // The fields end in a fault: what follows a short date is still
      // known as far as they went.
      JudgeShortDate(message, TextFacts{}, pending_);
    }
    lineFindings_.clear();
    lastTextEndsLine_ = message_ && message_->text().EndsWith('\r');
    message_.reset();
    if (message.textRead) ++messagesRead_;
    Flush();
    // The faults the walk meets after the message's text (a zero inside
    // it) are its own: it is told once the next one begins, or at the end.
    CloseHeld();
    held_ = std::move(checked);
    heldKinds_ = std::move(nextKinds_);
    nextKinds_.clear();
  }
  void Fault(const PacketFault& fault) override {
    // After a field that runs into the next, the walk reads on from where
    // it cannot know a field starts: what it meets belongs to that fault.
    if (misaligned_ || !isPacket_) return;
    // hpt deletes a packet this small whatever it holds: that is all there
    // is to say of it.
    if (tiny_) {
      Add(pending_, fault.offset, 0, FindingKind::ShortPacket,
          "the packet is " + CountOf(size_, "byte") + ", not a whole empty packet (" +
              fault.reason + ")");
      misaligned_ = true;
      return;
    }
    if (date_) {
      // The packet ends in the first field after a date without its zero:
      // no zero follows the date at all.
      if (fault.kind == PacketFaultKind::TruncatedField &&
          fault.offset == date_->offset + DATE_FIELD_SIZE) {
        Add(pending_, date_->offset, date_->message, FindingKind::CutInFields, date_->reason,
            OutcomeFacts{date_->message - 1, false});
        date_.reset();
        misaligned_ = true;
        return;
      }
      if (fault.kind != PacketFaultKind::FieldTooLong) {
        ResolveDate(FindingKind::DateRunningIntoFields);
        return;
      }
    }
    if (fault.kind == PacketFaultKind::DateTooLong) {
      date_ = fault;
      return;
    }
    // A repair's walk steps over every zero inside a text: the first one's
    // finding stands for them all, and the findings held stay few.
    if (fault.kind == PacketFaultKind::WrongMessageType && fault.steppedOver && fault.afterText) {
      if (zeroJudged_ == fault.message) return;
      zeroJudged_ = fault.message;
    }
    const TextFacts none;
    JudgeFault(fault, messagesRead_, message_ ? message_->text() : none, lastTextEndsLine_,
               pending_);
    if (fault.kind == PacketFaultKind::FieldTooLong && !trustSteps_) misaligned_ = true;
  }
  void Flush() {
    std::stable_sort(
        pending_.begin(), pending_.end(),
        [](const PacketFinding& a, const PacketFinding& b) { return a.offset < b.offset; });
    for (const PacketFinding& finding : pending_)
      Sunk(finding);
    pending_.clear();
  }
  void SetSize(std::size_t size) { size_ = size; }
  // The last findings and the last message told.
  void Finish() {
    Flush();
    CloseHeld();
  }
  bool isPacket() const { return isPacket_; }
  const OutcomePredictor& predictor() const { return predictor_; }

 private:
  // A date without its zero is judged by what follows it; a date that runs
  // into the fields leaves nothing after it that can be judged.
  void ResolveDate(FindingKind kind) {
    Add(pending_, date_->offset, date_->message, kind, date_->reason,
        OutcomeFacts{date_->message - 1, false});
    date_.reset();
    if (kind == FindingKind::DateRunningIntoFields) misaligned_ = true;
  }

  // A MSGID an earlier echomail of the same area had: both tossers take
  // the second for a copy of the first. The MSGIDs are remembered as
  // hashes, as many as kRemembered, so that a huge packet's check stays in
  // bounded memory.
  // Without a MSGID, a copy is the same header fields and text: hpt takes
  // it for a copy too.
  // crashmail tells copies by a message's last MSGID line, hpt by its first.
  void JudgeDuplicate(const ParsedMessage& message, const CheckedMessage& checked,
                      const std::string& lastMsgid, std::uint64_t textHash) {
    if (checked.netmail || !message.textRead) return;
    static constexpr std::size_t kRemembered = 1 << 16;
    if (!checked.msgid.empty()) {
      const std::uint64_t first = std::hash<std::string>{}(checked.area + '\0' + checked.msgid);
      const std::uint64_t last = std::hash<std::string>{}(checked.area + '\0' + lastMsgid);
      const auto hpt = msgids_.find(first);
      const auto crashmail = lastMsgids_.find(last);
      if (hpt != msgids_.end() || crashmail != lastMsgids_.end()) {
        const bool both = hpt != msgids_.end() && crashmail != lastMsgids_.end();
        Add(pending_, message.text.offset, message.number,
            both                   ? FindingKind::DuplicateInPacket
            : hpt != msgids_.end() ? FindingKind::DuplicateForHpt
                                   : FindingKind::DuplicateForCrashmail,
            FormatText("message %d of this packet has the same MSGID in the same area",
                       (hpt != msgids_.end() ? hpt : crashmail)->second));
      }
      if (msgids_.size() < kRemembered) msgids_.emplace(first, message.number);
      if (lastMsgids_.size() < kRemembered) lastMsgids_.emplace(last, message.number);
      return;
    }
    std::string said =
        checked.area + '\0' +
        std::string(reinterpret_cast<const char*>(message.header + message_offset::DATE),
                    DATE_FIELD_SIZE);
    for (int field = 0; field < message.fieldsRead; ++field)
      said += '\0' + message.fieldBytes[field];
    said += '\0' + std::to_string(textHash);
    const std::uint64_t key = std::hash<std::string>{}(said);
    const auto seen = copies_.find(key);
    if (seen != copies_.end()) {
      Add(pending_, message.text.offset, message.number, FindingKind::CopyWithoutMsgid,
          FormatText("message %d of this packet is the same message, and neither has a MSGID",
                     seen->second));
      return;
    }
    if (copies_.size() < kRemembered) copies_.emplace(key, message.number);
  }

  void Sunk(const PacketFinding& finding) {
    listener_.Finding(finding);
    if (finding.message == 0) {
      CloseHeld();
      predictor_.Packet(finding.kind);
    } else if (held_ && finding.message == held_->number) {
      heldKinds_.push_back(finding.kind);
    } else {
      CloseHeld();
      nextKinds_.push_back(finding.kind);
    }
  }

  void CloseHeld() {
    if (!held_) return;
    held_->findings = !heldKinds_.empty();
    predictor_.Message(heldKinds_, held_->netmail, held_->outcomes, held_->readAsNetmail);
    listener_.Message(*held_);
    held_.reset();
    heldKinds_.clear();
  }

  CheckListener& listener_;
  OutcomePredictor predictor_;
  std::optional<CheckedMessage> held_;
  std::vector<FindingKind> heldKinds_;
  std::vector<FindingKind> nextKinds_;
  bool isPacket_ = true;
  bool lastTextEndsLine_ = false;  // the last message's text ended with a carriage return
  std::unordered_map<std::uint64_t, int> msgids_;      // by first MSGID (hpt)
  std::unordered_map<std::uint64_t, int> lastMsgids_;  // by last MSGID (crashmail)
  std::unordered_map<std::uint64_t, int> copies_;      // messages without a MSGID
  unsigned char header_[PACKET_HEADER_SIZE] = {};
  std::vector<PacketFinding> pending_;
  std::vector<PacketFinding> lineFindings_;
  std::optional<MessageJudge> message_;
  std::optional<PacketFault> date_;
  int messagesRead_ = 0;
  int zeroJudged_ = 0;  // the message whose zero inside its text was judged
  bool misaligned_ = false;
  bool tiny_;
  bool trustSteps_;
  std::string_view name_;
  std::size_t size_ = 0;
};

// The findings alone, for the callers that want no more.
class FindingsOnly : public CheckListener {
 public:
  explicit FindingsOnly(const FindingSink& sink) : sink_(sink) {}
  void Finding(const PacketFinding& finding) override { sink_(finding); }
  void Message(const CheckedMessage&) override {}

 private:
  const FindingSink& sink_;
};

}  // namespace

namespace {

// The judge and a repair on one walk: the repair hears each part after the
// judge, so that a message's findings have reached it by the message's end.
class Beside : public PacketVisitor {
 public:
  Beside(PacketVisitor& first, PacketVisitor& second) : first_(first), second_(second) {}
  void Header(const unsigned char* header) override {
    first_.Header(header);
    second_.Header(header);
  }
  void MessageStart(const ParsedMessage& message) override {
    first_.MessageStart(message);
    second_.MessageStart(message);
  }
  void Text(const ParsedMessage& message, std::size_t offset, const unsigned char* bytes,
            std::size_t count) override {
    first_.Text(message, offset, bytes, count);
    second_.Text(message, offset, bytes, count);
  }
  void Message(const ParsedMessage& message) override {
    first_.Message(message);
    second_.Message(message);
  }
  void Fault(const PacketFault& fault) override {
    first_.Fault(fault);
    second_.Fault(fault);
  }

 private:
  PacketVisitor& first_;
  PacketVisitor& second_;
};

}  // namespace

namespace {

CheckResult Check(PacketSource& source, CheckListener& listener, std::string_view name,
                  PacketVisitor* repair) {
  // hpt deletes a packet of SMALLEST_TOSSED_PACKET bytes or less: whether
  // this one is, is known from its first bytes.
  const std::size_t first = source.Want(SMALLEST_TOSSED_PACKET + 1);
  Judge judge(first <= SMALLEST_TOSSED_PACKET, repair != nullptr, listener, name);
  judge.SetSize(first);
  CheckResult result;
  if (repair != nullptr) {
    Beside beside(judge, *repair);
    result.layout = WalkPacket(source, WalkMode::Repair, beside);
  } else {
    result.layout = WalkPacket(source, WalkMode::Lenient, judge);
  }
  judge.Finish();
  result.isPacket = judge.isPacket();
  result.predictor = judge.predictor();
  return result;
}

}  // namespace

CheckResult CheckPacket(PacketSource& source, CheckListener& listener, std::string_view name) {
  return Check(source, listener, name, nullptr);
}

PacketLayout CheckPacket(PacketSource& source, const FindingSink& sink, PacketVisitor* repair) {
  FindingsOnly listener(sink);
  return Check(source, listener, "", repair).layout;
}

void CheckPacket(const unsigned char* data, std::size_t size, const FindingSink& sink) {
  PacketSource source(data, size);
  CheckPacket(source, sink);
}

std::vector<PacketFinding> CheckPacket(const unsigned char* data, std::size_t size) {
  std::vector<PacketFinding> findings;
  CheckPacket(data, size,
              [&findings](const PacketFinding& finding) { findings.push_back(finding); });
  return findings;
}
