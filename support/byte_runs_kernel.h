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

// How many bytes from in on are printable ASCII (0x20..0x7E) other than
// also and other (a zero byte for neither): below 0x20 is where the three
// top bits are clear, from 0x80 on where the top bit is set.
template <class Lanes>
static inline std::size_t PlainRun(const char* in, std::size_t size, char also, char other) {
  const typename Lanes::Vector top = Lanes::Splat(static_cast<char>(0xE0));
  const typename Lanes::Vector zero = Lanes::Splat(0);
  const typename Lanes::Vector del = Lanes::Splat(0x7F);
  const typename Lanes::Vector first = Lanes::Splat(also);
  const typename Lanes::Vector second = Lanes::Splat(other);
  std::size_t at = 0;
  for (; at + Lanes::kWidth <= size; at += Lanes::kWidth) {
    const typename Lanes::Vector bytes = Lanes::Load(in + at);
    const typename Lanes::Vector special =
        Lanes::Or(Lanes::Or(Lanes::Equal(Lanes::And(bytes, top), zero), Lanes::Equal(bytes, del)),
                  Lanes::Or(Lanes::Equal(bytes, first), Lanes::Equal(bytes, second)));
    const unsigned stops = Lanes::Bits(Lanes::Or(special, bytes));
    if (stops != 0) return at + static_cast<std::size_t>(__builtin_ctz(stops));
  }
  for (; at < size; ++at) {
    const char byte = in[at];
    if (byte < 0x20 || byte > 0x7E || byte == also || byte == other) break;
  }
  return at;
}

// The set bits of a mask, by shifts and adds: a popcount instruction is
// not there on every processor the build runs on, and its library call
// costs more than this.
static inline std::size_t SetBits(std::uint64_t mask) {
  mask -= (mask >> 1) & 0x5555555555555555u;
  mask = (mask & 0x3333333333333333u) + ((mask >> 2) & 0x3333333333333333u);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::size_t>((mask * 0x0101010101010101u) >> 56);
}

// How many bytes of in[0..size) are byte, a 64-byte block at a time.
template <class Lanes>
static inline std::size_t ByteCount(const char* in, std::size_t size, char byte) {
  const typename Lanes::Vector wanted = Lanes::Splat(byte);
  std::size_t count = 0;
  std::size_t at = 0;
  for (; at + kBlock <= size; at += kBlock) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kBlock / Lanes::kWidth; ++k) {
      const unsigned bits =
          Lanes::Bits(Lanes::Equal(Lanes::Load(in + at + k * Lanes::kWidth), wanted));
      mask |= static_cast<std::uint64_t>(bits) << (k * Lanes::kWidth);
    }
    count += SetBits(mask);
  }
  for (; at < size; ++at)
    count += in[at] == byte ? 1 : 0;
  return count;
}

// Whether each byte is one a rule is about (carriage return, end of text
// and, by rule, zero), by compares.
template <class Lanes>
struct CompareSpecials {
  using Vector = typename Lanes::Vector;
  explicit CompareSpecials(bool dropZeroBytes)
      : carriageReturn(Lanes::Splat(kCarriageReturn)),
        endOfText(Lanes::Splat(kEndOfText)),
        zero(Lanes::Splat(0)),
        zeroMatters(Lanes::Splat(dropZeroBytes ? -1 : 0)) {}
  Vector operator()(Vector bytes) const {
    return Lanes::Or(Lanes::Or(Lanes::Equal(bytes, carriageReturn), Lanes::Equal(bytes, endOfText)),
                     Lanes::And(Lanes::Equal(bytes, zero), zeroMatters));
  }
  Vector carriageReturn, endOfText, zero, zeroMatters;
};

// Lanes supplies Vector, kWidth (1, 16 or 32), Load, Store, Splat, Equal,
// Or, And, Xor, Bits (one bit a byte, lowest byte first) and SpecialTest
// (CompareSpecials, or a quicker test of the same bytes).
//
// The rules, as the steps below apply them: a line feed is written as the
// rule's line end; a byte 0x1A ends the text; by rule, a zero byte is
// dropped; a run of carriage returns is dropped when a line feed follows it
// and otherwise (by rule) written as line ends, or always dropped.
template <class Lanes>
class Rewriter {
  using Vector = typename Lanes::Vector;
  static constexpr std::size_t kCount = kBlock / Lanes::kWidth;

