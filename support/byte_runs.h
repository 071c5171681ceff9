// Rewriting runs of text, a block at a time. The common case, a 64-byte
// block of ordinary bytes, is tested for the few special bytes with vector
// compares and copied whole.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextRewrite {
  bool dropZeroBytes = false;
  char lineFeedAs = '\n';
  // Off: every carriage return is dropped. On: a run of carriage returns
  // that a line feed follows is dropped (CR LF, CR CR LF: one line end);
  // every other carriage return ends a line, written as lineFeedAs, so that
  // text with carriage-return line ends (a message base's, a packet's) keeps
  // its lines.
  bool carriageReturnEndsLine = false;
};

// Room the output needs beyond the input's size: whole vectors are stored
// even where fewer bytes count.
inline constexpr std::size_t REWRITE_SLACK = 32;

struct RewriteResult {
  std::size_t produced;  // bytes written to the output
  std::size_t consumed;  // input bytes used up, the 0x1A included
  bool endOfText;        // a byte 0x1A ended the text
  // Carriage returns at the very end of the input, consumed but not yet
  // written: what they become depends on the byte after them.
  std::size_t trailingCarriageReturns;
};

// Copies in[0..size) to out by the text rules: carriage returns as the rule
// says and a byte 0x1A ends the text; by rule, zero bytes are dropped and
// line feeds replaced. out has room for size + REWRITE_SLACK bytes and does
// not overlap in.
RewriteResult RewriteTextRun(const char* in, std::size_t size, char* out, const TextRewrite& rule);

// The vector width the rewrite runs with: the best the processor has, or,
// for the tests and the fuzzer (so that every width is checked on every
// machine), one forced. A width the build or the processor lacks is
// ignored.
enum class RewriteLanes { Best, Bytes, Sse2, Avx2 };
bool HasRewriteLanes(RewriteLanes lanes);
void ForceRewriteLanes(RewriteLanes lanes);

// How many bytes from in on are ASCII (below 0x80), a vector at a time.
std::size_t CountAsciiRun(const char* in, std::size_t size);

// How many bytes from in on are printable ASCII (0x20..0x7E) other than
// also and other (pass a zero byte for neither), a vector at a time.
std::size_t CountPlainRun(const char* in, std::size_t size, char also, char other);

// How many bytes of in[0..size) are byte, a vector at a time.
std::size_t CountByte(const char* in, std::size_t size, char byte);
