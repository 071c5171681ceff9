// printf-style formatting into a text, checked by the compiler like printf.
#pragma once

#include <cstdarg>
#include <string>

#include "support/heap_text.h"

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextList(const char* format, std::va_list values)
    __attribute__((format(printf, 1, 0)));

// The same as a heap text, for the names and paths the tool builds.
HeapText FormatHeapText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Numbers written without printf, for the names and lines every post
// builds: the digits at out, no terminating zero, and where they end.
// Decimal, a minus sign for a negative value; hex with at least width
// digits, zeros in front, in upper or lower case.
char* PutDecimal(char* out, long long value);
char* PutHex(char* out, unsigned long long value, int width, bool upperCase);

// A count and its noun, singular for one: "1 byte", "60 bytes".
[[gnu::cold]] std::string CountOf(unsigned long long count, const char* noun);
