#include "support/messages.h"

#include <cstdio>

void PrintLine(const char* text) {
  std::puts(text);
}

void PrintMessage(const char* format, const char* value) {
  std::printf(format, value != nullptr ? value : "");
}
