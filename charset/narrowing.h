// UTF-8 narrowed into a set of one byte a character, 32 bytes at a time:
// the fast route's vector loop, for blocks of ASCII and two-byte characters
// whose bytes are already known.
#pragma once

#include <cstddef>

// What each two-byte character (leads 0xC2..0xDF) becomes, by its lead's
// low five bits and its continuation byte's low six; 0 for one not known
// yet, or that does not become one byte other than 0.
struct NarrowTables {
  alignas(64) unsigned char bytes[32][64] = {};
};

struct NarrowResult {
  std::size_t at;  // where the narrowing stopped: a character's start
  char* out;       // how far it wrote
};

// Narrows in[at..size) into out for as long as each block holds only ASCII
// and two-byte characters whose bytes the tables know, and out has at least
// NARROW_ROOM bytes of room before limit. Stops (at a character's start) at
// anything else and at the last 32 bytes, which the caller takes; makes no
// progress at all where the processor or the build has no vector code for
// it, or the narrowing is turned off.
inline constexpr std::size_t NARROW_ROOM = 40;
NarrowResult NarrowUtf8Run(const unsigned char* in, std::size_t size, std::size_t at, char* out,
                           const char* limit, const NarrowTables& tables);

// Whether the vector narrowing runs where the machine has it (the default);
// the tests and the body fuzzer turn it off to check the simple loop alone.
void EnableNarrowing(bool enabled);
bool HasNarrowing();
