// Packing the bytes a mask keeps to the front of a vector, with AVX2: the
// body rewrite drops carriage returns this way, the UTF-8 narrowing the
// continuation bytes. Include only where the file is built with -mavx2.
#pragma once

#include <immintrin.h>

namespace avx2_pack {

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
inline constexpr PackOrders kPackOrders;

// The kept bytes of the eight at offset (0 or 8) in lane, stored at out;
// eight bytes are written, the count kept counts.
inline char* PackEight(char* out, __m128i lane, unsigned keep, int offset) {
  const __m128i order =
      _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPackOrders.order[keep])),
                   _mm_set1_epi8(static_cast<char>(offset)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(lane, order));
  return out + __builtin_popcount(keep);
}

// The kept bytes of 32, by one bit each, packed to out; up to 32 bytes are
// written, the count kept counts.
inline char* PackVector(char* out, __m256i bytes, unsigned keep) {
  const __m128i low = _mm256_castsi256_si128(bytes);
  const __m128i upper = _mm256_extracti128_si256(bytes, 1);
  out = PackEight(out, low, keep & 0xFF, 0);
  out = PackEight(out, low, (keep >> 8) & 0xFF, 8);
  out = PackEight(out, upper, (keep >> 16) & 0xFF, 0);
  return PackEight(out, upper, keep >> 24, 8);
}

}  // namespace avx2_pack
