// The text rewrite for machines with AVX2, 32 bytes a lane; built with -mavx2
// and called only where the processor has it.
#include <immintrin.h>

#include "support/byte_runs.h"
#include "support/byte_runs_kernel.h"

namespace {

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
};

}  // namespace

RewriteResult RewriteTextRunAvx2(const char* in, std::size_t size, char* out,
                                 const TextRewrite& rule) {
  return byte_runs_kernel::Rewrite<Avx2Lanes>(in, size, out, rule);
}
