/*
 * Builds text from printf-style formats and from plain numbers. The formatters try a stack buffer
 * first and format again into heap room only when the length returned shows that the result did
 * not fit. The number writers fill the caller's memory and return the new end, so calls can be
 * chained.
 */
#include "support/format_text.h"

#include <cstdio>

std::string FormatTextList(const char* format, std::va_list values) {
  char small[256];
  std::va_list again;
  // The first pass uses up values, so a second one needs this copy.
  va_copy(again, values);
  const int length = std::vsnprintf(small, sizeof small, format, values);
  std::string text;
  if (length < 0) {
    va_end(again);
    return text;
  }
  // The length leaves out the closing zero: 255 characters fit, 256 take the second pass.
  if (static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

HeapText FormatHeapText(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  // Names and paths fit a small buffer nearly always: one allocation then.
  char small[512];
  std::va_list again;
  va_copy(again, values);
  const int length = std::vsnprintf(small, sizeof small, format, values);
  HeapText text;
  // After a formatting error neither branch runs and the result stays null.
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    text = StrFromBytes(small, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    text = StrReserve(static_cast<std::size_t>(length));
    std::vsnprintf(text.get(), static_cast<std::size_t>(length) + 1, format, again);
  }
  va_end(again);
  va_end(values);
  return text;
}

std::string FormatText(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  std::string text = FormatTextList(format, values);
  va_end(values);
  return text;
}

char* PutDecimal(char* out, long long value) {
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  if (value < 0) {
    *out++ = '-';
    // Negated as unsigned, because the lowest long long has no positive counterpart.
    magnitude = 0 - magnitude;
  }
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0)
    *out++ = digits[--count];
  return out;
}

char* PutHex(char* out, unsigned long long value, int width, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  int count = 1;
  // Stopping at 16 digits keeps the shift below 64 bits.
  while (count < 16 && (value >> (4 * count)) != 0)
    ++count;
  // 0x1A with width 4 needs two digits, is raised to four and gives "001a".
  if (count < width) count = width;
  for (int at = count - 1; at >= 0; --at)
    *out++ = at >= 16 ? '0' : digits[(value >> (4 * at)) & 0xF];
  return out;
}

std::string CountOf(unsigned long long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}
