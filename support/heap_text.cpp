/*
 * Allocates each text one char longer than its count, for the closing zero, and hands it to the
 * caller to own.
 */
#include "support/heap_text.h"

#include <cstring>
#include <new>

HeapText StrDuplicate(const char* text) {
  if (text == nullptr) return nullptr;
  return StrFromBytes(text, std::strlen(text));
}

HeapText StrReserve(std::size_t count) {
  if (count == 0) return nullptr;
  HeapText text(new char[count + 1]);
  text[0] = '\0';
  return text;
}

HeapText StrFromBytes(const char* data, std::size_t length) {
  HeapText text(new char[length + 1]);
  // An empty run may come with null data, which memcpy forbids.
  if (length > 0) std::memcpy(text.get(), data, length);
  text[length] = '\0';
  return text;
}
