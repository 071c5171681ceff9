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
#include "inspect/header_facts.h"
#include "inspect/packet_walk.h"
#include "inspect/text_facts.h"
#include "inspect/text_lines.h"
#include "packet/packet_format.h"
#include "support/ascii_case.h"
#include "support/byte_runs.h"
#include "support/format_text.h"
#include "tossers/tosser_outcomes.h"

using namespace header_facts;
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
  // No zero among the date field's last bytes: they open crashmail's to
  // name, and it reads the from name, subject and text where hpt does.
  if (bytes.find('\0') == std::string::npos) return FindingKind::ShortDateIntoToName;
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
                bool lastTextEndsLine, bool lastLineRouting, std::vector<PacketFinding>& findings) {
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
      // What the text holds is judged with its message.
      add(UnterminatedTextKind(text), fault.offset, fault.message);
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
      // A second zero after a whole last line: the text ended at the first.
      // With 02 00 shifted by one byte after it, a stray zero before the
      // next message; with other bytes, no message follows at all.
      unsigned type = 0;
      if (fault.afterText && lastTextEndsLine &&
          std::sscanf(fault.reason.c_str(), "message type is %u", &type) == 1 && type > 0xFF &&
          (type & 0xFF) == 0) {
        Add(findings, fault.textZero, fault.message, FindingKind::ZeroAfterLastLine,
            type == 0x0200 ? "a second zero byte after the message text's last line, before what "
                             "would be the next message"
                           : "a second zero byte after the message text's last line, before "
                             "bytes that are no message",
            OutcomeFacts{fault.message - 1, false});
        return;
      }
      // Only SEEN-BY and PATH lines after the zero: the tossers store the
      // text before it, and write such lines of their own.
      if (fault.afterText &&
          (fault.routingAfterZero || (lastLineRouting && fault.routingAfterLine))) {
        Add(findings, fault.textZero, fault.message, FindingKind::ZeroAfterLastLine,
            "a zero byte after the message text's last line, before its SEEN-BY and PATH lines",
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
  // crashmail ends the AREA line at a line feed as well.
  const std::size_t length =
      lineFeed != std::string_view::npos && !crLf ? std::min(first.length, lineFeed) : first.length;
  if (length >= CRASHMAIL_LINE_LIMIT) {
    Add(findings, at, number, FindingKind::LongAreaLine,
        "the AREA line is " + CountOf(length, "byte") + " before its end, " +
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
  const FindingKind kind = ShortDateKind(message, text);
  Add(findings, message.date.offset + message.date.length, message.number, kind,
      FormatText(kind == FindingKind::ShortDateIntoToName
                     ? "the message date is %zu characters, not 19, and bytes other than zeros "
                       "follow its zero in its field"
                     : "the message date is %zu characters, not 19, padded with zero bytes",
                 message.date.length),
      OutcomeFacts{message.number - 1, false});
  if (message.date.length == 0) {
    Add(findings, message.date.offset, message.number, FindingKind::EmptyDate,
        "the message date is empty");
  }
}

constexpr const char* kNoIntl = "a netmail without an INTL line";

// An empty to or from name. Where the packet ends inside the fields, or a
// date without its zero runs into them, the names are as far as the walk
// read them, as hpt reads them: one the end comes before is empty too.
void JudgeNames(const ParsedMessage& message, std::vector<PacketFinding>& findings,
                bool asFarAsRead = false) {
  const struct {
    int field;
    FindingKind kind;
    const char* fact;
    const char* absent;
  } names[] = {{0, FindingKind::EmptyToName, "the to name is empty",
                "the packet ends before the to name has a byte: it is empty"},
               {1, FindingKind::EmptyFromName, "the from name is empty",
                "the packet ends before the from name has a byte: it is empty"}};
  for (const auto& name : names) {
    const bool read = message.fieldsRead > name.field;
    if (!message.fieldBytes[name.field].empty() || !(read || asFarAsRead)) continue;
    const int at = std::min(name.field, message.fieldsRead);
    Add(findings, message.fields[at].offset, message.number, name.kind,
        read ? name.fact : name.absent);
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
  // A text the packet's end cuts after its AREA line, or in one that has
  // none, is judged as far as it goes, as hpt reads what it stores cut:
  // its AREA line, the lines it holds, its INTL lines. What only a whole
  // text shows (its MSGID, origin and last line) is not judged. One whole
  // to its last line's carriage return, which hpt stores whole, is judged
  // as any other.
  const FindingKind unterminated =
      message.textRead ? FindingKind::TextWithoutZero : UnterminatedTextKind(text);
  if (unterminated == FindingKind::TextCutInAreaLine) return;
  const bool cut = !message.textRead && unterminated == FindingKind::TextCutByEnd;
  const std::size_t at = message.text.offset;
  const std::string_view lead = text.lead;
  JudgeNames(message, findings);
  if (text.length == 0 && !cut) {
    // crashmail routes it by the zone it misreads before it sees it empty.
    if (CrashmailMisreadsZone(packetHeader)) {
      Add(findings, at, number, FindingKind::EmptyTextInMisreadZone,
          FormatText("the message text is empty, not even an AREA line, in a packet whose origin "
                     "zone crashmail reads as %u",
                     PacketWord(packetHeader, packet_offset::ORIGIN_ZONE_2PLUS)),
          OutcomeFacts{number - 1, true});
    } else {
      Add(findings, at, number, FindingKind::EmptyText,
          "the message text is empty, not even an AREA line", OutcomeFacts{number - 1, true});
    }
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
    Add(findings, at, number, FindingKind::NetmailWithoutIntl,
        cut ? "what the packet holds of the text has no AREA line and no INTL line: a netmail "
              "without an INTL line"
            : kNoIntl);
    if (CrashmailMisreadsZone(packetHeader)) {
      Add(findings, at, number, FindingKind::NetmailInMisreadZone,
          FormatText("a netmail without an INTL line, in a packet whose origin zone crashmail "
                     "reads as %u",
                     PacketWord(packetHeader, packet_offset::ORIGIN_ZONE_2PLUS)));
    }
  } else if (readAsNetmail && !judge.crashmailReadsIntl() && CrashmailMisreadsZone(packetHeader)) {
    // Without a zone of the INTL line's, crashmail routes by the one it
    // misreads.
    Add(findings, judge.lastIntlOffset(), number, FindingKind::NetmailInMisreadZone,
        FormatText("a netmail whose INTL line crashmail does not read, in a packet whose origin "
                   "zone crashmail reads as %u",
                   PacketWord(packetHeader, packet_offset::ORIGIN_ZONE_2PLUS)));
  }
  if (cut) return;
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
  // A line feed at the end is a lone one (hpt takes it out); crashmail's
  // PATH then starts a line of its own.
  const bool endsLine = text.EndsWith('\r') || text.EndsWith('\n');
  if (judge.first().ended && text.length == judge.first().length + 1) {
    Add(findings, at, number, FindingKind::EchomailOfAreaLineOnly,
        "the echomail's text is its AREA line alone");
  }
  // A SEEN-BY or PATH line the tossers read as theirs and write anew.
  if (!endsLine && text.anyCarriageReturn && !judge.lastLineRouting()) {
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
    const FindingKind kind = *problem.kind == FindingKind::NoOrigin && judge.seenBy()
                                 ? FindingKind::NoOriginWithSeenBy
                                 : *problem.kind;
    Add(findings, origin.empty() ? at : judge.originOffset(), number, kind, problem.text, facts);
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
    bool textInSubject = false;
    if (subjectTooLong_ && subjectTooLong_->message == message.number) {
      textInSubject = ShortDateFieldsFit(message);
      if (textInSubject) {
        Add(pending_, subjectTooLong_->offset, message.number,
            FindingKind::SubjectTooLongAfterShortDate,
            FormatText("the subject is over %zu bytes where the names start after the date's "
                       "field, but the date is %zu characters and the names and the subject "
                       "after its zero fit",
                       subjectTooLong_->room - 1, message.date.length),
            OutcomeFacts{message.number - 1, false});
      } else {
        JudgeFault(*subjectTooLong_, messagesRead_, TextFacts{}, lastTextEndsLine_,
                   lastLineRouting_, pending_);
      }
      subjectTooLong_.reset();
    }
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
    // The text crashmail stores is what the walk read as the subject: an
    // AREA line there makes it an echomail of that area.
    const std::string& subject = message.fieldBytes[SUBJECT_FIELD];
    if (textInSubject && subject.starts_with("AREA:")) {
      checked.readAsNetmail = false;
      checked.netmail = false;
      checked.area = subject.substr(5, subject.find_first_of("\r\n\x01") - 5);
    }
    if (date_) {
      // hpt reads the names from the date's 21st byte on: the message is
      // whole, read so, when a message or the end follows it.
      const bool readsOn = message.textRead && (message.nextWord == 0 || message.nextWord == 2);
      ResolveDate(readsOn ? FindingKind::DateWithoutZero : FindingKind::DateRunningIntoFields);
    }
    if (message.number == namesAsRead_ && message.headerRead) JudgeNames(message, pending_, true);
    if (!misaligned_ && !tiny_ && message_) {
      JudgeMessage(header_, message, *message_, lineFindings_, pending_);
      JudgeDuplicate(message, checked, message_->tossersFirstMsgid(), message_->tossersLastMsgid(),
                     message_->textHash());
    } else if (!misaligned_ && !tiny_) {
      // The fields end in a fault: what follows a short date is still
      // known as far as they went.
      JudgeShortDate(message, TextFacts{}, pending_);
    }
    lineFindings_.clear();
    lastTextEndsLine_ = message_ && message_->text().EndsWith('\r');
    lastLineRouting_ = message_ && message_->lastLineRouting();
    message_.reset();
    if (message.textRead) ++messagesRead_;
    Flush();
    // The faults the walk meets after the message's text (a zero inside
    // it) are its own: it is told once the next one begins, or at the end.
    CloseHeld();
    held_ = std::move(checked);
    heldKinds_ = std::move(nextKinds_);
    nextKinds_.clear();
    heldFindings_ = std::move(nextFindings_);
    nextFindings_.clear();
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
        namesAsRead_ = date_->message;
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
    // A subject too long is judged with its message: after a short date
    // crashmail may read fields that fit.
    if (fault.kind == PacketFaultKind::FieldTooLong && fault.message > 0 &&
        std::string_view(fault.field) == "subject") {
      subjectTooLong_ = fault;
    } else {
      const TextFacts none;
      JudgeFault(fault, messagesRead_, message_ ? message_->text() : none, lastTextEndsLine_,
                 lastLineRouting_, pending_);
    }
    if (fault.kind == PacketFaultKind::TruncatedField) namesAsRead_ = fault.message;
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
    // Findings of a message the walk never met: no outcome to judge them by.
    for (const PacketFinding& finding : nextFindings_)
      listener_.Finding(finding);
    nextFindings_.clear();
  }
  bool isPacket() const { return isPacket_; }
  const OutcomePredictor& predictor() const { return predictor_; }

 private:
  // Whether crashmail, reading the fields from the byte after a short
  // date's zero, finds names and a subject that fit before the subject the
  // walk found too long, and then the packet's end after the text that
  // subject is to crashmail.
  static bool ShortDateFieldsFit(const ParsedMessage& message) {
    if (!message.dateRead || message.date.length >= DATE_FIELD_SIZE - 1 ||
        message.fieldsRead < SUBJECT_FIELD || !message.textRead || message.text.length != 0 ||
        message.nextWord > 0) {
      return false;
    }
    const char* header = reinterpret_cast<const char*>(message.header);
    std::string bytes(header + message_offset::DATE + message.date.length + 1,
                      header + MESSAGE_HEADER_SIZE);
    for (int field = 0; field < SUBJECT_FIELD; ++field) {
      bytes += message.fieldBytes[field];
      bytes += '\0';
    }
    std::size_t at = 0;
    for (const FieldRoom& field : FIELD_ROOMS) {
      const std::size_t zero = bytes.find('\0', at);
      if (zero == std::string::npos || zero - at >= field.room) return false;
      at = zero + 1;
    }
    return true;
  }

  // A date without its zero is judged by what follows it; a date that runs
  // into the fields leaves nothing after it that can be judged.
  void ResolveDate(FindingKind kind) {
    Add(pending_, date_->offset, date_->message, kind, date_->reason,
        OutcomeFacts{date_->message - 1, false});
    if (kind == FindingKind::DateRunningIntoFields) {
      misaligned_ = true;
      namesAsRead_ = date_->message;
    }
    date_.reset();
  }

  // A MSGID an earlier echomail of the same area had: both tossers take
  // the second for a copy of the first. The MSGIDs are remembered as
  // hashes, as many as kRemembered, so that a huge packet's check stays in
  // bounded memory.
  // Without a MSGID, a copy is the same header fields and text: hpt takes
  // it for a copy too.
  // crashmail tells copies by a message's last MSGID line, hpt by its first.
  void JudgeDuplicate(const ParsedMessage& message, const CheckedMessage& checked,
                      const std::string& firstMsgid, const std::string& lastMsgid,
                      std::uint64_t textHash) {
    if (checked.netmail || !message.textRead) return;
    static constexpr std::size_t kRemembered = 1 << 16;
    if (!checked.msgid.empty()) {
      const std::uint64_t first = std::hash<std::string>{}(checked.area + '\0' + firstMsgid);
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

  // A finding's level is what its kind does in this packet: a message's
  // findings wait for the message's outcomes, and a finding about the
  // packet is told at once, unsettled where its packet's later messages
  // decide. Beside a repair, which needs a message's findings by the
  // message's end, each is told at once at its kind's highest level.
  void Sunk(PacketFinding finding) {
    if (finding.message == 0) {
      CloseHeld();
      predictor_.Packet(finding.kind);
      if (!trustSteps_) {
        finding.level = predictor_.PacketLevel(finding.kind);
        finding.settled = predictor_.Settled(finding.kind);
      }
      listener_.Finding(finding);
    } else if (held_ && finding.message == held_->number) {
      Hold(finding, heldKinds_, heldFindings_);
    } else {
      CloseHeld();
      Hold(finding, nextKinds_, nextFindings_);
    }
  }

  void Hold(const PacketFinding& finding, std::vector<FindingKind>& kinds,
            std::vector<PacketFinding>& findings) {
    kinds.push_back(finding.kind);
    if (trustSteps_) {
      listener_.Finding(finding);
    } else {
      findings.push_back(finding);
    }
  }

  void CloseHeld() {
    if (!held_) return;
    held_->findings = !heldKinds_.empty();
    std::vector<FindingKind> harming;
    predictor_.Message(heldKinds_, held_->netmail, held_->outcomes, held_->readAsNetmail, &harming);
    for (PacketFinding& finding : heldFindings_) {
      const bool harms = std::find(harming.begin(), harming.end(), finding.kind) != harming.end();
      finding.level = harms ? FindingLevel::Error : KindOf(finding.kind).level;
      listener_.Finding(finding);
    }
    listener_.Message(*held_);
    held_.reset();
    heldKinds_.clear();
    heldFindings_.clear();
  }

  CheckListener& listener_;
  OutcomePredictor predictor_;
  std::optional<CheckedMessage> held_;
  std::vector<FindingKind> heldKinds_;
  std::vector<FindingKind> nextKinds_;
  std::vector<PacketFinding> heldFindings_;  // told once their message's outcomes are known
  std::vector<PacketFinding> nextFindings_;
  bool isPacket_ = true;
  bool lastTextEndsLine_ = false;  // the last message's text ended with a carriage return
  bool lastLineRouting_ = false;   // and its last line was a SEEN-BY or PATH line
  std::unordered_map<std::uint64_t, int> msgids_;      // by first MSGID (hpt)
  std::unordered_map<std::uint64_t, int> lastMsgids_;  // by last MSGID (crashmail)
  std::unordered_map<std::uint64_t, int> copies_;      // messages without a MSGID
  unsigned char header_[PACKET_HEADER_SIZE] = {};
  std::vector<PacketFinding> pending_;
  std::vector<PacketFinding> lineFindings_;
  std::optional<MessageJudge> message_;
  std::optional<PacketFault> date_;
  int messagesRead_ = 0;
  int zeroJudged_ = 0;   // the message whose zero inside its text was judged
  int namesAsRead_ = 0;  // the message whose names are judged as far as the walk read them
  bool misaligned_ = false;
  std::optional<PacketFault> subjectTooLong_;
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
  const FindingSink sink = [&findings](const PacketFinding& finding) {
    findings.push_back(finding);
  };
  FindingsOnly listener(sink);
  PacketSource source(data, size);
  const CheckResult result = Check(source, listener, "", nullptr);
  for (PacketFinding& finding : findings) {
    if (finding.settled) continue;
    finding.level = result.predictor.PacketLevel(finding.kind);
    finding.settled = true;
  }
  std::stable_sort(
      findings.begin(), findings.end(),
      [](const PacketFinding& a, const PacketFinding& b) { return a.offset < b.offset; });
  return findings;
}
