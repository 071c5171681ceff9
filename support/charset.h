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

// Whether text in the named set can be read as the tool reads text: 0 when
// the converter knows it, it writes ASCII (and so the line ends, 0x1A and
// NUL) as ASCII does, and no other byte or pair of bytes decodes to a control
// character (which would reach the packet after the text rules have run);
// EINVAL when not; otherwise the system's reason why the converter could
// not be loaded (ENOMEM, EIO, EMFILE).
int InputCharsetProblem(const char* iconvName);

// A conversion from one set to another, open for the whole run.
class TextConverter {
 public:
  TextConverter() = default;
  ~TextConverter();
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;

  // 0 when open; EINVAL when the converter knows either set not; otherwise
  // the system's reason why it could not be loaded.
  int Open(const char* toIconvName, const char* fromIconvName);
  bool IsOpen() const { return handle_ != nullptr || checkUtf8_; }

  // A whole text, converted, ending in the initial shift state with nothing
  // held back.
  std::string ConvertText(std::string_view text);

  // Converts what it can of in[0..size) into out and returns how many bytes
  // it used: a character cut at the end of the block is left for the next
  // call (at most a few bytes), unless last says no more text follows; then
  // whatever the conversion holds back is written and its state reset.
  std::size_t ConvertInto(const char* in, std::size_t size, OutputFile& out, bool last);

  // Where converted bytes go.
  struct Sink {
    virtual char* Room(std::size_t* size) = 0;  // null: nothing more can go out
    virtual void Commit(std::size_t used) = 0;
  };

 private:
  std::size_t Convert(const char* in, std::size_t size, Sink& sink, bool last);
  void Close();

  void* decoder_ = nullptr;   // from the input set into wide characters
  void* handle_ = nullptr;    // from wide characters into the packet's set
  bool refusedHere_ = false;  // the last refusal was where the next block starts
  // UTF-8 into UTF-8: nothing to convert, but sequences that are not valid
  // UTF-8 still become "?", which the system's converter lets through.
  bool checkUtf8_ = false;
};
