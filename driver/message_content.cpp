/*
 * Turns the settings and the command line's words into the header, texts and converters of one
 * message. OpenPostCharset has to succeed first, since BuildMessageContent hands out pointers to
 * the line and converters it filled in. Header and content are given the same clock reading, so
 * that the date and the UTC offset agree.
 */
#include "driver/message_content.h"

#include <cerrno>

#include "charset/charset_table.h"
#include "support/failure.h"

bool OpenPostCharset(const PostSettings& settings, PostCharset& charset) {
  // Without a Charset both converters stay closed, and BuildMessageContent leaves the content's
  // charset fields at their defaults.
  if (settings.charset == nullptr) return true;
  charset.line = ChrsLineText(*settings.charset);
  const char* input = SlotText(settings.inputCharset);
  int problem = charset.converter.Open(settings.charset->iconvName,
                                       input != nullptr ? input : DEFAULT_INPUT_CHARSET);
  // A second converter is needed only when InputCharset names a set other than UTF-8; otherwise
  // the first one already reads UTF-8.
  if (problem == 0 && input != nullptr && !NamesUtf8(input)) {
    problem = charset.fromUtf8.Open(settings.charset->iconvName, DEFAULT_INPUT_CHARSET);
  }
  if (problem == 0) return true;
  // EINVAL is iconv's answer for a pair of sets it cannot convert between, which the Charset
  // failure below covers; any other error has its reason noted first.
  if (problem != EINVAL) NoteConversionError(settings.charset->iconvName, problem);
  return Fail(Failure::InvalidKeyLine, "Charset");
}

std::string NetmailFlagsLine(const NetmailFlags& flags) {
  std::string line;
  if (flags.direct) line += "DIR";
  // --immediate alone gives "IMM"; after --direct a blank goes between, giving "DIR IMM".
  if (flags.immediate) line += line.empty() ? "IMM" : " IMM";
  return line;
}

MessageHeader BuildPostMessageHeader(const PostRequest& request, const PostSettings& settings,
                                     const ClockReading& clock) {
  // LoadPostSettings has already put any command-line letters into this word; the netmail options
  // only add bits to it.
  AttributeWord attributes = settings.attributes;
  if (request.netmail && request.netmailFlags.crash) attributes |= ATTR_CRASH;
  if (request.netmail && request.netmailFlags.hold) attributes |= ATTR_HOLD;
  if (request.netmail && request.attach) attributes |= ATTR_FILE_ATTACHED;
  return BuildMessageHeader(settings.origin,
                            request.netmail ? request.netmailTo : settings.destination, attributes,
                            clock);
}

MessageContent BuildMessageContent(const PostRequest& request, const PostSettings& settings,
                                   const ClockReading& clock, PostCharset& charset,
                                   const std::string& flagsLine, std::uint32_t serial) {
  MessageContent content;
  content.toName = request.toName;
  content.fromName = request.fromName;
  content.subject = request.subject;
  content.areaTag = request.netmail ? nullptr : request.areaTag;
  content.origin = settings.origin;
  content.destination = request.netmail ? request.netmailTo : settings.destination;
  content.originText = SlotText(settings.originText);
  content.productText = BANNER_TEXT;
  content.msgidSerial = serial;
  // Points into the caller's string, which therefore has to outlive the content unchanged, as
  // charset does.
  if (request.netmail && !flagsLine.empty()) content.flagsLine = flagsLine.c_str();
  if (settings.charset != nullptr) {
    content.charsetLine = charset.line.c_str();
    content.converter = &charset.converter;
    if (charset.fromUtf8.IsOpen()) content.utf8Converter = &charset.fromUtf8;
    content.singleByteCharset = settings.charset->singleByte;
  }
  // The offset of the same clock reading as the message's date.
  content.withUtcOffset = settings.utcOffsetLine;
  content.utcOffsetMinutes = clock.utcOffsetMinutes;
  return content;
}
