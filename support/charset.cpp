#include "support/charset.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

#include "support/ascii_case.h"
#include "support/byte_runs.h"
#include "support/utf8.h"

namespace {

constexpr CharsetEntry kCharsets[] = {
    {"UTF-8", "UTF-8", 4, false},        {"CP437", "CP437", 2, true},
    {"CP850", "CP850", 2, true},         {"CP852", "CP852", 2, true},
    {"CP865", "CP865", 2, true},         {"CP866", "CP866", 2, true},
    {"CP1250", "CP1250", 2, true},       {"CP1251", "CP1251", 2, true},
    {"CP1252", "CP1252", 2, true},       {"LATIN-1", "ISO-8859-1", 2, true},
    {"LATIN-2", "ISO-8859-2", 2, true},  {"LATIN-5", "ISO-8859-9", 2, true},
    {"LATIN-9", "ISO-8859-15", 2, true},
};

// The room a "?" needs and then some: after one, the same place is tried
// again, and that try must not fail for want of room alone.
constexpr std::size_t kReplacementRoom = 16;

iconv_t HandleOf(void* handle) {
  return static_cast<iconv_t>(handle);
}

// "utf-8", "UTF8" and "utf_8" all name UTF-8 for the converter.
bool NamesUtf8(const char* name) {
  char folded[8];
  std::size_t length = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '-' || *p == '_') continue;
    if (length + 1 == sizeof folded) return false;
    folded[length++] = FoldAscii(*p);
  }
  folded[length] = '\0';
  return std::strcmp(folded, "UTF8") == 0;
}

// glibc transliterates by the tables of the calling thread's locale: "ł"
// becomes "l" under C.UTF-8 but "?" under C, the locale cron runs in. The
// tool sets no locale of its own, so every conversion runs under C.UTF-8's
// tables while it lasts, and the same text always gives the same packet.
// Where C.UTF-8 is missing, the conversion runs under the caller's.
class TransliterationLocale {
 public:
  TransliterationLocale() {
    if (const locale_t wanted = Wanted()) previous_ = uselocale(wanted);
  }
  ~TransliterationLocale() {
    if (previous_ != locale_t{}) uselocale(previous_);
  }
  TransliterationLocale(const TransliterationLocale&) = delete;
  TransliterationLocale& operator=(const TransliterationLocale&) = delete;

 private:
  static locale_t Wanted() {
    static locale_t wanted{};
    static bool looked = false;
    if (!looked) {
      errno = 0;
      wanted = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
      if (wanted == locale_t{} && errno == ENOMEM) throw std::bad_alloc();
      looked = true;
    }
    return wanted;
  }
  locale_t previous_{};
};

enum class Step { Done, NeedRoom, CutShort };

// iconv_open, where running out of memory is the tool's one failure policy
// (std::bad_alloc). glibc reports a conversion module that could not be
// loaded for want of memory as an unknown set (EINVAL), so an unknown set is
// asked for once more before it is taken as one.
iconv_t OpenIconv(const char* to, const char* from) {
  errno = 0;
  iconv_t handle = iconv_open(to, from);
  if (handle == reinterpret_cast<iconv_t>(-1) && errno == EINVAL) {
    errno = 0;
    handle = iconv_open(to, from);
  }
  if (handle == reinterpret_cast<iconv_t>(-1) && errno == ENOMEM) throw std::bad_alloc();
  return handle;
}

// The code point of a valid UTF-8 sequence of length bytes.
std::uint32_t DecodeUtf8(const unsigned char* sequence, std::size_t length) {
  if (length == 1) return sequence[0];
  std::uint32_t code = sequence[0] & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i)
    code = (code << 6) | (sequence[i] & 0x3Fu);
  return code;
}

void PutReplacement(char** out, std::size_t* outLeft) {
  *(*out)++ = '?';
  --*outLeft;
}

// The decoders write wide characters: "?" as one of them.
constexpr wchar_t kWideReplacement = L'?';
constexpr const char* kWideName = "WCHAR_T";

void PutWideReplacement(char** out, std::size_t* outLeft) {
  std::memcpy(*out, &kWideReplacement, sizeof kWideReplacement);
  *out += sizeof kWideReplacement;
  *outLeft -= sizeof kWideReplacement;
}

