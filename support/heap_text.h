// Owned, zero-terminated heap texts: the storage behind every string slot.
#pragma once

#include <cstddef>
#include <memory>

using HeapText = std::unique_ptr<char[]>;

// A new heap copy of text; nothing when there is no text or no memory.
HeapText StrDuplicate(const char* text);

// A new empty heap text with room for count characters (and the zero);
// nothing when count is 0 or there is no memory.
HeapText StrReserve(std::size_t count);

// A new heap text of the first length bytes at data; nothing when there is no memory.
HeapText StrFromBytes(const char* data, std::size_t length);
