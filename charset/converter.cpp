/*
 * Turns text into the packet's character set by one of three routes, which Open chooses and every
 * later conversion follows. ConvertText takes a whole text and ConvertInto a stream of blocks;
 * both go through Convert to the chosen route. All routes note refused bytes in iconv_.refusals,
 * even the UTF-8 check, which opens no iconv handle. Open must succeed first: until then input
 * counts as used and nothing is written.
 */
#include "charset/converter.h"

#include <cstring>

#include "charset/charset_table.h"
#include "support/utf8.h"

namespace {

struct OutputSink final : ConversionSink {
  explicit OutputSink(OutputFile& out) : out(out) {}
  OutputFile& out;
  char* Room(std::size_t* size) override { return OutputReserve(out, 64, size); }
  void Commit(std::size_t used) override { OutputCommit(out, used); }
};

// UTF-8 into UTF-8: valid sequences as they are, "?" for each byte of one
// that is not (the system's converter lets those through).
Step CheckUtf8Step(char** in, std::size_t* inLeft, char** out, std::size_t* outLeft, bool last,
                   InputRefusals& refusals) {
  while (*inLeft > 0) {
    // A UTF-8 sequence has at most four bytes, so neither the copy nor the "?" below can overrun
    // the room.
    if (*outLeft < 4) return Step::NeedRoom;
    const auto* bytes = reinterpret_cast<const unsigned char*>(*in);
    bool cutShort = false;
    std::size_t count = Utf8SequenceLength(bytes, *inLeft, &cutShort);
    if (count == 0 && cutShort && !last) return Step::CutShort;
    // Only one byte is skipped, so a valid character right after a bad byte survives. With last, a
    // text ending in E2 82 gives two "?" and two refusals.
    if (count == 0) {
      refusals.Note(*in);
      *(*out)++ = '?';
      --*outLeft;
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

std::size_t CheckUtf8(const char* in, std::size_t size, ConversionSink& sink, bool last,
                      InputRefusals& refusals) {
  char* next = const_cast<char*>(in);
  std::size_t left = size;
  for (;;) {
    std::size_t room = 0;
    char* space = sink.Room(&room);
    if (space == nullptr) return size;  // writing has failed: nothing more goes out
    char* out = space;
    std::size_t outLeft = room;
    const Step step = CheckUtf8Step(&next, &left, &out, &outLeft, last, refusals);
    sink.Commit(static_cast<std::size_t>(out - space));
    // After CutShort the cut bytes are still in left: "a" and a lone C3 return 1, and the caller
    // must pass C3 again.
    if (step != Step::NeedRoom) return size - left;
  }
}

}  // namespace

int TextConverter::Open(const char* toIconvName, const char* fromIconvName, ConversionPath path) {
  const TransliterationLocale locale;
  route_ = Route::Closed;
  // The fast route refers to iconv_ and caches its encoder's results, so it must not outlast those
  // handles.
  fast_.reset();
  iconv_.Close();
  iconv_.refusals = InputRefusals{};
  converted_ = 0;
  if (NamesUtf8(toIconvName) && NamesUtf8(fromIconvName)) {
    route_ = Route::CheckUtf8;
    return 0;
  }
  if (const int error = iconv_.Open(toIconvName, fromIconvName)) return error;
  if (path == ConversionPath::Fastest) fast_ = FastRoute::For(iconv_, toIconvName, fromIconvName);
  route_ = fast_ ? Route::Fast : Route::Iconv;
  return 0;
}

std::size_t TextConverter::Convert(const char* in, std::size_t size, ConversionSink& sink,
                                   bool last) {
  switch (route_) {
    case Route::Fast:
      return fast_->Convert(in, size, sink, last);
    case Route::Iconv:
      return iconv_.Convert(in, size, sink, last);
    case Route::CheckUtf8:
      return CheckUtf8(in, size, sink, last, iconv_.refusals);
    case Route::Closed:
      break;
  }
  return size;
}

std::string TextConverter::ConvertText(std::string_view text, unsigned long long* refused) {
  const TransliterationLocale locale;
  StringSink sink;
  // The body's count stays as it was, whenever a word is converted.
  InputRefusals& refusals = iconv_.refusals;
  const InputRefusals body = refusals;
  refusals = InputRefusals{};
  refusals.block = text.data();
  Convert(text.data(), text.size(), sink, true);
  if (refused != nullptr) *refused = refusals.count;
  refusals = body;
  return std::move(sink.text);
}

std::size_t TextConverter::ConvertInto(const char* in, std::size_t size, OutputFile& output,
                                       bool last) {
  const TransliterationLocale locale;
  OutputSink sink(output);
  InputRefusals& refusals = iconv_.refusals;
  refusals.block = in;
  // Makes refusal offsets run over the whole input: with 4095 bytes used so far, one at index 10
  // of this block is noted at 4105.
  refusals.blockAt = converted_;
  const std::size_t used = Convert(in, size, sink, last);
  refusals.block = nullptr;
  converted_ += used;
  return used;
}
