// Message attribute bits (FTS-0001) given as letters.
#pragma once

#include <cstdint>

using AttributeWord = std::uint16_t;

inline constexpr AttributeWord ATTR_PRIVATE = 0x0001;     // P
inline constexpr AttributeWord ATTR_IN_TRANSIT = 0x0020;  // T
inline constexpr AttributeWord ATTR_KILL_SENT = 0x0080;   // K
inline constexpr AttributeWord ATTR_LOCAL = 0x0100;       // L

// Adds the bits of the letters P, T, K and L (either case) in text to word;
// every other character is skipped. No bit is ever cleared.
void ParseAttributeLetters(AttributeWord& word, const char* text);
