// Converting what the caller writes into the packet's character set, as a
// text filter: a character the target lacks becomes its transliteration,
// else "?"; a byte sequence that is not valid in the source becomes "?".
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "charset/fast_route.h"
#include "charset/iconv_route.h"
#include "support/output_file.h"

// How a conversion runs: the fastest way that gives iconv's bytes, or
// through iconv alone (what the fast way is measured against).
enum class ConversionPath { Fastest, Iconv };

// A conversion from one set to another, open for the whole run. Every
// allocation it makes throws std::bad_alloc when memory runs out.
class TextConverter {
 public:
  // 0 when open; EINVAL when the converter knows either set not; otherwise
  // the system's reason why it could not be loaded.
  int Open(const char* toIconvName, const char* fromIconvName,
           ConversionPath path = ConversionPath::Fastest);
  bool IsOpen() const { return route_ != Route::Closed; }

  // A whole text, converted, ending in the initial shift state with nothing
  // held back. refused: how many of its bytes the input set does not define
  // (each became "?"); they are not counted in Refusals().
  std::string ConvertText(std::string_view text, unsigned long long* refused = nullptr);

  // Converts what it can of in[0..size) into out and returns how many bytes
  // it used: a character cut at the end of the block is left for the next
  // call (at most a few bytes), unless last says no more text follows; then
  // whatever the conversion holds back is written and its state reset.
  std::size_t ConvertInto(const char* in, std::size_t size, OutputFile& out, bool last);

  // What ConvertInto met, over all its calls, that the input set does not
  // define: how many bytes, and the input offset of the first. (ConvertText
  // counts apart: it serves the names, the subject and the origin.)
  const InputRefusals& Refusals() const { return iconv_.refusals; }

 private:
  enum class Route {
    Closed,
    Iconv,      // every character through iconv
    Fast,       // FastRoute, iconv for what it cannot take
    CheckUtf8,  // UTF-8 into UTF-8: valid sequences as they are, "?" for the rest
  };
  std::size_t Convert(const char* in, std::size_t size, ConversionSink& sink, bool last);

  Route route_ = Route::Closed;
  unsigned long long converted_ = 0;  // input bytes ConvertInto has used
  IconvRoute iconv_;
  std::unique_ptr<FastRoute> fast_;
};
