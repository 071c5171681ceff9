// Message attribute bits (FTS-0001) given as letters.
#pragma once

#include <cstdint>
#include <string>

using AttributeWord = std::uint16_t;

inline constexpr AttributeWord ATTR_PRIVATE = 0x0001;     // P
inline constexpr AttributeWord ATTR_IN_TRANSIT = 0x0020;  // T
inline constexpr AttributeWord ATTR_KILL_SENT = 0x0080;   // K
inline constexpr AttributeWord ATTR_LOCAL = 0x0100;       // L
// A netmail's flavour, from --crash and --hold; no letter sets them.
inline constexpr AttributeWord ATTR_CRASH = 0x0002;
inline constexpr AttributeWord ATTR_HOLD = 0x0200;
// A netmail that sends a file (--attach): its subject names the file.
inline constexpr AttributeWord ATTR_FILE_ATTACHED = 0x0010;

struct AttributeLetter {
  char letter;  // upper case; the lower case means the same
  AttributeWord bit;
  const char* meaning;
};

// Every letter there is, in the order help and warnings list them.
inline constexpr AttributeLetter ATTRIBUTE_LETTERS[] = {
    {'P', ATTR_PRIVATE, "private"},
    {'T', ATTR_IN_TRANSIT, "in transit"},
    {'K', ATTR_KILL_SENT, "kill/sent"},
    {'L', ATTR_LOCAL, "local"},
};

// The bit a letter (either case) stands for; 0 for any other character.
AttributeWord AttributeBitOf(char c);

// Adds the bits of the letters P, T, K and L (either case) in text to word;
// every other character is skipped. No bit is ever cleared.
void ParseAttributeLetters(AttributeWord& word, const char* text);

// "P, T, K, L", or with meanings "P (private), T (in transit), ...".
[[gnu::cold]] std::string AttributeLetterList(bool withMeanings);

// The warning for an attribute word with other characters than the letters
// (which are skipped, while every letter counts: "Private" sets P and T):
// empty when it has none. shown is the word as the warning quotes it.
[[gnu::cold]] std::string AttributeWordWarning(const char* letters, const std::string& shown);
