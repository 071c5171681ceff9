// Arbitrary bytes as the message body on standard input: read partly byte by
// byte, then copied as message text; the text must be what the rules say,
// the guard of the post's own control lines included.
// Then the same body converted the fast way must be what iconv alone makes
// of the rewritten text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "charset/charset_table.h"
#include "charset/converter.h"
#include "charset/narrowing.h"
#include "fuzz/fuzz_support.h"
#include "packet/packed_message.h"
#include "support/byte_runs.h"
#include "support/output_file.h"
#include "support/text_input.h"
#include "tests/support/text_model.h"

namespace {

// What the body reads: the first byteReads bytes one at a time (carriage
// returns dropped), the rest as message text, from a plain reading of the
// rules.
std::string Expected(const std::uint8_t* data, std::size_t size, std::size_t byteReads,
                     std::string* readBytes) {
  std::size_t at = 0;
  while (at < size && readBytes->size() < byteReads) {
    const char c = static_cast<char>(data[at++]);
    if (c == '\x1a') return "";
    if (c != '\r') readBytes->push_back(c);
  }
  return ModelGuard(
      ModelRewrite(std::string(reinterpret_cast<const char*>(data) + at, size - at), BODY_REWRITE)
          .text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static MemoryFile input("body");
  static MemoryFile output("message");
  static TextStream body;
  static OutputFile out;

  const std::size_t byteReads = data[0] % 8;
  // Every vector width, by the input's choice, checked against the model.
  constexpr RewriteLanes kLanes[] = {RewriteLanes::Best, RewriteLanes::Bytes, RewriteLanes::Sse2,
                                     RewriteLanes::Avx2};
  const RewriteLanes lanes = kLanes[(data[0] >> 6) % 4];
  ForceRewriteLanes(lanes);
  // The conversion with its vector narrowing and without, the simple loop
  // alone.
  EnableNarrowing(lanes == RewriteLanes::Best || lanes == RewriteLanes::Avx2);
  input.Fill(data + 1, size - 1);
  output.Fill(nullptr, 0);
  AttachTextStream(body, input.Open());
  AttachOutputFile(out, output.Open());

  std::string readBytes;
  for (std::size_t i = 0; i < byteReads; ++i) {
    const int byte = ReadTextByte(body);
    if (byte < 0) break;
    readBytes.push_back(static_cast<char>(byte));
  }
  if (CopyBody(body, out).outcome != BodyOutcome::Copied || !OutputFlush(out)) std::abort();
  out.file.Close();

  std::string expectedBytes;
  const std::string expected = Expected(data + 1, size - 1, byteReads, &expectedBytes);
  const std::string written = output.Contents();
  if (readBytes != expectedBytes || written != expected) std::abort();

  // The same body converted from UTF-8 into a packet set the first byte
  // picks, the fast way, against iconv alone on the rewritten text.
  const auto sets = PacketCharsets();
  const CharsetEntry& target = sets[(data[0] >> 3) % sets.size()];
  TextConverter fast, plain;
  if (fast.Open(target.iconvName, "UTF-8") != 0 ||
      plain.Open(target.iconvName, "UTF-8", ConversionPath::Iconv) != 0) {
    std::abort();
  }
  input.Fill(data + 1, size - 1);
  output.Fill(nullptr, 0);
  AttachTextStream(body, input.Open());
  AttachOutputFile(out, output.Open());
  if (CopyBody(body, out, &fast).outcome != BodyOutcome::Copied || !OutputFlush(out)) {
    std::abort();
  }
  out.file.Close();
  const std::string all = Expected(data + 1, size - 1, 0, &expectedBytes);
  if (output.Contents() != plain.ConvertText(all)) std::abort();
  return 0;
}
