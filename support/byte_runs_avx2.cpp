// The text rewrite for machines with AVX2, 32 bytes a lane; built with -mavx2
// and called only where the processor has it.
#include <immintrin.h>

#include "support/avx2_pack.h"
#include "support/byte_runs.h"
#include "support/byte_runs_kernel.h"

namespace {

using avx2_pack::PackVector;

// The special bytes by one shuffle and one compare: a table by the low four
// bits holds the one special byte with those bits (0x80, which no byte
// below 0x80 equals, for the others); the shuffle writes zero for bytes
// from 0x80 on, which are never zero themselves.
struct ShuffleSpecials {
  explicit ShuffleSpecials(bool dropZeroBytes)
      : table(_mm256_setr_epi8(static_cast<char>(dropZeroBytes ? 0x00 : 0x80), -128, -128, -128,
                               -128, -128, -128, -128, -128, -128, 0x1A, -128, -128, 0x0D, -128,
                               -128, static_cast<char>(dropZeroBytes ? 0x00 : 0x80), -128, -128,
                               -128, -128, -128, -128, -128, -128, -128, 0x1A, -128, -128, 0x0D,
                               -128, -128)) {}
  __m256i operator()(__m256i bytes) const {
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, bytes), bytes);
  }
  __m256i table;
};

struct Avx2Lanes {
  using Vector = __m256i;
  static constexpr std::size_t kWidth = 32;
  static Vector Load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const Vector*>(p));
  }
  static void Store(char* p, Vector v) { _mm256_storeu_si256(reinterpret_cast<Vector*>(p), v); }
  static Vector Splat(char c) { return _mm256_set1_epi8(c); }
  static Vector Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  static Vector Xor(Vector a, Vector b) { return _mm256_xor_si256(a, b); }
  static unsigned Bits(Vector v) { return static_cast<unsigned>(_mm256_movemask_epi8(v)); }
  using SpecialTest = ShuffleSpecials;

  // The bytes of a block that keep marks, mapped first (line feeds
  // replaced), packed to out. Writes up to 64 bytes; returns how many
  // count.
  static constexpr bool kPacks = true;
  template <class Map>
  static std::size_t Pack(const Vector (&block)[2], std::uint64_t keep, Map map, char* out) {
    char* const start = out;
    for (int half = 0; half < 2; ++half)
      out = PackVector(out, map(block[half]), static_cast<unsigned>(keep >> (32 * half)));
    return static_cast<std::size_t>(out - start);
  }
};

}  // namespace

RewriteResult RewriteTextRunAvx2(const char* in, std::size_t size, char* out,
                                 const TextRewrite& rule) {
  return byte_runs_kernel::Rewrite<Avx2Lanes>(in, size, out, rule);
}
