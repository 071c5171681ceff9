// Character sets: the FTS-5003 identifiers a CHRS line names, and a text
// filter that converts what the caller writes into the packet's set. A
// character the target lacks becomes its transliteration, else "?"; a byte
// sequence that is not valid in the source becomes "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/byte_runs.h"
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

// Every identifier this tool writes, for messages: "UTF-8, CP437, ... or
// LATIN-9".
std::string CharsetIdentifiers();

// Whether text in the named set can be read as the tool reads text: 0 when
// the converter knows it, it writes ASCII (and so the line ends, 0x1A and
// NUL) as ASCII does, and no other byte or pair of bytes decodes to a control
// character (which would reach the packet after the text rules have run);
// EINVAL when not; otherwise the system's reason why the converter could
// not be loaded (ENOMEM, EIO, EMFILE).
int InputCharsetProblem(const char* iconvName);

// What each byte of a set decodes to on its own (a code point, or -1 for a
// byte the set does not define), for showing text in that set. False when
// the converter does not know the set, or when it is not a set of single,
// self-contained bytes (some byte leads a longer sequence, or is held back).
bool DecodeEveryByte(const char* iconvName, std::int32_t (&codes)[256]);

// How a conversion runs: the fastest way that gives iconv's bytes, or
// through iconv alone (what the fast way is measured against).
enum class ConversionPath { Fastest, Iconv };

// A conversion from one set to another, open for the whole run.
//
// When the input is UTF-8 or a set of single, self-contained bytes and the
// packet's set (one of the Charset identifiers) writes ASCII as ASCII, runs
// of ASCII bytes are copied as they are and every other character is
// converted once through iconv and then taken from a table. Anything else
// goes through iconv, decoded into wide characters and encoded again.
class TextConverter {
 public:
  TextConverter() = default;
  ~TextConverter();
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;

  // 0 when open; EINVAL when the converter knows either set not; otherwise
  // the system's reason why it could not be loaded.
  int Open(const char* toIconvName, const char* fromIconvName,
           ConversionPath path = ConversionPath::Fastest);
  bool IsOpen() const { return handle_ != nullptr || checkUtf8_; }

  // A whole text, converted, ending in the initial shift state with nothing
  // held back.
  std::string ConvertText(std::string_view text);

  // Converts what it can of in[0..size) into out and returns how many bytes
  // it used: a character cut at the end of the block is left for the next
  // call (at most a few bytes), unless last says no more text follows; then
  // whatever the conversion holds back is written and its state reset.
  std::size_t ConvertInto(const char* in, std::size_t size, OutputFile& out, bool last);

  // One character's bytes in the packet's set; length 0: not converted yet,
  // else the count plus one; kUncached: too long to keep.
  struct CachedCharacter {
    std::uint8_t length = 0;
    char bytes[7];
  };
  static constexpr std::uint8_t kUncached = 0xFF;

  // Where converted bytes go.
  struct Sink {
    virtual char* Room(std::size_t* size) = 0;  // null: nothing more can go out
    virtual void Commit(std::size_t used) = 0;
  };

 private:
  std::size_t Convert(const char* in, std::size_t size, Sink& sink, bool last);
  std::size_t ConvertThroughIconv(const char* in, std::size_t size, Sink& sink, bool last);
  std::size_t ConvertFast(const char* in, std::size_t size, Sink& sink, bool last);
  void ChooseFastPath(const char* toIconvName, const char* fromIconvName);
  CachedCharacter& CacheEntry(std::uint32_t code);
  std::string EncodeOne(std::uint32_t code);
  void Close();

  // The first 2048 characters (ASCII, Latin, Greek, Cyrillic, ...) at hand;
  // the others in pages of 256, made as characters of them are met: a few
  // hundred KiB at most, however large the text.
  static constexpr std::uint32_t kSmallCodes = 0x800;
  static constexpr std::uint32_t kCachePages = 0x110000 / 256;
  struct CachePages {
    CachedCharacter small[kSmallCodes];
    std::unique_ptr<CachedCharacter[]> pages[kCachePages];
    // The one byte each two-byte UTF-8 character becomes, once known, by
    // its lead and continuation byte: what the simple loop and the vector
    // loop look up.
    NarrowTables narrow;
  };

  bool fast_ = false;
  bool utf8Input_ = false;             // else single bytes, through byteTable_
  bool narrow_ = false;                // UTF-8 into one byte a character
  std::uint32_t byteTable_[128] = {};  // what bytes 0x80..0xFF decode to
  std::unique_ptr<CachePages> cache_;

  void* decoder_ = nullptr;   // from the input set into wide characters
  void* handle_ = nullptr;    // from wide characters into the packet's set
  bool refusedHere_ = false;  // the last refusal was where the next block starts
  // UTF-8 into UTF-8: nothing to convert, but sequences that are not valid
  // UTF-8 still become "?", which the system's converter lets through.
  bool checkUtf8_ = false;
};
