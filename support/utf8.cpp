/*
 * Checks, cuts and writes UTF-8 one sequence at a time, with no state kept between calls. LeadOf
 * turns a first byte into a length and a range for the second byte, and Utf8SequenceLength tests
 * the bytes that follow against them. The validity check and the cut both step through text by
 * that result, while AppendUtf8 goes the other way, from code point to bytes.
 */
#include "support/utf8.h"

namespace {

// The sequence length a lead byte announces and the range its second byte
// must lie in (which rules out overlong forms, surrogates and values above
// U+10FFFF); 0 for a byte that cannot lead.
struct Lead {
  std::size_t length;
  unsigned char low, high;
};

Lead LeadOf(unsigned char byte) {
  if (byte < 0x80) return {1, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::size_t Utf8SequenceLength(const unsigned char* text, std::size_t available, bool* cutShort) {
  if (cutShort != nullptr) *cutShort = false;
  if (available == 0) return 0;
  const Lead lead = LeadOf(text[0]);
  if (lead.length <= 1) return lead.length;
  for (std::size_t i = 1; i < lead.length; ++i) {
    // Tested before text[i] is read, so nothing past available is touched. E2 82 alone is cut
    // short at i == 2, but E2 41 fails at i == 1 and is plainly invalid.
    if (i == available) {
      if (cutShort != nullptr) *cutShort = true;
      return 0;
    }
    const unsigned char byte = text[i];
    const bool fits = i == 1 ? byte >= lead.low && byte <= lead.high : IsUtf8Continuation(byte);
    if (!fits) return 0;
  }
  return lead.length;
}

bool IsValidUtf8(const unsigned char* text, std::size_t length) {
  std::size_t at = 0;
  while (at < length) {
    const std::size_t count = Utf8SequenceLength(text + at, length - at);
    if (count == 0) return false;
    at += count;
  }
  return true;
}

std::size_t Utf8CutBefore(const unsigned char* text, std::size_t length, std::size_t limit) {
  if (length <= limit) return length;
  std::size_t at = 0;
  for (;;) {
    std::size_t count = Utf8SequenceLength(text + at, length - at);
    // A stray byte still moves at forward, so the loop ends. C3 A9 C3 A9 with limit 3 returns 2,
    // as the second pair would end at 4.
    if (count == 0) count = 1;
    if (at + count > limit) return at;
    at += count;
  }
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
    return;
  }
  // U+20AC takes three bytes: E0 | 2, 80 | 02 and 80 | 2C make E2 82 AC.
  if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
  } else {
    if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}
