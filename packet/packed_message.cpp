#include "packet/packed_message.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "packet/control_line_guard.h"
#include "packet/little_endian.h"
#include "support/byte_runs.h"
#include "support/format_text.h"
#include "support/io_buffer.h"
#include "support/utf8.h"
#include "support/visible_text.h"

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char* PutTwoDigits(char* out, int value) {
  const int v = value < 0 ? 0 : value % 100;
  *out++ = static_cast<char>('0' + v / 10);
  *out++ = static_cast<char>('0' + v % 10);
  return out;
}

// text in the packet's character set: converted into storage when the
// message has a converter, else text itself. refused: how many of its
// bytes the conversion found undefined in their set.
const char* InPacketCharset(const MessageContent& content, const char* text, std::string& storage,
                            unsigned long long* refused = nullptr) {
  if (refused != nullptr) *refused = 0;
  if (text == nullptr) text = "";
  if (content.converter == nullptr) return text;
  TextConverter* converter = content.converter;
  if (content.utf8Converter != nullptr &&
      IsValidUtf8(reinterpret_cast<const unsigned char*>(text), std::strlen(text))) {
    converter = content.utf8Converter;
  }
  storage = converter->ConvertText(text, refused);
  return storage.c_str();
}

// The field cut to its size after any conversion: the limit is in the
// packet's bytes.
void PutField(OutputFile& out, const char* text, std::size_t limit, const MessageContent& content) {
  std::string converted;
  text = InPacketCharset(content, text, converted);
  OutputPut(out, text, FieldLength(text, limit, content.singleByteCharset));
  OutputPutByte(out, 0);
}

// before, then value, then after: a control or closing line around a user's text.
void PutFramed(OutputFile& out, const char* before, const char* value, const char* after) {
  OutputPutText(out, before);
  OutputPutText(out, value != nullptr ? value : "");
  OutputPutText(out, after);
}

// A control line: "\x01", its parts one after another, then "\r". Control
// lines are short: what goes past 127 bytes is cut.
void PutControlLine(OutputFile& out, std::initializer_list<std::string_view> parts) {
  std::size_t room = 127;
  OutputPutByte(out, 0x01);
  for (const std::string_view part : parts) {
    const std::size_t size = std::min(part.size(), room);
    OutputPut(out, part.data(), size);
    room -= size;
  }
  OutputPutByte(out, '\r');
}

// A point number's digits, for FMPT and TOPT.
struct PointText {
  char text[8];
  std::size_t size;
};
PointText PointNumber(int point) {
  PointText number{};
  number.size = static_cast<std::size_t>(PutDecimal(number.text, point) - number.text);
  return number;
}

// A netmail's addressing lines (FTS-4001): INTL with both nodes always, so
// that mail crossing zones routes right; FMPT and TOPT for points.
void PutNetmailAddressing(OutputFile& out, const NodeAddress& to, const NodeAddress& from) {
  PutControlLine(
      out, {"INTL ", FormatNodeAddress(to, false).text, " ", FormatNodeAddress(from, false).text});
  if (from.point != 0) {
    const PointText number = PointNumber(from.point);
    PutControlLine(out, {"FMPT ", std::string_view(number.text, number.size)});
  }
  if (to.point != 0) {
    const PointText number = PointNumber(to.point);
    PutControlLine(out, {"TOPT ", std::string_view(number.text, number.size)});
  }
}

void PutKludges(OutputFile& out, const MessageContent& content) {
  const NodeAddress& origin = content.origin;
  char serial[8];
  PutHex(serial, content.msgidSerial, 8, false);
  PutControlLine(out, {"MSGID: ", FormatNodeAddress(origin).text, " ",
                       std::string_view(serial, sizeof serial)});
  PutControlLine(out, {"PID: ", content.productText});
  if (content.charsetLine != nullptr) PutControlLine(out, {"CHRS: ", content.charsetLine});
  if (content.withUtcOffset) {
    char offset[8];
    FormatUtcOffset(content.utcOffsetMinutes, offset);
    PutControlLine(out, {"TZUTC: ", offset});
  }
}

BodyOutcome Outcome(TextStatus status) {
  return status == TextStatus::Error ? BodyOutcome::InputFailed : BodyOutcome::Copied;
}

