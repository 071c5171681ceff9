#pragma once

#include <cstddef>
#include <cstdint>

// Packet words are 16-bit little-endian whatever the host's byte order.
inline void PutWord(std::uint8_t* bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutSignedWord(std::uint8_t* bytes, std::size_t offset, std::int16_t value) {
  PutWord(bytes, offset, static_cast<std::uint16_t>(value));
}
