// String slots: a place that holds nothing or one owned heap text. Every text
// the tool builds or changes (the configuration path, a configuration line,
// the packet directory, the origin text) lives in one.
#pragma once

#include <cstddef>
#include <memory>

#include "support/heap_text.h"
#include "support/path.h"

struct StringSlot {
  HeapText text;  // null: the slot holds nothing
};

// The slot's text, or null when it holds nothing.
inline const char* SlotText(const StringSlot& slot) {
  return slot.text.get();
}

// Gives slot a copy of text.
StringSlot& SlotInit(StringSlot& slot, const char* text);
// A new heap slot holding a copy of text.
std::unique_ptr<StringSlot> SlotInit(const char* text);

StringSlot& SlotAssign(StringSlot& slot, const char* text);
// Appends text (a slot that holds nothing gets a copy of it).
StringSlot& SlotAppend(StringSlot& slot, const char* text);
void SlotRelease(StringSlot& slot);

// Blanks, tabs, carriage returns and line feeds off either end, in place.
StringSlot& SlotTrimLeft(StringSlot& slot);
StringSlot& SlotTrimRight(StringSlot& slot);
// Removes the first count characters; 0 or less changes nothing.
StringSlot& SlotDropFront(StringSlot& slot, long count);

// Puts extension in place of the path's own; null changes nothing, an empty
// text leaves the path ending in a lone ".".
void SlotForceExtension(StringSlot& slot, const char* extension, PathStyle style);

// The portability boundary. The operations below, and StrReserve, complete
// the slot set the tool's text handling was written against; the Linux
// tool calls none of them, but a port to a system of drive letters and
// fixed extensions (PathStyle::Dos, tested in string_slot_test.cpp) takes
// them as they are. They stay here together, tested, and nowhere else.

// As SlotForceExtension, but only for a path without an extension.
void SlotDefaultExtension(StringSlot& slot, const char* extension, PathStyle style);
// Keeps the drive and the directory of the path.
StringSlot& SlotDirectoryPart(StringSlot& slot, PathStyle style);
// Keeps the name and the extension of the path; returns the text.
const char* SlotFileNamePart(StringSlot& slot, PathStyle style);
