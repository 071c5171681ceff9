/*
 * Binds the kernel's templates to concrete vector widths and picks one for each call. Rewriting is
 * decided at run time: a forced width comes first, then AVX2 where the build and the processor
 * both have it, then SSE2 or single bytes as the build allows. The three counting functions are
 * settled at compile time and take no notice of the forced width.
 */
#include "support/byte_runs.h"

#include "support/byte_runs_kernel.h"
#include "support/platform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One byte a lane: the same rules, for machines without the vector code,
// and for the tests, which run every width.
struct ByteLanes {
  using Vector = unsigned char;
  static constexpr std::size_t kWidth = 1;
  static Vector Load(const char* p) { return static_cast<Vector>(*p); }
  static void Store(char* p, Vector v) { *p = static_cast<char>(v); }
  static Vector Splat(char c) { return static_cast<Vector>(c); }
  // A match is all ones, as the vector compares give it, so that And can use the result as a mask
  // and Bits finds its top bit set.
  static Vector Equal(Vector a, Vector b) { return a == b ? 0xFF : 0; }
  static Vector Or(Vector a, Vector b) { return a | b; }
  static Vector And(Vector a, Vector b) { return a & b; }
  static Vector Xor(Vector a, Vector b) { return a ^ b; }
  // The top bit alone, as movemask takes it: 0x80 gives 1, 0x7F gives 0. AsciiRun relies on this
  // for raw text bytes, not only for compare results.
  static unsigned Bits(Vector v) { return v >> 7; }
  using SpecialTest = byte_runs_kernel::CompareSpecials<ByteLanes>;
  // Without packing, CommonBlocks stops at the first block holding a special byte and
  // TakeBlockWithSpecials handles it, so no Pack is needed here.
  static constexpr bool kPacks = false;
};

#if defined(__SSE2__)
struct Sse2Lanes {
  using Vector = __m128i;
  static constexpr std::size_t kWidth = 16;
  // Unaligned, since the kernel loads and stores at whatever offset the text has reached.
  static Vector Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const Vector*>(p)); }
  static void Store(char* p, Vector v) { _mm_storeu_si128(reinterpret_cast<Vector*>(p), v); }
  static Vector Splat(char c) { return _mm_set1_epi8(c); }
  static Vector Equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
  static Vector Xor(Vector a, Vector b) { return _mm_xor_si128(a, b); }
  // Sixteen bits, the first byte lowest, the rest zero: four of these shifted by 0, 16, 32 and 48
  // fill a block's 64-bit mask without overlapping.
  static unsigned Bits(Vector v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
  using SpecialTest = byte_runs_kernel::CompareSpecials<Sse2Lanes>;
  static constexpr bool kPacks = false;
};
#endif

RewriteLanes forcedLanes = RewriteLanes::Best;

}  // namespace

#if defined(SKELDA_HAVE_AVX2)
// In byte_runs_avx2.cpp, built for AVX2.
RewriteResult RewriteTextRunAvx2(const char* in, std::size_t size, char* out,
                                 const TextRewrite& rule);

namespace {

bool ProcessorHasAvx2() {
  // Asked once, on the first call, then remembered.
  static const bool avx2 = PlatformHasAvx2();
  return avx2;
}

}  // namespace
#endif

bool HasRewriteLanes(RewriteLanes lanes) {
  switch (lanes) {
    case RewriteLanes::Best:
    case RewriteLanes::Bytes:
      return true;
    case RewriteLanes::Sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case RewriteLanes::Avx2:
#if defined(SKELDA_HAVE_AVX2)
      return ProcessorHasAvx2();
#else
      return false;
#endif
  }
  return false;
}

void ForceRewriteLanes(RewriteLanes lanes) {
  // A width that is not available also undoes an earlier forced one. RewriteTextRun relies on this
  // check: its forced AVX2 case does not ask the processor again.
  forcedLanes = HasRewriteLanes(lanes) ? lanes : RewriteLanes::Best;
}

RewriteResult RewriteTextRun(const char* in, std::size_t size, char* out, const TextRewrite& rule) {
  switch (forcedLanes) {
    case RewriteLanes::Bytes:
      return byte_runs_kernel::Rewrite<ByteLanes>(in, size, out, rule);
#if defined(__SSE2__)
    case RewriteLanes::Sse2:
      return byte_runs_kernel::Rewrite<Sse2Lanes>(in, size, out, rule);
#endif
#if defined(SKELDA_HAVE_AVX2)
    case RewriteLanes::Avx2:
      return RewriteTextRunAvx2(in, size, out, rule);
#endif
    // Best ends up here and takes the widest available below.
    default:
      break;
  }
#if defined(SKELDA_HAVE_AVX2)
  if (ProcessorHasAvx2()) return RewriteTextRunAvx2(in, size, out, rule);
#endif
#if defined(__SSE2__)
  return byte_runs_kernel::Rewrite<Sse2Lanes>(in, size, out, rule);
#else
  return byte_runs_kernel::Rewrite<ByteLanes>(in, size, out, rule);
#endif
}

std::size_t CountAsciiRun(const char* in, std::size_t size) {
#if defined(__SSE2__)
  return byte_runs_kernel::AsciiRun<Sse2Lanes>(in, size);
#else
  return byte_runs_kernel::AsciiRun<ByteLanes>(in, size);
#endif
}

std::size_t CountPlainRun(const char* in, std::size_t size, char also, char other) {
#if defined(__SSE2__)
  // Passing zero for also or other excludes nothing more, as a zero byte already stops the run for
  // being below 0x20.
  return byte_runs_kernel::PlainRun<Sse2Lanes>(in, size, also, other);
#else
  return byte_runs_kernel::PlainRun<ByteLanes>(in, size, also, other);
#endif
}

std::size_t CountByte(const char* in, std::size_t size, char byte) {
#if defined(__SSE2__)
  return byte_runs_kernel::ByteCount<Sse2Lanes>(in, size, byte);
#else
  return byte_runs_kernel::ByteCount<ByteLanes>(in, size, byte);
#endif
}
