// The packed message (FTS-0001) inside the packet: a fixed header, the to,
// from and subject fields, and the message text. An echomail's text has its
// AREA, MSGID and PID lines, the body, the tear line and the origin line; a
// netmail's has INTL (and FMPT, TOPT for points) before MSGID and PID, and
// no origin line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "charset/converter.h"
#include "config/settings.h"
#include "packet/packet_format.h"
#include "support/output_file.h"
#include "support/platform.h"
#include "support/text_input.h"

// How the body becomes message text: a line feed ends a message line as a
// carriage return; a zero byte, which would end the whole text early for
// every reader of the packet, is dropped; a carriage return not followed by
// a line feed ends a line too.
inline constexpr TextRewrite BODY_REWRITE{true, '\r', true};

struct MessageHeader {
  std::array<std::uint8_t, MESSAGE_HEADER_SIZE> bytes{};
};

// "DD Mon YY  HH:MM:SS": 19 characters and the zero.
struct FidoDate {
  char text[DATE_FIELD_SIZE];
};

FidoDate FormatFidoDate(const ClockReading& clock);

// The English abbreviation of the clock's month ("Jan" .. "Dec"); January's
// for a month out of range.
const char* MonthAbbreviation(const ClockReading& clock);

// What the message carries, whoever asks for it posted.
struct MessageContent {
  const char* toName = "";
  const char* fromName = "";
  const char* subject = "";
  const char* areaTag = nullptr;  // an echomail's area; null for a netmail
  NodeAddress origin;             // the sender: MSGID, and a netmail's INTL and FMPT
  NodeAddress destination;        // a netmail's addressee: INTL and TOPT
  const char* originText = "";    // an echomail's origin line
  const char* productText = "";   // the PID line
  std::uint32_t msgidSerial = 0;
  const char* charsetLine = nullptr;  // "CP866 2" for a CHRS line; null for none
  const char* flagsLine = nullptr;    // a netmail's "DIR IMM" for a FLAGS line; null for none
  bool withUtcOffset = false;         // a TZUTC line with utcOffsetMinutes
  int utcOffsetMinutes = 0;
  // Converts every text the message carries (names, subject, body, origin)
  // into the packet's character set; null: bytes as they are.
  TextConverter* converter = nullptr;
  // With an input set other than UTF-8: the conversion from UTF-8, for the
  // names, the subject and the origin that are valid UTF-8 (typed in a
  // UTF-8 terminal, written in a UTF-8 configuration); the others are read
  // in the input set, as the body is. Null: every text as the body.
  TextConverter* utf8Converter = nullptr;
  bool singleByteCharset = false;  // the packet's set has one byte a character
};

// The header from origin to destination (an echomail's is the packet's
// destination, a netmail's its addressee).
MessageHeader BuildMessageHeader(const NodeAddress& origin, const NodeAddress& destination,
                                 AttributeWord attributes, const ClockReading& clock);
MessageHeader BuildMessageHeader(const PostSettings& settings, const ClockReading& clock);

// How many bytes of text go into a field of at most limit bytes: all of a
// shorter text; otherwise limit, backed off so that no valid UTF-8 sequence
// is split (unless its set is known to have one byte a character).
std::size_t FieldLength(const char* text, std::size_t limit, bool singleByte = false);

// How copying the body ended.
enum class BodyOutcome {
  Copied,        // the body ended and all of it went into the packet
  InputFailed,   // reading standard input failed (the stream says why)
  OutputFailed,  // writing the packet failed (the output says why)
};

struct BodyCopy {
  BodyOutcome outcome = BodyOutcome::Copied;
  // Body lines whose ^A was shown as '@': they named a control line the
  // post writes itself (packet/control_line_guard.h).
  unsigned long long guardedLines = 0;
  // Body lines that began as a SEEN-BY or PATH line: written with a blank
  // before SEEN-BY, PATH's ^A as '@'.
  unsigned long long tosserLines = 0;
  // With a converter: body bytes the input set does not define (each became
  // "?"), and the line of the first, from 1.
  unsigned long long invalidBytes = 0;
  unsigned long long firstInvalidLine = 0;
  // Without a converter: the body holds a byte from 0x80 on.
  bool eightBit = false;
};

// A name or the subject as the packet holds it.
struct FieldInPacket {
  const char* field = "";  // "to name", "from name", "subject"
  const char* text = "";   // as given
  std::string stored;      // in the packet's character set, whole
  std::size_t kept = 0;    // how many bytes of stored its field holds
  std::size_t limit = 0;   // what its field holds
  // Bytes of text its input set does not define: each became "?".
  unsigned long long refused = 0;
};

// The to name, the from name and the subject, converted and cut as
// WritePackedMessage writes them.
std::vector<FieldInPacket> PacketFields(const MessageContent& content);

// The names and the subject (PacketFields') that their fields cut (the cut
// is counted in the packet's bytes, after any conversion), each as a warning.
std::vector<std::string> FieldCutWarnings(const std::vector<FieldInPacket>& fields);

// Copies the body as message text: each line end becomes a carriage return,
// zero bytes (which would end the text early for every reader) are dropped,
// a line that would pass for one of the post's own control lines or PATH has
// its ^A shown as '@', a SEEN-BY line gets a blank before it; then, with a converter, the text is
// converted.
BodyCopy CopyBody(TextStream& body, OutputFile& out, TextConverter* converter = nullptr);

// Writes the whole message. The result is CopyBody's.
BodyCopy WritePackedMessage(OutputFile& out, const MessageHeader& header,
                            const MessageContent& content, TextStream& body);

// "[-]hhmm", the form of a TZUTC line's offset: 0200, -0500, 0545.
void FormatUtcOffset(int minutes, char (&text)[8]);
