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
#include <optional>
#include <string>
#include <vector>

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
  // For a repair: where the subject should begin its text does (^A or
  // AREA:, no zero for the subject's room), the zero before it lost: the
  // subject is read as empty and the text from its offset.
  bool subjectLost = false;
  // For a repair: the stray bytes a byte or two inserted into its type
  // put before its header, dropped.
  std::size_t strayBefore = 0;
  bool textRead = false;
  PacketSpan text;  // in the packet: for a repair, with the zero bytes inside it
  // The word after the text's zero: the next message's type, or 0 at the
  // end; -1 when the packet ends first.
  int nextWord = -1;
};

// The three headers a packet may open with, told apart as the tossers
// tell them: Type 2.2 (FSC-0045) by its sub-version 2 at offset 16, Type
// 2+ (FSC-0039, FSC-0048) by a capability word its copy agrees with, and
// plain Type 2 (FTS-0001) otherwise, whatever its fill holds.
enum class PacketHeaderType { TypeTwo, TypeTwoPlus, TypeTwoTwo };

// What a packet header says, read from the fields that hold each part in
// its type: the zones at 34 and 36 of a plain Type 2 or 2.2 header, at 46
// and 48 of a Type 2+ one (34 and 36 where those are 0); the points at 4
// and 6 of a 2.2 header, at 50 and 52 of a 2+ one, none in a plain one;
// and a point's fake net 0xFFFF (FSC-0048) replaced by the net it stands
// for, the auxiliary net at 38 for the origin.
struct PacketHeaderFacts {
  std::size_t offset = 0;  // where the header begins: 0, or where an appended packet does
  unsigned char bytes[PACKET_HEADER_SIZE] = {};
  PacketHeaderType type = PacketHeaderType::TypeTwo;
  NodeAddress origin;
  NodeAddress destination;
  bool originFakeNet = false;       // net 0xFFFF with a point, the net taken from 38
  bool destinationFakeNet = false;  // net 0xFFFF with a point: the net is not in the header
  std::string originDomain;         // Type 2.2: the eight bytes at 38, to their zero
  std::string destinationDomain;    // Type 2.2: at 46
};

// The facts of the 58 bytes of a header, which begins at offset.
PacketHeaderFacts ReadPacketHeader(const unsigned char* header, std::size_t offset = 0);

// "Type 2", "Type 2+", "Type 2.2".
const char* PacketHeaderTypeName(PacketHeaderType type);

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
  PacketFaultKind kind = PacketFaultKind::TruncatedHeader;
  std::size_t offset = 0;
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
  // BytesAfterEnd: a second packet's header follows the end (58 bytes, a
  // packet type of 2 at its offset 18), appended to the first; a repair
  // reads its messages on.
  std::optional<PacketHeaderFacts> appended;
  // A zero inside the text (WrongMessageType afterText) that shows the
  // fields shifted: the text's bytes before it are one to four pieces,
  // each ended by a zero, that are no text's beginning (no AREA line, no ^A
  // line, no line end in them) and fit a subject, and the bytes after it
  // begin as a text does (AREA: or ^A). One piece: a stray zero inside a
  // field; more: fields (a date, too) written again before the text.
  // shiftedLength is how many bytes stand before it, the zeros counted;
  // shiftedPieces are the pieces.
  bool shiftsFields = false;
  // WrongMessageType afterText: what follows the zero up to the next one is
  // a line end and SEEN-BY and ^APATH lines only, which a tosser writes
  // anew, so the text before the zero is all of it a reader misses.
  bool routingAfterZero = false;
  // The same after the rest of the line the zero stands in.
  bool routingAfterLine = false;
  std::size_t shiftedLength = 0;
  std::vector<std::string> shiftedPieces;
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
  // and over a packet type other than 2 (the messages tell whether it is
  // a packet), a message type other than 2 whose header's date is text,
  // zero bytes inside a text, an early end before a message, and
  // an end after which a second packet's header follows (its messages are
  // read on, numbered on from the first packet's)
  Repair,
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
// no points. (ReadPacketHeader tells the Type 2.2 header and the fake net
// too.)
NodeAddress PacketOriginAddress(const unsigned char* header);
NodeAddress PacketDestinationAddress(const unsigned char* header);
