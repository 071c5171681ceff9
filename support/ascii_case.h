// Matching words without regard to case, the way FidoNet keywords are
// matched: only the letters a to z fold; no locale, no other characters.
#pragma once

#include <cstddef>

inline char FoldAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether a and b are the same word but for the case of a to z.
inline bool SameWordIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  return *a == *b;
}

// Whether text's first length bytes are prefix's but for case.
inline bool StartsWithIgnoringCase(const char* text, std::size_t length, const char* prefix,
                                   std::size_t prefixLength) {
  if (length < prefixLength) return false;
  for (std::size_t i = 0; i < prefixLength; ++i) {
    if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
  }
  return true;
}
