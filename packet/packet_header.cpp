/*
 * Builds a Type 2+ packet header in memory, forms the packet's file name, and writes the header
 * and the closing zero word. Building touches no file. The write functions only append, so the
 * caller must write the header first, then the message, then the end.
 */
#include "packet/packet_header.h"

#include <algorithm>
#include <cstring>

#include "packet/little_endian.h"
#include "support/format_text.h"

PacketHeader BuildPacketHeader(const PostSettings& settings, const ClockReading& clock) {
  const NodeAddress& from = settings.origin;
  const NodeAddress& to = settings.destination;
  using namespace packet_offset;
  // The bytes start at zero, so fields without a store below, and the password's padding, stay
  // zero.
  PacketHeader header;
  std::uint8_t* b = header.bytes.data();

  PutSignedWord(b, ORIGIN_NODE, from.node);
  PutSignedWord(b, DESTINATION_NODE, to.node);
  PutWord(b, YEAR, static_cast<std::uint16_t>(clock.year));
  // The clock counts months from 1, the header from 0: December, 12, is stored as 11.
  PutWord(b, MONTH, static_cast<std::uint16_t>(clock.month - 1));
  PutWord(b, DAY, static_cast<std::uint16_t>(clock.day));
  PutWord(b, HOUR, static_cast<std::uint16_t>(clock.hour));
  PutWord(b, MINUTE, static_cast<std::uint16_t>(clock.minute));
  PutWord(b, SECOND, static_cast<std::uint16_t>(clock.second));
  // baud 0
  PutWord(b, PACKET_TYPE, 2);
  PutSignedWord(b, ORIGIN_NET, from.net);
  PutSignedWord(b, DESTINATION_NET, to.net);
  // product code and revision: 0
  // the packet password, zero-padded; all zero without one.
  if (const char* password = SlotText(settings.password)) {
    std::memcpy(b + PASSWORD, password, std::min(std::strlen(password), PACKET_PASSWORD_LIMIT));
  }
  PutSignedWord(b, ORIGIN_ZONE, from.zone);
  PutSignedWord(b, DESTINATION_ZONE, to.zone);
  // auxiliary net 0
  PutWord(b, CAPABILITY_COPY, 0x0100);
  // The validation copy above is this word byte-swapped, 0x0001 against 0x0100; change both
  // together.
  PutWord(b, CAPABILITY_WORD, 0x0001);  // Type 2+
  PutSignedWord(b, ORIGIN_ZONE_2PLUS, from.zone);
  PutSignedWord(b, DESTINATION_ZONE_2PLUS, to.zone);
  PutSignedWord(b, ORIGIN_POINT, from.point);
  PutSignedWord(b, DESTINATION_POINT, to.point);
  std::memcpy(b + PRODUCT_DATA, "YAB!", 4);  // no terminating zero
  return header;
}

HeapText BuildPacketName(const char* directory, std::uint32_t calendarTime) {
  const std::size_t length = std::strlen(directory);
  // No separator is added, so directory must end in its own: "in/" and 0x2F3A1B4C give
  // "in/2F3A1B4C.PKT".
  HeapText name = StrReserve(length + 12);
  std::memcpy(name.get(), directory, length);
  char* end = PutHex(name.get() + length, calendarTime, 8, true);
  std::memcpy(end, ".PKT", 5);
  return name;
}

void WritePacketHeader(OutputFile& out, const PacketHeader& header) {
  OutputPut(out, header.bytes.data(), header.bytes.size());
}

void WritePacketEnd(OutputFile& out) {
  const std::uint8_t end[2] = {0, 0};
  OutputPut(out, end, sizeof end);
}
