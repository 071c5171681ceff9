/*
 * Turns the command line's words and the settings into the header and content of one message, and
 * words the warnings about bytes that do not come through as given. OpenPostCharset has to run
 * before BuildMessageContent, which stores pointers into the PostCharset instead of copies, so its
 * line must not change afterwards. The warning functions read fields already laid out for the
 * packet and convert nothing themselves. Netmail and echomail take the same path and part only
 * where addressee, area tag, flags and attribute bits are chosen.
 */
#include "driver/message_content.h"

#include <cerrno>

#include "charset/charset_table.h"
#include "support/failure.h"
#include "support/format_text.h"
#include "support/visible_text.h"

std::string InputSetShown(const PostSettings& settings) {
  const char* input = SlotText(settings.inputCharset);
  return VisibleCopy(input != nullptr ? input : DEFAULT_INPUT_CHARSET) +
         (input != nullptr ? " (InputCharset)" : " (the default without InputCharset)");
}

std::vector<std::string> WordWarnings(const std::vector<FieldInPacket>& fields,
                                      const PostSettings& settings) {
  std::vector<std::string> warnings = FieldCutWarnings(fields);
  for (const FieldInPacket& field : fields) {
    if (field.refused == 0) continue;
    warnings.push_back("the " + std::string(field.field) + " " + QuotedVisible(field.text) +
                       " holds " + CountOf(field.refused, "byte") + " not valid in the input set " +
                       InputSetShown(settings) +
                       ": each became \"?\" (name the words' set with InputCharset)");
  }
  return warnings;
}

std::string EightBitWithoutCharsetWarning(const MessageContent& content,
                                          const std::vector<FieldInPacket>& fields,
                                          bool bodyEightBit) {
  // BuildMessageContent sets the converter together with the CHRS line, so a converter here means
  // the readers are told the set.
  if (content.converter != nullptr) return "";
  const auto eightBit = [](const char* text) {
    for (; text != nullptr && *text != '\0'; ++text) {
      // Where plain char is signed, a byte such as 0x8D is negative and would fail the comparison
      // without the cast.
      if (static_cast<unsigned char>(*text) >= 0x80) return true;
    }
    return false;
  };
  std::vector<std::string> places;
  for (const FieldInPacket& field : fields) {
    if (eightBit(field.text)) places.push_back(std::string("the ") + field.field);
  }
  if (bodyEightBit) places.push_back("the body");
  // A netmail has a null area tag here, and its origin text is not counted.
  if (content.areaTag != nullptr && eightBit(content.originText)) places.push_back("the Origin");
  if (places.empty()) return "";
  std::string where;
  // Two places read "the body and the Origin"; with three, a comma parts the first two and "and"
  // joins the last.
  for (std::size_t i = 0; i < places.size(); ++i) {
    where += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + places[i];
  }
  return "no Charset, and 8-bit bytes in " + where +
         ": the message goes out without a CHRS line, so readers cannot tell which character "
         "set they are in (name it with Charset)";
}

bool OpenPostCharset(const PostSettings& settings, PostCharset& charset) {
  if (settings.charset == nullptr) return true;
  charset.line = ChrsLineText(*settings.charset);
  const char* input = SlotText(settings.inputCharset);
  int problem = charset.converter.Open(settings.charset->iconvName,
                                       input != nullptr ? input : DEFAULT_INPUT_CHARSET);
  // With UTF-8 input the first converter already reads UTF-8, so the second stays closed, and
  // BuildMessageContent tells by IsOpen whether to offer it.
  if (problem == 0 && input != nullptr && !NamesUtf8(input)) {
    problem = charset.fromUtf8.Open(settings.charset->iconvName, DEFAULT_INPUT_CHARSET);
  }
  if (problem == 0) return true;
  // EINVAL is iconv's answer to a pair of sets it does not support, which the Charset failure
  // covers; other errors, such as lack of memory, get their own reason noted first.
  if (problem != EINVAL) NoteConversionError(settings.charset->iconvName, problem);
  return Fail(Failure::InvalidKeyLine, "Charset");
}

std::string NetmailFlagsLine(const NetmailFlags& flags) {
  std::string line;
  if (flags.direct) line += "DIR";
  if (flags.immediate) line += line.empty() ? "IMM" : " IMM";
  return line;
}

MessageHeader BuildPostMessageHeader(const PostRequest& request, const PostSettings& settings,
                                     const ClockReading& clock) {
  AttributeWord attributes = settings.attributes;
  // The bits are added to the configured attributes and clear none of them; an echomail keeps
  // those as they are.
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
