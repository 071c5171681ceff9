// Character sets: the FTS-5003 identifiers a CHRS line names, and a text
// filter that converts what the caller writes into the packet's set. A
// character the target lacks becomes its transliteration, else "?"; a byte
// sequence that is not valid in the source becomes "?".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/output_file.h"

struct CharsetEntry {
  const char* identifier;  // as the CHRS line names it: "CP866"
  const char* iconvName;   // as the converter knows it: "CP866", "ISO-8859-1"
  int level;               // FTS-5003: 2 for an 8-bit set, 4 for UTF-8
  bool singleByte;         // every character one byte: a field may be cut anywhere
};

// The entry for an FTS-5003 identifier, matched without regard to case;
// null when it is not one this tool writes.
const CharsetEntry* FindCharset(const char* identifier);

// Whether text in the named set can be read as the tool reads text: the
// converter knows it, and it writes ASCII (and so the line ends, 0x1A and
// NUL) as ASCII does.
bool IsUsableInputCharset(const char* iconvName);

// A conversion from one set to another, open for the whole run.
class TextConverter {
 public:
  TextConverter() = default;
  ~TextConverter();
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;

  // False when the converter knows either set not.
  bool Open(const char* toIconvName, const char* fromIconvName);
  bool IsOpen() const { return handle_ != nullptr; }

  // A whole text, converted.
  std::string ConvertText(std::string_view text);

  // Converts what it can of in[0..size) into out and returns how many bytes
  // it used: a character cut at the end of the block is left for the next
  // call (at most a few bytes), unless last says no more text follows.
  std::size_t ConvertInto(const char* in, std::size_t size, OutputFile& out, bool last);

 private:
  void* handle_ = nullptr;
};
