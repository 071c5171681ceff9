/*
 * Converts in two stages: the decoder turns input into wide characters in a fixed buffer, and the
 * encoder writes them to a sink. Open must succeed before Convert or EncodeOne. Convert carries
 * the decoder's state and refusedHere_ from block to block until a call with last ends the text.
 */
#include "charset/iconv_route.h"

#include <string>

char* StringSink::Room(std::size_t* size) {
  const std::size_t used = text.size();
  text.resize(used + 256);
  *size = 256;
  return text.data() + used;
}

void StringSink::Commit(std::size_t used) {
  // Takes back what Room added and was not used: with 10 characters held, Room makes 266 and
  // committing 3 leaves 13. Each Room needs its Commit before the next.
  text.resize(text.size() - 256 + used);
}

int IconvRoute::Open(const char* toIconvName, const char* fromIconvName) {
  Close();
  if (const int error = OpenIconv(decoder_, WIDE_CHARACTERS, fromIconvName)) return error;
  const std::string to = std::string(toIconvName) + "//TRANSLIT";
  if (const int error = OpenIconv(encoder_, to.c_str(), WIDE_CHARACTERS)) {
    decoder_.Close();
    return error;
  }
  return 0;
}

void IconvRoute::Close() {
  decoder_.Close();
  encoder_.Close();
  refusedHere_ = false;
}

std::size_t IconvRoute::Convert(const char* in, std::size_t size, ConversionSink& sink, bool last) {
  char* next = const_cast<char*>(in);
  std::size_t left = size;
  // Decoded into wide characters first, then encoded: glibc's decoders
  // refuse consistently only where no transliteration runs in the same call
  // (after one, CP949's skips what it would refuse without a word).
  bool flushed = false;
  for (;;) {
    wchar_t wide[1024];
    char* out = reinterpret_cast<char*>(wide);
    std::size_t outLeft = sizeof wide;
    Step step = Step::Done;
    if (left > 0) {
      step = DecodeStep(decoder_, &next, &left, &out, &outLeft, last, &refusedHere_, refusals);
    }
    bool finish = false;
    // A flush that runs out of room leaves flushed false, so the next round, with no input left,
    // tries it again. Only the round that completes it lets the encoder finish.
    if (step == Step::Done && last && !flushed) {
      step = FlushStep(decoder_, &out, &outLeft);
      flushed = step == Step::Done;
      finish = flushed;
      if (flushed) refusedHere_ = false;
    }
    const std::size_t decoded = static_cast<std::size_t>(out - reinterpret_cast<char*>(wide));
    if (!Encode(encoder_, reinterpret_cast<const char*>(wide), decoded, sink, finish)) return size;
    if (step != Step::NeedRoom) break;
  }
  return size - left;
}

std::string IconvRoute::EncodeOne(std::uint32_t code) {
  StringSink converted;
  const wchar_t wide = static_cast<wchar_t>(code);
  Encode(encoder_, reinterpret_cast<const char*>(&wide), sizeof wide, converted, false);
  return std::move(converted.text);
}