Step DecodeFrom(iconv_t handle, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft,
                bool last, const char** refused) {
  const char*& refusedAt = *refused;
  while (*inLeft > 0) {
    // The decoder never gets the last kReplacementRoom bytes of the room, so
    // that a refusal always finds room for its "?": some decoders (CP949's)
    // have stepped over the refused sequence by the time they report it, and
    // the "?" cannot wait for the next room.
    if (*outLeft <= kReplacementRoom) return Step::NeedRoom;
    std::size_t room = *outLeft - kReplacementRoom;
    const std::size_t result = iconv(handle, in, inLeft, out, &room);
    *outLeft = room + kReplacementRoom;
    if (result != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) return Step::NeedRoom;
    if (errno == EINVAL && !last) return Step::CutShort;
    if (*in == refusedAt) {
      ++*in;
      --*inLeft;
      refusedAt = nullptr;
      continue;
    }
    PutWideReplacement(out, outLeft);
    refusedAt = *in;
  }
  return Step::Done;
}

// Decodes from *in into wide characters until the input or the room runs
// out. Sequences that are not valid become "?"; so does a cut-off one when
// last, else it waits.
//
// On EILSEQ iconv is documented to leave *in at the refused sequence, but
// some of glibc's decoders (CP949's, for one) step over it first. So the "?"
// is written for the refusal, and the same place tried once more: only when
// it is refused there again does the sequence really start there, and its
// first byte is skipped. *refusedHere carries that from one call to the
// next: whether the last refusal was reported right where *in stands, so
// that where the text is cut into blocks changes nothing.
Step DecodeStep(iconv_t handle, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft,
                bool last, bool* refusedHere) {
  const char* refusedAt = *refusedHere ? *in : nullptr;
  const Step step = DecodeFrom(handle, in, inLeft, out, outLeft, last, &refusedAt);
  *refusedHere = refusedAt != nullptr && refusedAt == *in;
  return step;
}

// UTF-8 into UTF-8: valid sequences as they are, "?" for each byte of one
// that is not.
Step CheckUtf8Step(char** in, std::size_t* inLeft, char** out, std::size_t* outLeft, bool last) {
  while (*inLeft > 0) {
    if (*outLeft < 4) return Step::NeedRoom;
    const auto* bytes = reinterpret_cast<const unsigned char*>(*in);
    bool cutShort = false;
    std::size_t count = Utf8SequenceLength(bytes, *inLeft, &cutShort);
    if (count == 0 && cutShort && !last) return Step::CutShort;
    if (count == 0) {
      PutReplacement(out, outLeft);
      count = 1;
    } else {
      std::memcpy(*out, *in, count);
      *out += count;
      *outLeft -= count;
    }
    *in += count;
    *inLeft -= count;
  }
  return Step::Done;
}

// Writes what the conversion holds back (a base letter waiting for a
// combining mark) and returns to the initial shift state.
Step FlushStep(iconv_t handle, char** out, std::size_t* outLeft) {
  if (iconv(handle, nullptr, nullptr, out, outLeft) == static_cast<std::size_t>(-1) &&
      errno == E2BIG) {
    return Step::NeedRoom;
  }
  return Step::Done;
}

struct StringSink : TextConverter::Sink {
  std::string text;
  char* Room(std::size_t* size) override {
    const std::size_t used = text.size();
    text.resize(used + 256);
    *size = 256;
    return text.data() + used;
  }
  void Commit(std::size_t used) override { text.resize(text.size() - 256 + used); }
};

struct OutputSink : TextConverter::Sink {
  explicit OutputSink(OutputFile& out) : out(out) {}
  OutputFile& out;
  char* Room(std::size_t* size) override { return OutputReserve(out, 64, size); }
  void Commit(std::size_t used) override { OutputCommit(out, used); }
};

