// Block-at-a-time edits of byte runs: the common case, a run without the
// byte looked for, costs one memchr and no copying.
#pragma once

#include <cstddef>

// Removes every byte equal to byte from data[0..size) in place; the new size.
std::size_t RemoveByte(char* data, std::size_t size, char byte);

// Replaces every from by to in data[0..size).
void ReplaceByte(char* data, std::size_t size, char from, char to);
