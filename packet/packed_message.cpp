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
// message has a converter, else text itself.
const char* InPacketCharset(const MessageContent& content, const char* text, std::string& storage) {
  if (text == nullptr) text = "";
  if (content.converter == nullptr) return text;
  TextConverter* converter = content.converter;
  if (content.utf8Converter != nullptr &&
      IsValidUtf8(reinterpret_cast<const unsigned char*>(text), std::strlen(text))) {
    converter = content.utf8Converter;
  }
  storage = converter->ConvertText(text);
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
        ReadTextInto(body, BODY_REWRITE, stage + kept, kStageSize - kept, &produced);
    const std::size_t filled = kept + produced;
    const bool last = status != TextStatus::Ok;
    const std::size_t waiting = GuardControlLines(guard, stage + judged, filled - judged, last);
    const std::size_t ready = filled - waiting;
    const bool clean = refused.count == 0;
    const std::size_t used = converter.ConvertInto(stage, ready, out, last);
    if (clean) {
      const std::size_t upTo = refused.count == 0 ? used : refused.firstAt - converted;
      lines += CountByte(stage, upTo, '\r');
      if (refused.count != 0) copy.firstInvalidLine = lines + 1;
    }
    converted += used;
    copy.guardedLines = guard.shown;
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

std::vector<std::string> FieldCutWarnings(const MessageContent& content) {
  const struct {
    const char* field;
    const char* text;
    std::size_t limit;
  } fields[] = {{"to name", content.toName, NAME_FIELD_LIMIT},
                {"from name", content.fromName, NAME_FIELD_LIMIT},
                {"subject", content.subject, SUBJECT_FIELD_LIMIT}};
  std::vector<std::string> warnings;
  for (const auto& f : fields) {
    std::string converted;
    const char* text = InPacketCharset(content, f.text, converted);
    const std::size_t length = std::strlen(text);
    const std::size_t kept = FieldLength(text, f.limit, content.singleByteCharset);
    if (kept == length) continue;
    warnings.push_back(
        std::string("the ") + f.field + " " + QuotedVisible(f.text != nullptr ? f.text : "") +
        " is " + CountOf(length, "byte") + " in the packet: cut to its first " +
        CountOf(kept, "byte") + " (its field holds " + std::to_string(f.limit) + ")");
  }
  return warnings;
}

BodyCopy CopyBody(TextStream& body, OutputFile& out, TextConverter* converter) {
  if (converter != nullptr) return CopyConvertedBody(body, out, *converter);
  ControlLineGuard guard;
  // The bytes the guard could not judge yet, put back before the next block.
  char waiting[16];
  std::size_t waited = 0;
  for (;;) {
    std::size_t room = 0;
    char* space = OutputReserve(out, OUTPUT_BUFFER_SIZE / 2, &room);
    if (space == nullptr) return BodyCopy{BodyOutcome::OutputFailed, guard.shown};
    std::memcpy(space, waiting, waited);
    std::size_t produced = 0;
    const TextStatus status =
        ReadTextInto(body, BODY_REWRITE, space + waited, room - waited, &produced);
    const std::size_t filled = waited + produced;
    const bool last = status != TextStatus::Ok;
    waited = GuardControlLines(guard, space, filled, last);
    std::memcpy(waiting, space + filled - waited, waited);
    OutputCommit(out, filled - waited);
    if (last) return BodyCopy{Outcome(status), guard.shown};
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
