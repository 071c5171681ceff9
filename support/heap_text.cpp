#include "support/heap_text.h"

#include <cstring>
#include <new>

HeapText StrDuplicate(const char* text) {
  if (text == nullptr) return nullptr;
  return StrFromBytes(text, std::strlen(text));
}

HeapText StrReserve(std::size_t count) {
  if (count == 0) return nullptr;
  HeapText text(new (std::nothrow) char[count + 1]);
  if (text) text[0] = '\0';
  return text;
}

HeapText StrFromBytes(const char* data, std::size_t length) {
  HeapText text(new (std::nothrow) char[length + 1]);
  if (!text) return nullptr;
  if (length > 0) std::memcpy(text.get(), data, length);
  text[length] = '\0';
  return text;
}
