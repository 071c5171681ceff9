// Owned, zero-terminated heap texts: the storage behind every string slot.
// Like every allocation of the tool's, making one throws std::bad_alloc when
// memory runs out (driver/run_stage.h).
#pragma once

#include <cstddef>
#include <memory>

using HeapText = std::unique_ptr<char[]>;

// A new heap copy of text; nothing when there is no text.
HeapText StrDuplicate(const char* text);

// A new empty heap text with room for count characters (and the zero);
// nothing when count is 0.
HeapText StrReserve(std::size_t count);

// A new heap text of the first length bytes at data.
HeapText StrFromBytes(const char* data, std::size_t length);