 public:
  Rewriter(const char* in, std::size_t size, char* out, const TextRewrite& rule)
      : in_(in), size_(size), out_(out), rule_(rule) {}

  RewriteResult Run() {
    while (size_ - at_ >= kBlock) {
      const Taken taken = CommonBlocks(in_ + at_, size_ - at_, out_ + produced_,
                                       rule_.dropZeroBytes, rule_.lineFeedAs);
      at_ += taken.consumed;
      produced_ += taken.produced;
      if (size_ - at_ < kBlock) break;
      if (TakeBlockWithSpecials(SpecialBytes(at_))) return result_;
    }
    return Tail();
  }

 private:
  struct Taken {
    std::size_t consumed;
    std::size_t produced;
  };

  // The common cases: ordinary text, and, where the lanes can pack, blocks
  // whose only special bytes are carriage returns each followed by a line
  // feed (CR LF line ends, the byte after the block included). Each block
  // is loaded once, its carriage returns packed out, its line feeds
  // replaced. Everything lives in locals, which the byte stores cannot
  // alias.
  static Taken CommonBlocks(const char* in, std::size_t size, char* out, bool dropZeroBytes,
                            char lineFeedAs) {
    const typename Lanes::SpecialTest isSpecial(dropZeroBytes);
    const Vector lineFeed = Lanes::Splat('\n');
    const Vector carriageReturn = Lanes::Splat(kCarriageReturn);
    const auto map = [lineFeedAs](Vector bytes) { return ReplaceLineFeeds(bytes, lineFeedAs); };
    std::size_t at = 0;
    std::size_t produced = 0;
    for (; size - at >= kBlock; at += kBlock) {
      Vector bytes[kCount];
      Vector special[kCount];
      Vector any = Lanes::Splat(0);
      for (std::size_t k = 0; k < kCount; ++k) {
        bytes[k] = Lanes::Load(in + at + k * Lanes::kWidth);
        special[k] = isSpecial(bytes[k]);
        any = Lanes::Or(any, special[k]);
      }
      if (Lanes::Bits(any) == 0) {
        for (std::size_t k = 0; k < kCount; ++k)
          Lanes::Store(out + produced + k * Lanes::kWidth, map(bytes[k]));
        produced += kBlock;
        continue;
      }
      if constexpr (!Lanes::kPacks) {
        break;
      } else {
        std::uint64_t specials = 0;
        std::uint64_t returns = 0;
        std::uint64_t feeds = 0;
        for (std::size_t k = 0; k < kCount; ++k) {
          const unsigned shift = static_cast<unsigned>(k * Lanes::kWidth);
          specials |= static_cast<std::uint64_t>(Lanes::Bits(special[k])) << shift;
          returns |= static_cast<std::uint64_t>(Lanes::Bits(Lanes::Equal(bytes[k], carriageReturn)))
                     << shift;
          feeds |= static_cast<std::uint64_t>(Lanes::Bits(Lanes::Equal(bytes[k], lineFeed)))
                   << shift;
        }
        if (specials != returns || ((returns << 1) & ~feeds) != 0) break;
        if ((returns >> 63) != 0 && (size - at == kBlock || in[at + kBlock] != '\n')) break;
        produced += Lanes::Pack(bytes, ~returns, map, out + produced);
      }
    }
    return Taken{at, produced};
  }