// The one wide character a byte decodes to alone, with nothing held back:
// 1 when so (in *code), 0 for a byte the set refuses, -1 when the set is
// not one of single, self-contained bytes (a lead byte, a held letter).
int DecodeOneByte(iconv_t decoder, unsigned char byte, std::uint32_t* code) {
  iconv(decoder, nullptr, nullptr, nullptr, nullptr);
  char in = static_cast<char>(byte);
  char* inPointer = &in;
  std::size_t inLeft = 1;
  wchar_t wide[4];
  char* out = reinterpret_cast<char*>(wide);
  std::size_t outLeft = sizeof wide;
  const std::size_t result = iconv(decoder, &inPointer, &inLeft, &out, &outLeft);
  if (result == static_cast<std::size_t>(-1)) {
    const int error = errno;
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    return error == EILSEQ && inLeft == 1 ? 0 : -1;
  }
  const std::size_t produced = sizeof wide - outLeft;
  // Whatever a flush still writes was held back: not self-contained.
  std::size_t flushLeft = outLeft;
  iconv(decoder, nullptr, nullptr, &out, &flushLeft);
  if (produced != sizeof(wchar_t) || flushLeft != outLeft) return -1;
  *code = static_cast<std::uint32_t>(wide[0]);
  return 1;
}

// What every byte decodes to alone, or -1 for a byte the set refuses; false
// when the set is not one of single, self-contained bytes. Leaves the
// decoder in its initial state.
bool DecodeBytes(iconv_t decoder, std::int32_t (&codes)[256]) {
  bool single = true;
  for (int byte = 0; byte <= 0xFF && single; ++byte) {
    std::uint32_t code = 0;
    const int decoded = DecodeOneByte(decoder, static_cast<unsigned char>(byte), &code);
    single = decoded >= 0;
    codes[byte] = decoded == 1 ? static_cast<std::int32_t>(code) : -1;
  }
  iconv(decoder, nullptr, nullptr, nullptr, nullptr);
  return single;
}

// The control characters of text, in order: C0 and DEL.
std::string ControlsOf(std::string_view text) {
  std::string controls;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) controls.push_back(c);
  }
  return controls;
}

// Whether decoding makes no control character that the text did not have:
// every byte from 0x80 on, alone and followed by every byte, each between
// blanks (which no ASCII-compatible set takes as part of a character).
bool DecodesOnlyItsOwnControls(TextConverter& probe) {
  std::string text;
  text.reserve(128 * (2 + 256 * 3));
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    text.push_back(static_cast<char>(lead));
    text.push_back(' ');
    for (int next = 0; next <= 0xFF; ++next) {
      text.push_back(static_cast<char>(lead));
      text.push_back(static_cast<char>(next));
      text.push_back(' ');
    }
  }
  return ControlsOf(probe.ConvertText(text)) == ControlsOf(text);
}

}  // namespace

namespace {

// Wide characters into the packet's set through sink; one that the set
// lacks and cannot be transliterated becomes "?". With finish, the encoder
// ends in its initial state. False once nothing more can go out.
bool Encode(iconv_t encoder, const char* wide, std::size_t size, TextConverter::Sink& sink,
            bool finish) {
  char* next = const_cast<char*>(wide);
  std::size_t left = size;
  for (;;) {
    std::size_t room = 0;
    char* space = sink.Room(&room);
    if (space == nullptr) return false;
    char* out = space;
    std::size_t outLeft = room;
    Step step = Step::Done;
    while (left > 0) {
      if (iconv(encoder, &next, &left, &out, &outLeft) != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG || outLeft == 0) {
        step = Step::NeedRoom;
        break;
      }
      // Every wide character is valid: this one has no place in the set.
      PutReplacement(&out, &outLeft);
      next += sizeof(wchar_t);
      left -= sizeof(wchar_t);
    }
    if (step == Step::Done && finish) step = FlushStep(encoder, &out, &outLeft);
    sink.Commit(static_cast<std::size_t>(out - space));
    if (step != Step::NeedRoom) return true;
  }
}

}  // namespace

const CharsetEntry* FindCharset(const char* identifier) {
  if (identifier == nullptr) return nullptr;
  for (const CharsetEntry& entry : kCharsets) {
    if (SameWordIgnoringCase(identifier, entry.identifier)) return &entry;
  }
  return nullptr;
}

std::string CharsetIdentifiers() {
  std::string list;
  const std::size_t count = std::size(kCharsets);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) list += i + 1 == count ? " or " : ", ";
    list += kCharsets[i].identifier;
  }
  return list;
}

