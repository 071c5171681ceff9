// Text in a character set the input picks, converted into a packet set it
// picks too: whole, cut into two blocks as the body is, and through iconv
// alone. All three must give the same bytes; UTF-8 out must be valid UTF-8; no control character
// may appear that the text did not hold.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "charset/charset_table.h"
#include "charset/converter.h"
#include "fuzz/fuzz_support.h"
#include "support/output_file.h"
#include "support/utf8.h"

namespace {

// Sets whose decoders differ in shape: multibyte, stateful, combining. (Not
// TSCII: glibc's decoder gives other characters where its output is cut.)
constexpr const char* kInputSets[] = {
    "UTF-8",  "CP949",  "UHC",         "CP1258", "BIG5",       "GB18030",    "SJIS",
    "EUC-JP", "EUC-KR", "ISO-2022-JP", "CP866",  "ISO-8859-1", "BIG5-HKSCS", "EUC-JISX0213"};

std::size_t Controls(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text)
    count += static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const char* from = kInputSets[data[0] % std::size(kInputSets)];
  const auto sets = PacketCharsets();
  const CharsetEntry* to = &sets[data[1] % sets.size()];
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t split = text.empty() ? 0 : data[2] % (text.size() + 1);

  TextConverter whole;
  if (whole.Open(to->iconvName, from) != 0) std::abort();
  const std::string converted = whole.ConvertText(text);

  static MemoryFile output("converted");
  output.Fill(nullptr, 0);
  OutputFile out;
  AttachOutputFile(out, output.Open());
  TextConverter blocks;
  if (blocks.Open(to->iconvName, from) != 0) std::abort();
  const std::size_t used = blocks.ConvertInto(text.data(), split, out, false);
  if (used > split) std::abort();
  const std::string rest = text.substr(used);
  if (blocks.ConvertInto(rest.data(), rest.size(), out, true) != rest.size()) std::abort();
  if (!OutputFlush(out)) std::abort();

  if (output.Contents() != converted) std::abort();

  // The fast way must give exactly iconv's bytes.
  TextConverter plain;
  if (plain.Open(to->iconvName, from, ConversionPath::Iconv) != 0) std::abort();
  if (plain.ConvertText(text) != converted) std::abort();
  if (!to->singleByte &&
      !IsValidUtf8(reinterpret_cast<const unsigned char*>(converted.data()), converted.size())) {
    std::abort();
  }
  if (Controls(converted) > Controls(text)) std::abort();
  return 0;
}
