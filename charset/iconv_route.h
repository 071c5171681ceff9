// The way every character can take: decoded through iconv into wide
// characters, then encoded into the packet's set, transliterated where the
// set lacks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "charset/iconv_steps.h"

// A sink that collects the converted bytes in a text.
struct StringSink final : ConversionSink {
  std::string text;
  char* Room(std::size_t* size) override;
  void Commit(std::size_t used) override;
};

class IconvRoute {
 public:
  // 0 when open; EINVAL when iconv knows either set not; otherwise the
  // system's reason. Running out of memory throws std::bad_alloc.
  int Open(const char* toIconvName, const char* fromIconvName);
  void Close();

  // Converts what it can of in[0..size) through sink and returns how many
  // bytes it used: a character cut at the end of the block is left for the
  // next call, unless last says no more text follows; then whatever the
  // conversion holds back is written and its state reset.
  std::size_t Convert(const char* in, std::size_t size, ConversionSink& sink, bool last);

  // One character in the packet's set, the encoder left as it was.
  std::string EncodeOne(std::uint32_t code);

  IconvHandle& decoder() { return decoder_; }
  IconvHandle& encoder() { return encoder_; }

  // Where the refusals of the input are noted.
  InputRefusals refusals;

 private:
  IconvHandle decoder_;       // from the input set into wide characters
  IconvHandle encoder_;       // from wide characters into the packet's set
  bool refusedHere_ = false;  // the last refusal was where the next block starts
};