int InputCharsetProblem(const char* iconvName) {
  TextConverter probe;
  if (const int error = probe.Open("UTF-8", iconvName)) return error;
  char ascii[128];
  for (int c = 0; c < 128; ++c)
    ascii[c] = static_cast<char>(c);
  const std::string_view all(ascii, sizeof ascii);
  if (probe.ConvertText(all) != all) return EINVAL;
  return DecodesOnlyItsOwnControls(probe) ? 0 : EINVAL;
}

bool DecodeEveryByte(const char* iconvName, std::int32_t (&codes)[256]) {
  const iconv_t decoder = OpenIconv(kWideName, iconvName);
  if (decoder == reinterpret_cast<iconv_t>(-1)) return false;
  const bool single = DecodeBytes(decoder, codes);
  iconv_close(decoder);
  return single;
}

TextConverter::~TextConverter() {
  Close();
}

void TextConverter::Close() {
  if (handle_ != nullptr) iconv_close(HandleOf(handle_));
  if (decoder_ != nullptr) iconv_close(HandleOf(decoder_));
  handle_ = decoder_ = nullptr;
  checkUtf8_ = false;
  refusedHere_ = false;
  fast_ = false;
  utf8Input_ = false;
  narrow_ = false;
  cache_.reset();
}

int TextConverter::Open(const char* toIconvName, const char* fromIconvName, ConversionPath path) {
  const TransliterationLocale locale;
  Close();
  if (NamesUtf8(toIconvName) && NamesUtf8(fromIconvName)) {
    checkUtf8_ = true;
    return 0;
  }
  const std::string to = std::string(toIconvName) + "//TRANSLIT";
  errno = 0;
  const iconv_t decoder = OpenIconv(kWideName, fromIconvName);
  if (decoder == reinterpret_cast<iconv_t>(-1)) return errno != 0 ? errno : EINVAL;
  errno = 0;
  const iconv_t encoder = OpenIconv(to.c_str(), kWideName);
  if (encoder == reinterpret_cast<iconv_t>(-1)) {
    const int error = errno != 0 ? errno : EINVAL;
    iconv_close(decoder);
    return error;
  }
  decoder_ = decoder;
  handle_ = encoder;
  if (path == ConversionPath::Fastest) ChooseFastPath(toIconvName, fromIconvName);
  return 0;
}

