// The text rewrite for machines with AVX2, 32 bytes a lane; built with -mavx2
// and called only where the processor has it.
#include <immintrin.h>

#include "support/byte_runs.h"
#include "support/byte_runs_kernel.h"

namespace {

// For each byte of keep bits, the positions of its set bits in order, then
// 0x80 (which the shuffle writes as zero): packs the kept bytes of eight to
// their front.
struct PackOrders {
  unsigned char order[256][8];
  constexpr PackOrders() : order{} {
    for (int keep = 0; keep < 256; ++keep) {
      int count = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if ((keep >> bit) & 1) order[keep][count++] = static_cast<unsigned char>(bit);
      }
      for (; count < 8; ++count)
        order[keep][count] = 0x80;
    }
  }
};
constexpr PackOrders kPackOrders;

// The kept bytes of the eight at offset (0 or 8) in lane, stored at out;
// eight bytes are written, the count kept counts.
char* PackEight(char* out, __m128i lane, unsigned keep, int offset) {
  const __m128i order =
      _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPackOrders.order[keep])),
                   _mm_set1_epi8(static_cast<char>(offset)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(lane, order));
  return out + __builtin_popcount(keep);
}

// The kept bytes of 32, by one bit each, packed to out; up to 32 bytes are
// written, the count kept counts.
char* PackVector(char* out, __m256i bytes, unsigned keep) {
  const __m128i low = _mm256_castsi256_si128(bytes);
  const __m128i upper = _mm256_extracti128_si256(bytes, 1);
  out = PackEight(out, low, keep & 0xFF, 0);
  out = PackEight(out, low, (keep >> 8) & 0xFF, 8);
  out = PackEight(out, upper, (keep >> 16) & 0xFF, 0);
  return PackEight(out, upper, keep >> 24, 8);
}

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

namespace {

__m256i Splat(int byte) {
  return _mm256_set1_epi8(static_cast<char>(byte));
}

}  // namespace

NarrowResult NarrowUtf8RunAvx2(const unsigned char* in, std::size_t size, std::size_t at, char* out,
                               const char* limit, const NarrowTables& tables) {
  constexpr std::size_t kWidth = 32;
  while (size - at > kWidth && limit - out >= static_cast<std::ptrdiff_t>(NARROW_ROOM)) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
    const unsigned high = static_cast<unsigned>(_mm256_movemask_epi8(bytes));
    if (high == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
      out += kWidth;
      at += kWidth;
      continue;
    }
    // Continuation bytes are 10xxxxxx; two-byte leads 0xC2..0xDF (0xC0 and
    // 0xC1 would be overlong). Anything else from 0x80 on ends the run here.
    const unsigned continuations = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bytes, Splat(0xC0)), Splat(0x80))));
    const __m256i fromLead = _mm256_sub_epi8(bytes, Splat(0xC2));
    unsigned leads = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(fromLead, Splat(0x1D)), fromLead)));
    if ((high & ~(leads | continuations)) != 0) break;
    // A lead in the last byte waits for the next block.
    std::size_t count = kWidth;
    if (leads >> 31) {
      leads &= 0x7FFFFFFFu;
      count = kWidth - 1;
    }
    // Every lead followed by a continuation byte, and every continuation
    // byte by a lead preceded: else the text is not valid UTF-8 here.
    if (continuations != leads << 1) break;

    // The continuation byte's low six bits beside its lead, as indexes into
    // each quarter of a row: those outside a quarter get the top bit, which
    // makes the shuffle write zero.
    const __m256i index = _mm256_and_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at + 1)), Splat(0x3F));
    __m256i quarter[4];
    for (int k = 0; k < 4; ++k)
      quarter[k] = _mm256_adds_epu8(_mm256_sub_epi8(index, Splat(16 * k)), Splat(0x70));

    __m256i result = bytes;
    unsigned pending = leads;
    while (pending != 0) {
      const unsigned char lead = in[at + static_cast<unsigned>(__builtin_ctz(pending))];
      const unsigned char* row = tables.bytes[lead - 0xC0u];
      __m256i mapped = _mm256_setzero_si256();
      for (int k = 0; k < 4; ++k) {
        const __m256i part = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * k)));
        mapped = _mm256_or_si256(mapped, _mm256_shuffle_epi8(part, quarter[k]));
      }
      const __m256i mine = _mm256_cmpeq_epi8(bytes, Splat(lead));
      pending &= ~static_cast<unsigned>(_mm256_movemask_epi8(mine));
      result = _mm256_blendv_epi8(result, mapped, mine);
    }
    // A character not known yet, or that does not become one byte, is the
    // caller's.
    const unsigned unknown = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(result, _mm256_setzero_si256())));
    if ((unknown & leads) != 0) break;

    // Every byte but the continuations, packed eight at a time.
    const unsigned keep = ~continuations & (count == kWidth ? 0xFFFFFFFFu : 0x7FFFFFFFu);
    out = PackVector(out, result, keep);
    at += count;
  }
  return NarrowResult{at, out};
}
