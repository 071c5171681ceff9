// The text rewrite over 64-byte blocks, written once for any vector width.
// Included by the translation units that instantiate it for one instruction
// set each; nothing here has external linkage, so each keeps its own copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/byte_runs.h"

namespace byte_runs_kernel {

constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = '\x1a';
constexpr std::size_t kBlock = 64;

// How many bytes from in on are ASCII (below 0x80): the top bit of each
// byte is what Bits gathers.
template <class Lanes>
static inline std::size_t AsciiRun(const char* in, std::size_t size) {
  std::size_t at = 0;
  for (; at + Lanes::kWidth <= size; at += Lanes::kWidth) {
    const unsigned high = Lanes::Bits(Lanes::Load(in + at));
    if (high != 0) return at + static_cast<std::size_t>(__builtin_ctz(high));
  }
  while (at < size && static_cast<unsigned char>(in[at]) < 0x80)
    ++at;
  return at;
}

// Lanes supplies Vector, kWidth (16 or 32), Load, Store, Splat, Equal, Or,
// And, Xor and Bits (one bit a byte, lowest byte first).
template <class Lanes>
static inline RewriteResult Rewrite(const char* in, std::size_t size, char* out,
                                    const TextRewrite& rule) {
  using Vector = typename Lanes::Vector;
  constexpr std::size_t kCount = kBlock / Lanes::kWidth;
  const Vector carriageReturn = Lanes::Splat(kCarriageReturn);
  const Vector endOfText = Lanes::Splat(kEndOfText);
  const Vector zero = Lanes::Splat(0);
  const Vector zeroMatters = Lanes::Splat(rule.dropZeroBytes ? -1 : 0);
  const Vector lineFeed = Lanes::Splat('\n');
  const Vector lineFeedFlip = Lanes::Splat(static_cast<char>('\n' ^ rule.lineFeedAs));
  std::size_t at = 0;
  std::size_t produced = 0;

  // The vector at offset with its line feeds replaced.
  auto mapped = [&](std::size_t offset) {
    const Vector bytes = Lanes::Load(in + offset);
    return Lanes::Xor(bytes, Lanes::And(Lanes::Equal(bytes, lineFeed), lineFeedFlip));
  };
  // Copies the run [start, stop) of ordinary bytes with whole-vector stores
  // (what they write beyond the run, the next store covers); the input's last
  // few bytes one at a time, so as never to read past its end.
  auto copyRun = [&](std::size_t start, std::size_t stop) {
    std::size_t from = start;
    for (; from < stop && from + Lanes::kWidth <= size; from += Lanes::kWidth) {
      Lanes::Store(out + produced + (from - start), mapped(from));
    }
    for (; from < stop; ++from) {
      out[produced + (from - start)] = in[from] == '\n' ? rule.lineFeedAs : in[from];
    }
    produced += stop - start;
  };
  // The run of carriage returns from first on: when it ends before the
  // input does, it is dropped if a line feed follows and otherwise written
  // as line ends. Returns where the run ends.
  auto takeCarriageReturns = [&](std::size_t first) {
    std::size_t end = first + 1;
    while (end < size && in[end] == kCarriageReturn)
      ++end;
    if (end < size && in[end] != '\n') {
      for (std::size_t k = first; k < end; ++k)
        out[produced++] = rule.lineFeedAs;
    }
    return end;
  };

  while (size - at >= kBlock) {
    Vector special[kCount];
    Vector any = zero;
    for (std::size_t k = 0; k < kCount; ++k) {
      const Vector bytes = Lanes::Load(in + at + k * Lanes::kWidth);
      special[k] =
          Lanes::Or(Lanes::Or(Lanes::Equal(bytes, carriageReturn), Lanes::Equal(bytes, endOfText)),
                    Lanes::And(Lanes::Equal(bytes, zero), zeroMatters));
      any = Lanes::Or(any, special[k]);
    }
    if (Lanes::Bits(any) == 0) {
      // The common case: a block of ordinary text, copied whole.
      for (std::size_t k = 0; k < kCount; ++k) {
        Lanes::Store(out + produced + k * Lanes::kWidth, mapped(at + k * Lanes::kWidth));
      }
      at += kBlock;
      produced += kBlock;
      continue;
    }
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kCount; ++k) {
      mask |= static_cast<std::uint64_t>(Lanes::Bits(special[k])) << (k * Lanes::kWidth);
    }
    std::size_t start = at;
    const std::size_t blockEnd = at + kBlock;
    std::size_t resume = blockEnd;
    while (mask != 0) {
      const std::size_t stop = at + static_cast<unsigned>(__builtin_ctzll(mask));
      mask &= mask - 1;
      if (stop < start) continue;  // inside a run of carriage returns already taken
      copyRun(start, stop);
      if (in[stop] == kEndOfText) return {produced, stop + 1, true, 0};
      start = stop + 1;
      if (in[stop] != kCarriageReturn || !rule.carriageReturnEndsLine) continue;
      const std::size_t end = takeCarriageReturns(stop);
      if (end == size) return {produced, size, false, end - stop};
      start = end;
      if (end > blockEnd) {
        resume = end;
        break;
      }
    }
    if (resume == blockEnd) copyRun(start, blockEnd);
    at = resume;
  }

  while (at < size) {
    const char byte = in[at];
    if (byte == kEndOfText) return {produced, at + 1, true, 0};
    if (byte == kCarriageReturn && rule.carriageReturnEndsLine) {
      const std::size_t end = takeCarriageReturns(at);
      if (end == size) return {produced, size, false, end - at};
      at = end;
      continue;
    }
    ++at;
    if (byte == kCarriageReturn || (rule.dropZeroBytes && byte == '\0')) continue;
    out[produced++] = byte == '\n' ? rule.lineFeedAs : byte;
  }
  return {produced, size, false, 0};
}

}  // namespace byte_runs_kernel