namespace {

// Whether the encoder writes every ASCII character as that byte.
bool EncodesAsciiAsAscii(iconv_t encoder) {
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

void TextConverter::ChooseFastPath(const char* toIconvName, const char* fromIconvName) {
  // Only into the packet sets this tool writes, which are all stateless.
  if (!EncodesAsciiAsAscii(HandleOf(handle_))) return;
  utf8Input_ = NamesUtf8(fromIconvName);
  if (!utf8Input_) {
    std::int32_t codes[256];
    if (!DecodeBytes(HandleOf(decoder_), codes)) return;
    for (int byte = 0; byte < 0x80; ++byte) {
      if (codes[byte] != byte) return;
    }
    // A byte the set refuses becomes "?", as iconv's path makes it.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
      byteTable_[byte - 0x80] = codes[byte] >= 0 ? static_cast<std::uint32_t>(codes[byte]) : '?';
  }
  // Every character but ASCII is converted once, then taken from the cache:
  // the packet's set is stateless, one byte a character or UTF-8.
  const CharsetEntry* target = nullptr;
  for (const CharsetEntry& entry : kCharsets) {
    if (SameWordIgnoringCase(toIconvName, entry.iconvName)) target = &entry;
  }
  if (target == nullptr) return;
  cache_.reset(new CachePages());
  fast_ = true;
  narrow_ = utf8Input_ && target->singleByte;
}

std::size_t TextConverter::Convert(const char* in, std::size_t size, Sink& sink, bool last) {
  return fast_ ? ConvertFast(in, size, sink, last) : ConvertThroughIconv(in, size, sink, last);
}

std::size_t TextConverter::ConvertThroughIconv(const char* in, std::size_t size, Sink& sink,
                                               bool last) {
  char* next = const_cast<char*>(in);
  std::size_t left = size;
  if (checkUtf8_) {
    for (;;) {
      std::size_t room = 0;
      char* space = sink.Room(&room);
      if (space == nullptr) return size;  // writing has failed: nothing more goes out
      char* out = space;
      std::size_t outLeft = room;
      const Step step = CheckUtf8Step(&next, &left, &out, &outLeft, last);
      sink.Commit(static_cast<std::size_t>(out - space));
      if (step != Step::NeedRoom) return size - left;
    }
  }
  // Decoded into wide characters first, then encoded: glibc's decoders
  // refuse consistently only where no transliteration runs in the same call
  // (after one, CP949's skips what it would refuse without a word).
  const iconv_t decoder = HandleOf(decoder_);
  const iconv_t encoder = HandleOf(handle_);
  bool flushed = false;
  for (;;) {
    wchar_t wide[1024];
    char* out = reinterpret_cast<char*>(wide);
    std::size_t outLeft = sizeof wide;
    Step step = Step::Done;
    if (left > 0) step = DecodeStep(decoder, &next, &left, &out, &outLeft, last, &refusedHere_);
    bool finish = false;
    if (step == Step::Done && last && !flushed) {
      step = FlushStep(decoder, &out, &outLeft);
      flushed = step == Step::Done;
      finish = flushed;
      if (flushed) refusedHere_ = false;
    }
    const std::size_t decoded = static_cast<std::size_t>(out - reinterpret_cast<char*>(wide));
    if (!Encode(encoder, reinterpret_cast<const char*>(wide), decoded, sink, finish)) return size;
    if (step != Step::NeedRoom) break;
  }
  return size - left;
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

void FinishRoom(TextConverter::Sink& sink, Room room) {
  if (room.space != nullptr) sink.Commit(static_cast<std::size_t>(room.out - room.space));
}

// The room after committing what room holds; its out is null once nothing
// more can go out.
Room NextRoom(TextConverter::Sink& sink, Room room) {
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

Room PutBytes(TextConverter::Sink& sink, Room room, const char* data, std::size_t count) {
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
TextConverter::CachedCharacter& TextConverter::CacheEntry(std::uint32_t code) {
  CachedCharacter* entry = nullptr;
  if (code < kSmallCodes) {
    entry = &cache_->small[code];
  } else {
    std::unique_ptr<CachedCharacter[]>& page = cache_->pages[(code >> 8) % kCachePages];
    if (!page) page.reset(new CachedCharacter[256]());
    entry = &page[code & 0xFF];
  }
  if (entry->length == 0) {
    const std::string converted = EncodeOne(code);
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

std::string TextConverter::EncodeOne(std::uint32_t code) {
  StringSink converted;
  const wchar_t wide = static_cast<wchar_t>(code);
  Encode(HandleOf(handle_), reinterpret_cast<const char*>(&wide), sizeof wide, converted, false);
  return std::move(converted.text);
}

// ASCII as it is, every other character from the cache; a stretch the
// strict UTF-8 reading refuses goes through iconv, so that what becomes "?"
// stays exactly what iconv makes of it. The loop keeps at least kSlack
// bytes of room ahead, so that a character's bytes go out with one copy.
std::size_t TextConverter::ConvertFast(const char* in, std::size_t size, Sink& sink, bool last) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  // Kept in locals whose address is never taken: every byte stored through
  // out could otherwise alias them and force them back to memory.
  Room room;
  const bool utf8 = utf8Input_;
  const bool narrow = narrow_;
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
        if (end == size && !last) return at + ConvertThroughIconv(in + at, end - at, sink, false);
        ConvertThroughIconv(in + at, end - at, sink, true);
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
      const std::string converted = EncodeOne(code);
      room = PutBytes(sink, room, converted.data(), converted.size());
      if (room.out == nullptr) return size;
    }
    at += length;
  }
  FinishRoom(sink, room);
  return size;
}

std::string TextConverter::ConvertText(std::string_view text) {
  const TransliterationLocale locale;
  StringSink sink;
  Convert(text.data(), text.size(), sink, true);
  return std::move(sink.text);
}

std::size_t TextConverter::ConvertInto(const char* in, std::size_t size, OutputFile& output,
                                       bool last) {
  const TransliterationLocale locale;
  OutputSink sink(output);
  return Convert(in, size, sink, last);
}