// The body by the text rules into a staging block, guarded, then converted
// into the packet: the text rules are the input's, whatever its character
// set. A character cut at the end of one block, and a ^A whose name is cut,
// wait at the start of the next.
BodyCopy CopyConvertedBody(TextStream& body, OutputFile& out, TextConverter& converter) {
  constexpr std::size_t kStageSize = 64 * 1024;
  // What is read at once, leaving room for the blanks the guard adds.
  constexpr std::size_t kReadSize = kStageSize - GuardGrowth(kStageSize) - 64;
  const IoBuffer buffer = AllocateIoBuffer(kStageSize);
  char* stage = reinterpret_cast<char*>(buffer.get());
  ControlLineGuard guard;
  std::size_t kept = 0;    // at the start of stage, not yet converted
  std::size_t judged = 0;  // of those, the ones the guard has seen
  BodyCopy copy;
  // Where the first byte the input set refuses stands: the line ends
  // converted before it are counted until it is met.
  const InputRefusals& refused = converter.Refusals();
  unsigned long long converted = 0, lines = 0;
  for (;;) {
    std::size_t produced = 0;
    const TextStatus status =
        ReadTextInto(body, BODY_REWRITE, stage + kept, kReadSize - kept, &produced);
    const bool last = status != TextStatus::Ok;
    const GuardedText guarded =
        GuardControlLines(guard, stage + judged, kept + produced - judged, last);
    const std::size_t filled = judged + guarded.size;
    const std::size_t ready = filled - guarded.waiting;
    const bool clean = refused.count == 0;
    const std::size_t used = converter.ConvertInto(stage, ready, out, last);
    if (clean) {
      const std::size_t upTo = refused.count == 0 ? used : refused.firstAt - converted;
      lines += CountByte(stage, upTo, '\r');
      if (refused.count != 0) copy.firstInvalidLine = lines + 1;
    }
    converted += used;
    copy.guardedLines = guard.shown;
    copy.tosserLines = guard.tossers;
    copy.invalidBytes = refused.count;
    if (out.failed) {
      copy.outcome = BodyOutcome::OutputFailed;
      return copy;
    }
    kept = filled - used;
    judged = ready - used;
    std::memmove(stage, stage + used, kept);
    if (last) {
      copy.outcome = Outcome(status);
      return copy;
    }
  }
}

}  // namespace

const char* MonthAbbreviation(const ClockReading& clock) {
  return kMonths[clock.month >= 1 && clock.month <= 12 ? clock.month - 1 : 0];
}

FidoDate FormatFidoDate(const ClockReading& clock) {
  FidoDate date;
  char* out = date.text;
  out = PutTwoDigits(out, clock.day);
  *out++ = ' ';
  std::memcpy(out, MonthAbbreviation(clock), 3);
  out += 3;
  *out++ = ' ';
  out = PutTwoDigits(out, clock.year);
  *out++ = ' ';
  *out++ = ' ';
  out = PutTwoDigits(out, clock.hour);
  *out++ = ':';
  out = PutTwoDigits(out, clock.minute);
  *out++ = ':';
  out = PutTwoDigits(out, clock.second);
  *out = '\0';
  return date;
}

MessageHeader BuildMessageHeader(const NodeAddress& origin, const NodeAddress& destination,
                                 AttributeWord attributes, const ClockReading& clock) {
  using namespace message_offset;
  MessageHeader header;
  std::uint8_t* b = header.bytes.data();
  PutWord(b, MESSAGE_TYPE, 2);
  PutSignedWord(b, ORIGIN_NODE, origin.node);
  PutSignedWord(b, DESTINATION_NODE, destination.node);
  PutSignedWord(b, ORIGIN_NET, origin.net);
  PutSignedWord(b, DESTINATION_NET, destination.net);
  PutWord(b, ATTRIBUTES, attributes);
  // cost 0
  const FidoDate date = FormatFidoDate(clock);
  std::memcpy(b + DATE, date.text, sizeof date.text);
  return header;
}

MessageHeader BuildMessageHeader(const PostSettings& settings, const ClockReading& clock) {
  return BuildMessageHeader(settings.origin, settings.destination, settings.attributes, clock);
}

void FormatUtcOffset(int minutes, char (&text)[8]) {
  const int size = minutes < 0 ? -minutes : minutes;
  char* at = text;
  if (minutes < 0) *at++ = '-';
  for (const int pair : {(size / 60) % 100, size % 60}) {
    *at++ = static_cast<char>('0' + pair / 10);
    *at++ = static_cast<char>('0' + pair % 10);
  }
  *at = '\0';
}

