// The fast route of a conversion, where the input is UTF-8 or a set of
// single, self-contained bytes and the packet's set (one this tool writes)
// writes ASCII as ASCII: runs of ASCII are copied as they are, and every
// other character is converted once through iconv and then taken from a
// table, so that a conversion costs little more than a copy. From UTF-8 into
// a set of one byte a character, blocks are narrowed 32 bytes at a time
// (charset/narrowing.h). The bytes are always exactly the iconv route's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "charset/iconv_route.h"
#include "charset/narrowing.h"

class FastRoute {
 public:
  // The fast route for the conversion iconv has open, or null where it
  // cannot take one. Throws std::bad_alloc when memory runs out.
  static std::unique_ptr<FastRoute> For(IconvRoute& iconv, const char* toIconvName,
                                        const char* fromIconvName);

  // As IconvRoute::Convert.
  std::size_t Convert(const char* in, std::size_t size, ConversionSink& sink, bool last);

  // One character's bytes in the packet's set; length 0: not converted yet,
  // else the count plus one; kUncached: too long to keep.
  struct CachedCharacter {
    std::uint8_t length = 0;
    char bytes[7];
  };
  static constexpr std::uint8_t kUncached = 0xFF;

 private:
  // How the input is read.
  enum class Input {
    SingleBytes,          // through the byte table
    Utf8,                 // into UTF-8, or into sets with longer characters
    Utf8IntoSingleBytes,  // narrowed by the vector loop first
  };

  FastRoute(IconvRoute& iconv, Input input) : iconv_(iconv), input_(input) {}
  CachedCharacter& CacheEntry(std::uint32_t code);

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

  IconvRoute& iconv_;
  Input input_;
  std::uint32_t byteTable_[128] = {};  // what bytes 0x80..0xFF decode to
  bool refusedByte_[128] = {};         // and which of them the set does not define
  std::unique_ptr<CachePages> cache_ = std::make_unique<CachePages>();
};
