// UTF-8 as RFC 3629 has it: one to four bytes a character, no overlong
// forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>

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
