/*
 * Edits the text a slot owns in one of two ways. Trimming and dropping characters shift or cut the
 * existing buffer, which never grows, while assigning, appending and path edits build a new buffer
 * and hand it to Replace, which frees the old one. Path edits split the text, change some parts
 * and join them again. A pointer taken from SlotText therefore dangles after an operation that
 * replaces the buffer.
 */
#include "support/string_slot.h"

#include <cstring>
#include <new>
#include <string_view>

namespace {

bool IsTrimmed(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The new text arrives complete before the old one is freed, so callers may build it from the
// slot's current text.
void Replace(StringSlot& slot, HeapText text) {
  slot.text = std::move(text);
}

// Rebuilds the path in slot from parts.
void Rejoin(StringSlot& slot, const PathParts& parts, PathStyle style) {
  Replace(slot, JoinPath(parts, style));
}

void SetExtension(StringSlot& slot, const char* extension, PathStyle style, bool onlyIfMissing) {
  if (extension == nullptr || slot.text == nullptr) return;
  PathParts parts = SplitPath(SlotText(slot), style);
  if (onlyIfMissing && !parts.extension.empty()) return;
  // An extension is handed on as given, with no dot added here.
  parts.extension = *extension == '\0' ? std::string_view(".") : std::string_view(extension);
  Rejoin(slot, parts, style);
}

}  // namespace

StringSlot& SlotInit(StringSlot& slot, const char* text) {
  Replace(slot, StrDuplicate(text));
  return slot;
}

std::unique_ptr<StringSlot> SlotInit(const char* text) {
  std::unique_ptr<StringSlot> slot(new StringSlot);
  SlotInit(*slot, text);
  return slot;
}

StringSlot& SlotAssign(StringSlot& slot, const char* text) {
  // Copy first: text may be the slot's own.
  HeapText copy = StrDuplicate(text);
  Replace(slot, std::move(copy));
  return slot;
}

StringSlot& SlotAppend(StringSlot& slot, const char* text) {
  if (slot.text == nullptr) return SlotAssign(slot, text);
  if (text == nullptr) return slot;
  const std::size_t head = std::strlen(SlotText(slot));
  const std::size_t tail = std::strlen(text);
  HeapText joined(new char[head + tail + 1]);
  std::memcpy(joined.get(), SlotText(slot), head);
  // The extra byte copies the terminator: "ab" plus "cd" fills 5 bytes. The old buffer is still
  // alive here, so text may be the slot's own.
  std::memcpy(joined.get() + head, text, tail + 1);
  Replace(slot, std::move(joined));
  return slot;
}

void SlotRelease(StringSlot& slot) {
  slot.text.reset();
}

StringSlot& SlotTrimLeft(StringSlot& slot) {
  char* text = slot.text.get();
  if (text == nullptr) return slot;
  std::size_t skip = 0;
  while (text[skip] != '\0' && IsTrimmed(text[skip]))
    ++skip;
  // The ranges overlap, hence memmove; "  ab" moves 3 bytes, terminator included.
  if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return slot;
}

StringSlot& SlotTrimRight(StringSlot& slot) {
  char* text = slot.text.get();
  if (text == nullptr) return slot;
  std::size_t length = std::strlen(text);
  // Testing length first keeps an empty or all-blank text from being read before its start.
  while (length > 0 && IsTrimmed(text[length - 1]))
    --length;
  text[length] = '\0';
  return slot;
}

StringSlot& SlotDropFront(StringSlot& slot, long count) {
  char* text = slot.text.get();
  if (text == nullptr || count <= 0) return slot;
  const std::size_t length = std::strlen(text);
  const std::size_t wanted = static_cast<std::size_t>(count);
  // Clamped to the length: dropping 5 from "abc" moves just the terminator, leaving an empty text.
  const std::size_t drop = wanted < length ? wanted : length;
  std::memmove(text, text + drop, length - drop + 1);
  return slot;
}

void SlotForceExtension(StringSlot& slot, const char* extension, PathStyle style) {
  SetExtension(slot, extension, style, false);
}

void SlotDefaultExtension(StringSlot& slot, const char* extension, PathStyle style) {
  SetExtension(slot, extension, style, true);
}

StringSlot& SlotDirectoryPart(StringSlot& slot, PathStyle style) {
  if (slot.text == nullptr) return slot;
  PathParts parts = SplitPath(SlotText(slot), style);
  parts.name = {};
  parts.extension = {};
  Rejoin(slot, parts, style);
  return slot;
}

// The returned pointer still belongs to the slot and lasts until its text is replaced or released.
const char* SlotFileNamePart(StringSlot& slot, PathStyle style) {
  if (slot.text == nullptr) return nullptr;
  PathParts parts = SplitPath(SlotText(slot), style);
  parts.drive = {};
  parts.directory = {};
  Rejoin(slot, parts, style);
  return SlotText(slot);
}
