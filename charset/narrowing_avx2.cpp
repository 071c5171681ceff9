// The UTF-8 narrowing for machines with AVX2; built with -mavx2 and called
// only where the processor has it.
#include <immintrin.h>

#include "charset/narrowing.h"
#include "support/avx2_pack.h"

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
    out = avx2_pack::PackVector(out, result, keep);
    at += count;
  }
  return NarrowResult{at, out};
}
