/*
 * Picks between the AVX2 loop and doing nothing on each call, from a runtime switch and a
 * processor check.
 */
#include "charset/narrowing.h"

#include "support/platform.h"

namespace {

bool narrowingEnabled = true;

}  // namespace

#if defined(SKELDA_HAVE_AVX2)
// In narrowing_avx2.cpp, built for AVX2.
NarrowResult NarrowUtf8RunAvx2(const unsigned char* in, std::size_t size, std::size_t at, char* out,
                               const char* limit, const NarrowTables& tables);
#endif

bool HasNarrowing() {
#if defined(SKELDA_HAVE_AVX2)
  // Static, so the processor is asked only on the first call.
  static const bool avx2 = PlatformHasAvx2();
  return avx2;
#else
  return false;
#endif
}

void EnableNarrowing(bool enabled) {
  narrowingEnabled = enabled;
}

NarrowResult NarrowUtf8Run(const unsigned char* in, std::size_t size, std::size_t at, char* out,
                           const char* limit, const NarrowTables& tables) {
#if defined(SKELDA_HAVE_AVX2)
  // HasNarrowing ignores the switch, so both are tested here.
  if (narrowingEnabled && HasNarrowing())
    return NarrowUtf8RunAvx2(in, size, at, out, limit, tables);
#endif
  (void)in;
  (void)size;
  (void)limit;
  (void)tables;
  // Both positions come back unchanged: nothing was read or written, and the caller continues from
  // at.
  return NarrowResult{at, out};
}
