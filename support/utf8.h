// UTF-8 as RFC 3629 has it: one to four bytes a character, no overlong
// forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline bool IsUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the valid sequence that starts text[0..available): 1 to 4,
// or 0 when none starts there. *cutShort tells whether the bytes are the
// beginning of a valid sequence that available cuts off.
std::size_t Utf8SequenceLength(const unsigned char* text, std::size_t available,
                               bool* cutShort = nullptr);

bool IsValidUtf8(const unsigned char* text, std::size_t length);

// Where text[0..length) may be cut at or before limit without splitting a
// valid sequence; a byte that starts none counts as a character of its own.
std::size_t Utf8CutBefore(const unsigned char* text, std::size_t length, std::size_t limit);

// The code point of a valid sequence of length bytes.
inline std::uint32_t DecodeUtf8(const unsigned char* sequence, std::size_t length) {
  if (length == 1) return sequence[0];
  std::uint32_t code = sequence[0] & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i)
    code = (code << 6) | (sequence[i] & 0x3Fu);
  return code;
}

// Appends a code point (at most U+10FFFF, no surrogate) in UTF-8.
void AppendUtf8(std::string& out, std::uint32_t code);
