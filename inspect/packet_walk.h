// Finding the structure of a packet file from any program: the header, each
// packed message's fields and text, and the end. The walk reads the packet
// once, front to back, through a PacketSource, and hands each message's
// parts, its text in pieces, and each fault to a visitor as it meets them;
// it keeps none, so what it needs does not grow with the packet. Strict, it
// stops at the first fault, where the viewer reports it; lenient, it goes on
// past faults it can step over (a field longer than its FTS-0001 size, a
// date without its zero), so that a check can report them all; for a repair
// it also reads a zero byte inside a text as part of it (one that two bytes
// of text follow) and the messages an early end hides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/node_address.h"
#include "inspect/packet_source.h"
#include "packet/packet_format.h"

struct PacketSpan {
  std::size_t offset = 0;
  std::size_t length = 0;  // without the terminating zero
};

// The three zero-terminated fields after a message header.
enum MessageField { TO_NAME_FIELD, FROM_NAME_FIELD, SUBJECT_FIELD, MESSAGE_FIELD_COUNT };

// Each field's name and its size with its zero.
struct FieldRoom {
  const char* what;
  std::size_t room;
};
inline constexpr FieldRoom FIELD_ROOMS[MESSAGE_FIELD_COUNT] = {
    {"to name", NAME_FIELD_SIZE}, {"from name", NAME_FIELD_SIZE}, {"subject", SUBJECT_FIELD_SIZE}};

struct ParsedMessage {
  int number = 0;          // from 1
  std::size_t offset = 0;  // of its 34-byte header
  bool headerRead = false;
  unsigned char header[MESSAGE_HEADER_SIZE] = {};  // the type, the words and the date
  bool dateRead = false;
  PacketSpan date;     // within the header; a date without its zero is its 20 bytes
  int fieldsRead = 0;  // how many of the fields were read
  PacketSpan fields[MESSAGE_FIELD_COUNT];
  // Each field's bytes, as far as its FTS-0001 size (a longer one is cut).
  std::string fieldBytes[MESSAGE_FIELD_COUNT];
  bool textRead = false;
  PacketSpan text;  // in the packet: for a repair, with the zero bytes inside it
  // The word after the text's zero: the next message's type, or 0 at the
  // end; -1 when the packet ends first.
  int nextWord = -1;
};

enum class PacketFaultKind {
  TruncatedHeader,
  WrongPacketType,
  MissingEnd,
  WrongMessageType,
  TruncatedMessageHeader,
  DateTooLong,
  TruncatedField,
  FieldTooLong,
  UnterminatedText,
  BytesAfterEnd,
};

struct PacketFault {
  PacketFaultKind kind;
  std::size_t offset;
  int message = 0;         // the message it belongs to; 0 for none
  std::string reason;      // in the viewer's words
  std::size_t length = 0;  // FieldTooLong: the field's length; BytesAfterEnd: their count
  const char* field = "";  // FieldTooLong, TruncatedField: "to name", "from name", "subject"
  std::size_t room = 0;    // FieldTooLong: the field's size with its zero
  // WrongMessageType right where a message text's zero left off, at offset.
  bool afterText = false;
  std::size_t textZero = 0;  // the offset of that zero
  // BytesAfterEnd: the first word after the end, -1 when fewer than two bytes.
  int firstWord = -1;
  // The walk went on past it: read as a repair reads it.
  bool steppedOver = false;
};

struct PacketLayout {
  bool headerRead = false;
  bool faulted = false;       // a fault was met; the last one ended the walk unless ended
  bool ended = false;         // the terminating zero word was read
  std::size_t endOffset = 0;  // where it stands
};

// What the walk meets, in the order of the packet: the header; for each
// message its start (once its fields are read), its text in pieces, and the
// message as far as it was read; a fault where it is met (a message's before
// the message itself).
class PacketVisitor {
 public:
  virtual void Header(const unsigned char* /*header*/) {}
  virtual void MessageStart(const ParsedMessage&) {}
  virtual void Text(const ParsedMessage&, std::size_t /*offset*/, const unsigned char* /*bytes*/,
                    std::size_t /*length*/) {}
  virtual void Message(const ParsedMessage&) {}
  virtual void Fault(const PacketFault&) {}

 protected:
  ~PacketVisitor() = default;
};

enum class WalkMode {
  Strict,   // stop at the first fault
  Lenient,  // step over long fields and a date without its zero
  Repair,   // and over zero bytes inside a text and an early end before a message
};

PacketLayout WalkPacket(PacketSource& source, WalkMode mode, PacketVisitor& visitor);
PacketLayout WalkPacket(const unsigned char* data, std::size_t size, bool lenient,
                        PacketVisitor& visitor);

// The little-endian word at offset, which must lie inside the bytes.
inline unsigned PacketWord(const unsigned char* data, std::size_t offset) {
  return data[offset] | static_cast<unsigned>(data[offset + 1]) << 8;
}

// Whether the header's capability word (offset 44) and its byte-swapped
// validation copy (offset 40) agree (FSC-0039); if not, readers take the
// packet for plain Type 2.
inline bool CapabilityCopyAgrees(const unsigned char* header) {
  const unsigned validation = PacketWord(header, packet_offset::CAPABILITY_COPY);
  return ((validation >> 8) | ((validation & 0xFF) << 8)) ==
         PacketWord(header, packet_offset::CAPABILITY_WORD);
}

// Whether readers take the header as Type 2+, with zones and points of its
// own at 46 to 52: the copy agrees and the word says so.
inline bool IsTypeTwoPlus(const unsigned char* header) {
  return CapabilityCopyAgrees(header) &&
         (PacketWord(header, packet_offset::CAPABILITY_WORD) & 0x0001) != 0;
}

// The packet's origin and destination as readers take them: a Type 2+
// header's zones and points, a plain Type 2 one's zones at 34 and 36 and
// no points.
NodeAddress PacketOriginAddress(const unsigned char* header);
NodeAddress PacketDestinationAddress(const unsigned char* header);