  // One bit for each byte of the block at offset that a rule is about:
  // carriage return, end of text, and (by rule) zero.
  std::uint64_t SpecialBytes(std::size_t offset) const {
    const typename Lanes::SpecialTest isSpecial(rule_.dropZeroBytes);
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kCount; ++k) {
      const Vector special = isSpecial(Lanes::Load(in_ + offset + k * Lanes::kWidth));
      mask |= static_cast<std::uint64_t>(Lanes::Bits(special)) << (k * Lanes::kWidth);
    }
    return mask;
  }

  // bytes with their line feeds written as lineFeedAs.
  static Vector ReplaceLineFeeds(Vector bytes, char lineFeedAs) {
    const Vector flip = Lanes::Splat(static_cast<char>('\n' ^ lineFeedAs));
    return Lanes::Xor(bytes, Lanes::And(Lanes::Equal(bytes, Lanes::Splat('\n')), flip));
  }

  // The vector at offset with its line feeds replaced.
  Vector Mapped(std::size_t offset) const {
    return ReplaceLineFeeds(Lanes::Load(in_ + offset), rule_.lineFeedAs);
  }

  // Copies the run [start, stop) of ordinary bytes with whole-vector stores
  // (what they write beyond the run, the next store covers); the input's
  // last few bytes one at a time, so as never to read past its end.
  void CopyRun(std::size_t start, std::size_t stop) {
    std::size_t from = start;
    for (; from < stop && from + Lanes::kWidth <= size_; from += Lanes::kWidth)
      Lanes::Store(out_ + produced_ + (from - start), Mapped(from));
    for (; from < stop; ++from)
      out_[produced_ + (from - start)] = in_[from] == '\n' ? rule_.lineFeedAs : in_[from];
    produced_ += stop - start;
  }

  // The run of carriage returns from first on: when it ends before the
  // input does, it is dropped if a line feed follows and otherwise written
  // as line ends. Returns where the run ends.
  std::size_t TakeCarriageReturns(std::size_t first) {
    std::size_t end = first + 1;
    while (end < size_ && in_[end] == kCarriageReturn)
      ++end;
    if (end < size_ && in_[end] != '\n') {
      for (std::size_t k = first; k < end; ++k)
        out_[produced_++] = rule_.lineFeedAs;
    }
    return end;
  }

  // The block at at_, whose special bytes are set in mask: the runs between
  // them copied, each special byte taken by its rule. True when the text
  // ended here (result_ says how); else at_ moves past the block, or past a
  // run of carriage returns that goes beyond it.
  bool TakeBlockWithSpecials(std::uint64_t mask) {
    std::size_t start = at_;
    const std::size_t blockEnd = at_ + kBlock;
    while (mask != 0) {
      const std::size_t stop = at_ + static_cast<unsigned>(__builtin_ctzll(mask));
      mask &= mask - 1;
      if (stop < start) continue;  // inside a run of carriage returns already taken
      CopyRun(start, stop);
      if (in_[stop] == kEndOfText) return End(stop + 1, true, 0);
      start = stop + 1;
      if (in_[stop] != kCarriageReturn || !rule_.carriageReturnEndsLine) continue;
      const std::size_t end = TakeCarriageReturns(stop);
      if (end == size_) return End(size_, false, end - stop);
      start = end;
      if (end > blockEnd) {
        at_ = end;
        return false;
      }
    }
    CopyRun(start, blockEnd);
    at_ = blockEnd;
    return false;
  }

  // Fewer bytes than a block are left: one at a time.
  RewriteResult Tail() {
    while (at_ < size_) {
      const char byte = in_[at_];
      if (byte == kEndOfText) {
        End(at_ + 1, true, 0);
        return result_;
      }
      if (byte == kCarriageReturn && rule_.carriageReturnEndsLine) {
        const std::size_t end = TakeCarriageReturns(at_);
        if (end == size_) {
          End(size_, false, end - at_);
          return result_;
        }
        at_ = end;
        continue;
      }
      ++at_;
      if (byte == kCarriageReturn || (rule_.dropZeroBytes && byte == '\0')) continue;
      out_[produced_++] = byte == '\n' ? rule_.lineFeedAs : byte;
    }
    End(size_, false, 0);
    return result_;
  }

  bool End(std::size_t consumed, bool endOfText, std::size_t trailingCarriageReturns) {
    result_ = RewriteResult{produced_, consumed, endOfText, trailingCarriageReturns};
    return true;
  }

  const char* in_;
  std::size_t size_;
  char* out_;
  const TextRewrite& rule_;
  std::size_t at_ = 0;
  std::size_t produced_ = 0;
  RewriteResult result_{};
};

template <class Lanes>
static inline RewriteResult Rewrite(const char* in, std::size_t size, char* out,
                                    const TextRewrite& rule) {
  return Rewriter<Lanes>(in, size, out, rule).Run();
}

}  // namespace byte_runs_kernel