std::size_t FieldLength(const char* text, std::size_t limit, bool singleByte) {
  const std::size_t length = std::strlen(text);
  if (length <= limit || singleByte) return length <= limit ? length : limit;
  return Utf8CutBefore(reinterpret_cast<const unsigned char*>(text), length, limit);
}

std::vector<FieldInPacket> PacketFields(const MessageContent& content) {
  const struct {
    const char* field;
    const char* text;
    std::size_t limit;
  } fields[] = {{"to name", content.toName, NAME_FIELD_LIMIT},
                {"from name", content.fromName, NAME_FIELD_LIMIT},
                {"subject", content.subject, SUBJECT_FIELD_LIMIT}};
  std::vector<FieldInPacket> held;
  for (const auto& f : fields) {
    FieldInPacket field;
    field.field = f.field;
    field.text = f.text != nullptr ? f.text : "";
    field.limit = f.limit;
    std::string converted;
    field.stored = InPacketCharset(content, field.text, converted, &field.refused);
    field.kept = FieldLength(field.stored.c_str(), f.limit, content.singleByteCharset);
    held.push_back(std::move(field));
  }
  return held;
}

std::vector<std::string> FieldCutWarnings(const std::vector<FieldInPacket>& fields) {
  std::vector<std::string> warnings;
  for (const FieldInPacket& f : fields) {
    if (f.kept == f.stored.size()) continue;
    warnings.push_back(std::string("the ") + f.field + " " + QuotedVisible(f.text) + " is " +
                       CountOf(f.stored.size(), "byte") + " in the packet: cut to its first " +
                       CountOf(f.kept, "byte") + " (its field holds " + std::to_string(f.limit) +
                       ")");
  }
  return warnings;
}

BodyCopy CopyBody(TextStream& body, OutputFile& out, TextConverter* converter) {
  if (converter != nullptr) return CopyConvertedBody(body, out, *converter);
  ControlLineGuard guard;
  // The bytes the guard could not judge yet, put back before the next block.
  char waiting[16];
  std::size_t waited = 0;
  bool eightBit = false;
  for (;;) {
    std::size_t room = 0;
    char* space = OutputReserve(out, OUTPUT_BUFFER_SIZE / 2, &room);
    if (space == nullptr) return BodyCopy{BodyOutcome::OutputFailed, guard.shown, guard.tossers};
    std::memcpy(space, waiting, waited);
    // Room is left for the blanks the guard adds.
    const std::size_t readable = room - GuardGrowth(room) - waited;
    std::size_t produced = 0;
    const TextStatus status = ReadTextInto(body, BODY_REWRITE, space + waited, readable, &produced);
    const bool last = status != TextStatus::Ok;
    // Without a conversion nothing else looks at the bytes: once one is
    // 8-bit, the rest need no look.
    if (!eightBit) eightBit = CountAsciiRun(space + waited, produced) < produced;
    const GuardedText guarded = GuardControlLines(guard, space, waited + produced, last);
    waited = guarded.waiting;
    std::memcpy(waiting, space + guarded.size - waited, waited);
    OutputCommit(out, guarded.size - waited);
    if (last) {
      BodyCopy copied{Outcome(status), guard.shown, guard.tossers};
      copied.eightBit = eightBit;
      return copied;
    }
  }
}

BodyCopy WritePackedMessage(OutputFile& out, const MessageHeader& header,
                            const MessageContent& content, TextStream& body) {
  OutputPut(out, header.bytes.data(), header.bytes.size());
  PutField(out, content.toName, NAME_FIELD_LIMIT, content);
  PutField(out, content.fromName, NAME_FIELD_LIMIT, content);
  PutField(out, content.subject, SUBJECT_FIELD_LIMIT, content);

  const bool echomail = content.areaTag != nullptr;
  if (echomail) {
    PutFramed(out, "AREA:", content.areaTag, "\r");
  } else {
    PutNetmailAddressing(out, content.destination, content.origin);
    // How the netmail is to be sent (FSC-0053).
    if (content.flagsLine != nullptr) PutControlLine(out, {"FLAGS ", content.flagsLine});
  }
  PutKludges(out, content);

  const BodyCopy copied = CopyBody(body, out, content.converter);
  if (copied.outcome != BodyOutcome::Copied) return copied;

  // The tear line; an origin line belongs to echomail only.
  if (echomail) {
    std::string converted;
    PutFramed(out, "\r--- \r * Origin: ", InPacketCharset(content, content.originText, converted),
              "\r");
  } else {
    OutputPutText(out, "\r--- \r");
  }
  OutputPutByte(out, 0);
  return copied;
}
