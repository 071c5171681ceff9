#include "support/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "support/ascii_case.h"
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

enum class Step { Done, NeedRoom, CutShort };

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
    if (iconv(handle, in, inLeft, out, outLeft) != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) return Step::NeedRoom;
    if (errno == EINVAL && !last) return Step::CutShort;
    if (*in == refusedAt) {
      ++*in;
      --*inLeft;
      refusedAt = nullptr;
      continue;
    }
    if (*outLeft < kReplacementRoom) return Step::NeedRoom;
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

const CharsetEntry* FindCharset(const char* identifier) {
  if (identifier == nullptr) return nullptr;
  for (const CharsetEntry& entry : kCharsets) {
    if (SameWordIgnoringCase(identifier, entry.identifier)) return &entry;
  }
  return nullptr;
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

TextConverter::~TextConverter() {
  Close();
}

void TextConverter::Close() {
  if (handle_ != nullptr) iconv_close(HandleOf(handle_));
  if (decoder_ != nullptr) iconv_close(HandleOf(decoder_));
  handle_ = decoder_ = nullptr;
  checkUtf8_ = false;
  refusedHere_ = false;
}

int TextConverter::Open(const char* toIconvName, const char* fromIconvName) {
  Close();
  if (NamesUtf8(toIconvName) && NamesUtf8(fromIconvName)) {
    checkUtf8_ = true;
    return 0;
  }
  const std::string to = std::string(toIconvName) + "//TRANSLIT";
  errno = 0;
  const iconv_t decoder = iconv_open(kWideName, fromIconvName);
  if (decoder == reinterpret_cast<iconv_t>(-1)) return errno != 0 ? errno : EINVAL;
  errno = 0;
  const iconv_t encoder = iconv_open(to.c_str(), kWideName);
  if (encoder == reinterpret_cast<iconv_t>(-1)) {
    const int error = errno != 0 ? errno : EINVAL;
    iconv_close(decoder);
    return error;
  }
  decoder_ = decoder;
  handle_ = encoder;
  return 0;
}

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

std::size_t TextConverter::Convert(const char* in, std::size_t size, Sink& sink, bool last) {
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

std::string TextConverter::ConvertText(std::string_view text) {
  StringSink sink;
  Convert(text.data(), text.size(), sink, true);
  return std::move(sink.text);
}

std::size_t TextConverter::ConvertInto(const char* in, std::size_t size, OutputFile& output,
                                       bool last) {
  OutputSink sink(output);
  return Convert(in, size, sink, last);
}
