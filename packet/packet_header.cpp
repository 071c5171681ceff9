#include "packet/packet_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "packet/little_endian.h"

PacketHeader BuildPacketHeader(const PostSettings& settings, const ClockReading& clock) {
  const NodeAddress& from = settings.origin;
  const NodeAddress& to = settings.destination;
  PacketHeader header;
  std::uint8_t* b = header.bytes.data();

  PutSignedWord(b, 0, from.node);
  PutSignedWord(b, 2, to.node);
  PutWord(b, 4, static_cast<std::uint16_t>(clock.year));
  PutWord(b, 6, static_cast<std::uint16_t>(clock.month - 1));
  PutWord(b, 8, static_cast<std::uint16_t>(clock.day));
  PutWord(b, 10, static_cast<std::uint16_t>(clock.hour));
  PutWord(b, 12, static_cast<std::uint16_t>(clock.minute));
  PutWord(b, 14, static_cast<std::uint16_t>(clock.second));
  // 16: baud 0
  PutWord(b, 18, 2);  // packet type
  PutSignedWord(b, 20, from.net);
  PutSignedWord(b, 22, to.net);
  // 24: product code low, 25: revision major: 0
  // 26..33: the packet password, zero-padded; all zero without one.
  if (const char* password = SlotText(settings.password)) {
    std::memcpy(b + 26, password, std::min(std::strlen(password), PACKET_PASSWORD_LIMIT));
  }
  PutSignedWord(b, 34, from.zone);
  PutSignedWord(b, 36, to.zone);
  // 38: auxiliary net 0
  PutWord(b, 40, 0x0100);  // capability word, byte-swapped validation copy
  // 42: product code high, 43: revision minor
  PutWord(b, 44, 0x0001);  // capability word: Type 2+
  PutSignedWord(b, 46, from.zone);
  PutSignedWord(b, 48, to.zone);
  PutSignedWord(b, 50, from.point);
  PutSignedWord(b, 52, to.point);
  std::memcpy(b + 54, "YAB!", 4);  // product data, no terminating zero
  return header;
}

HeapText BuildPacketName(const char* directory, std::uint32_t calendarTime) {
  const std::size_t length = std::strlen(directory) + 8 + 4;
  HeapText name = StrReserve(length);
  if (name) {
    std::snprintf(name.get(), length + 1, "%s%08lX.PKT", directory,
                  static_cast<unsigned long>(calendarTime));
  }
  return name;
}

void WritePacketHeader(OutputFile& out, const PacketHeader& header) {
  OutputPut(out, header.bytes.data(), header.bytes.size());
}

void WritePacketEnd(OutputFile& out) {
  const std::uint8_t end[2] = {0, 0};
  OutputPut(out, end, sizeof end);
}
