#include "charset/fast_route.h"

#include <algorithm>
#include <cstring>

#include "charset/charset_table.h"
#include "support/ascii_case.h"
#include "support/byte_runs.h"
#include "support/utf8.h"

namespace {

// Whether the encoder writes every ASCII character as that byte.
bool EncodesAsciiAsAscii(IconvHandle& encoder) {
  wchar_t wide[128];
  for (int c = 0; c < 128; ++c)
    wide[c] = static_cast<wchar_t>(c);
  StringSink out;
  Encode(encoder, reinterpret_cast<const char*>(wide), sizeof wide, out, true);
  if (out.text.size() != 128) return false;
  for (int c = 0; c < 128; ++c) {
    if (out.text[static_cast<std::size_t>(c)] != static_cast<char>(c)) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<FastRoute> FastRoute::For(IconvRoute& iconv, const char* toIconvName,
                                          const char* fromIconvName) {
  // Only into the packet sets this tool writes, which are all stateless:
  // one byte a character, or UTF-8.
  const CharsetEntry* target = nullptr;
  for (const CharsetEntry& entry : PacketCharsets()) {
    if (SameWordIgnoringCase(toIconvName, entry.iconvName)) target = &entry;
  }
  if (target == nullptr || !EncodesAsciiAsAscii(iconv.encoder())) return nullptr;
  if (NamesUtf8(fromIconvName)) {
    return std::unique_ptr<FastRoute>(
        new FastRoute(iconv, target->singleByte ? Input::Utf8IntoSingleBytes : Input::Utf8));
  }
  std::int32_t codes[256];
  if (!DecodeBytes(iconv.decoder(), codes)) return nullptr;
  for (int byte = 0; byte < 0x80; ++byte) {
    if (codes[byte] != byte) return nullptr;
  }
  std::unique_ptr<FastRoute> route(new FastRoute(iconv, Input::SingleBytes));
  // A byte the set refuses becomes "?", as the iconv route makes it.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    route->byteTable_[byte - 0x80] =
        codes[byte] >= 0 ? static_cast<std::uint32_t>(codes[byte]) : '?';
    route->refusedByte_[byte - 0x80] = codes[byte] < 0;
  }
  return route;
}

namespace {

// Where the fast path writes: a sink's room, passed by value.
struct Room {
  char* space = nullptr;
  char* out = nullptr;
  char* limit = nullptr;
};

// Room enough for one character's bytes, which go out with one copy.
constexpr std::size_t kRoomSlack = 16;

// How far the simple loop goes where the vector loop stopped, before the
// vector loop is tried again: a little past one of its blocks.
constexpr std::size_t kNarrowStretch = 40;

void FinishRoom(ConversionSink& sink, Room room) {
  if (room.space != nullptr) sink.Commit(static_cast<std::size_t>(room.out - room.space));
}

// The room after committing what room holds; its out is null once nothing
// more can go out.
Room NextRoom(ConversionSink& sink, Room room) {
  FinishRoom(sink, room);
  std::size_t size = 0;
  char* space = sink.Room(&size);
  if (space == nullptr || size < kRoomSlack) return Room{};
  return Room{space, space, space + size};
}

// Where the simple loop stopped.
struct Cursor {
  std::size_t at;
  char* out;
};

Room PutBytes(ConversionSink& sink, Room room, const char* data, std::size_t count) {
  while (count > 0) {
    if (room.limit - room.out < static_cast<std::ptrdiff_t>(kRoomSlack)) {
      room = NextRoom(sink, room);
      if (room.out == nullptr) return room;
    }
    const std::size_t part = std::min(count, static_cast<std::size_t>(room.limit - room.out));
    std::memcpy(room.out, data, part);
    room.out += part;
    data += part;
    count -= part;
  }
  return room;
}

// The simple case, in a loop of its own so that it runs from registers:
// ASCII (long runs a vector at a time) and, from UTF-8, two-byte characters
// whose bytes in the packet's set are one and already known (rows; null
// for input that is not UTF-8). Stops at anything else, or where fewer than
// kRoomSlack bytes of room are left.
Cursor CopySimpleCharacters(const unsigned char* bytes, std::size_t size, std::size_t at, char* out,
                            char* limit, const NarrowTables* rows) {
  char* const safe = limit - kRoomSlack;
  while (at + 1 < size && out < safe) {
    // Each step below takes one or two bytes, may look at the byte after
    // its own and writes exactly one: after this many, at + 1 < size still
    // held where each began, and no other bound is needed.
    std::size_t steps = std::min((size - at - 2) / 2 + 1, static_cast<std::size_t>(safe - out));
    for (; steps > 0; --steps) {
      const unsigned char lead = bytes[at];
      if (lead < 0x80) {
        // Eight ASCII bytes in a row: a run for the vector copy below.
        std::uint64_t word = 0;
        if (bytes[at + 1] < 0x80 && at + sizeof word <= size) {
          std::memcpy(&word, bytes + at, sizeof word);
          if ((word & 0x8080808080808080u) == 0) break;
        }
        *out++ = static_cast<char>(lead);
        ++at;
        continue;
      }
      if (rows == nullptr) return Cursor{at, out};
      // Four two-byte characters in a row (leads 0xC0..0xDF, continuation
      // bytes between): four lookups that do not wait on each other.
      if (at + 8 <= size && steps >= 4) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        if ((word & 0xC0E0C0E0C0E0C0E0u) == 0x80C080C080C080C0u) {
          const unsigned char a = rows->bytes[bytes[at] & 0x1F][bytes[at + 1] & 0x3F];
          const unsigned char b = rows->bytes[bytes[at + 2] & 0x1F][bytes[at + 3] & 0x3F];
          const unsigned char c = rows->bytes[bytes[at + 4] & 0x1F][bytes[at + 5] & 0x3F];
          const unsigned char d = rows->bytes[bytes[at + 6] & 0x1F][bytes[at + 7] & 0x3F];
          if (a != 0 && b != 0 && c != 0 && d != 0) {
            out[0] = static_cast<char>(a);
            out[1] = static_cast<char>(b);
            out[2] = static_cast<char>(c);
            out[3] = static_cast<char>(d);
            out += 4;
            at += 8;
            steps -= 3;
            continue;
          }
        }
      }
      // One two-byte character, already known to be one byte.
      const unsigned char next = bytes[at + 1];
      if (((lead << 8 | next) & 0xE0C0u) != 0xC080u) return Cursor{at, out};
      const unsigned char byte = rows->bytes[lead & 0x1F][next & 0x3F];
      if (byte == 0) return Cursor{at, out};
      *out++ = static_cast<char>(byte);
      at += 2;
    }
    // A long run of ASCII a vector at a time.
    std::uint64_t word = 0;
    if (at + sizeof word <= size) std::memcpy(&word, bytes + at, sizeof word);
    if (at + sizeof word <= size && (word & 0x8080808080808080u) == 0 && out < safe) {
      const std::size_t run = CountAsciiRun(reinterpret_cast<const char*>(bytes) + at, size - at);
      const std::size_t count = std::min(run, static_cast<std::size_t>(limit - out));
      std::memcpy(out, bytes + at, count);
      out += count;
      at += count;
    }
  }
  // The last byte: ASCII, or whatever the caller makes of it.
  if (at + 1 == size && bytes[at] < 0x80 && out < safe) {
    *out++ = static_cast<char>(bytes[at]);
    ++at;
  }
  return Cursor{at, out};
}

}  // namespace

// The one character's entry: converted once through iconv, then kept.
FastRoute::CachedCharacter& FastRoute::CacheEntry(std::uint32_t code) {
  CachedCharacter* entry = nullptr;
  if (code < kSmallCodes) {
    entry = &cache_->small[code];
  } else {
    std::unique_ptr<CachedCharacter[]>& page = cache_->pages[(code >> 8) % kCachePages];
    if (!page) page.reset(new CachedCharacter[256]());
    entry = &page[code & 0xFF];
  }
  if (entry->length == 0) {
    const std::string converted = iconv_.EncodeOne(code);
    if (converted.size() > sizeof entry->bytes || code > 0x10FFFF) {
      entry->length = kUncached;  // a transliteration too long to keep
    } else {
      entry->length = static_cast<std::uint8_t>(converted.size() + 1);
      std::memcpy(entry->bytes, converted.data(), converted.size());
      if (code >= 0x80 && code < kSmallCodes && converted.size() == 1) {
        // By its UTF-8 form's lead and continuation byte, for both loops.
        cache_->narrow.bytes[code >> 6][code & 0x3Fu] = static_cast<unsigned char>(converted[0]);
      }
    }
  }
  return *entry;
}

// ASCII as it is, every other character from the cache; a stretch the
// strict UTF-8 reading refuses goes through iconv, so that what becomes "?"
// stays exactly what iconv makes of it. The loop keeps at least kSlack
// bytes of room ahead, so that a character's bytes go out with one copy.
std::size_t FastRoute::Convert(const char* in, std::size_t size, ConversionSink& sink, bool last) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  // Kept in locals whose address is never taken: every byte stored through
  // out could otherwise alias them and force them back to memory.
  Room room;
  const bool utf8 = input_ != Input::SingleBytes;
  const bool narrow = input_ == Input::Utf8IntoSingleBytes;
  const CachedCharacter* const small = cache_->small;
  std::size_t at = 0;
  while (at < size) {
    if (room.limit - room.out <= static_cast<std::ptrdiff_t>(kRoomSlack)) {
      room = NextRoom(sink, room);
      if (room.out == nullptr) return size;
    }
    // The vector loop first, where it can; the simple loop then takes the
    // block it stopped at, and whatever needs more comes after.
    std::size_t stretch = size;
    if (narrow) {
      const NarrowResult run = NarrowUtf8Run(bytes, size, at, room.out, room.limit, cache_->narrow);
      at = run.at;
      room.out = run.out;
      stretch = std::min(size, at + kNarrowStretch);
    }
    const Cursor cursor = CopySimpleCharacters(bytes, stretch, at, room.out, room.limit,
                                               utf8 ? &cache_->narrow : nullptr);
    at = cursor.at;
    room.out = cursor.out;
    if (at == size) break;
    if (room.limit - room.out <= static_cast<std::ptrdiff_t>(kRoomSlack)) continue;
    const unsigned char lead = bytes[at];
    if (lead < 0x80) continue;
    std::uint32_t code = 0;
    std::size_t length = 1;
    if (!utf8) {
      code = byteTable_[lead - 0x80];
      if (refusedByte_[lead - 0x80]) iconv_.refusals.Note(in + at);
    } else {
      bool cutShort = false;
      length = Utf8SequenceLength(bytes + at, size - at, &cutShort);
      if (length == 0 && cutShort && !last) {
        FinishRoom(sink, room);
        return at;  // the next block completes it
      }
      if (length == 0) {
        // Through iconv up to the next ASCII byte, which ends any sequence
        // (glibc's five- and six-byte forms too). A stretch the block cuts
        // goes as far as iconv takes it; the rest waits for the next block.
        std::size_t end = at + 1;
        while (end < size && bytes[end] >= 0x80)
          ++end;
        FinishRoom(sink, room);
        room = Room{};
        if (end == size && !last) return at + iconv_.Convert(in + at, end - at, sink, false);
        iconv_.Convert(in + at, end - at, sink, true);
        at = end;
        continue;
      }
      code = DecodeUtf8(bytes + at, length);
    }
    const CachedCharacter& entry =
        code < kSmallCodes && small[code].length != 0 ? small[code] : CacheEntry(code);
    if (entry.length != kUncached) {
      std::memcpy(room.out, entry.bytes, sizeof entry.bytes);
      room.out += entry.length - 1u;
    } else {
      const std::string converted = iconv_.EncodeOne(code);
      room = PutBytes(sink, room, converted.data(), converted.size());
      if (room.out == nullptr) return size;
    }
    at += length;
  }
  FinishRoom(sink, room);
  return size;
}
