#include "support/byte_runs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/text_model.h"

namespace {

struct Rewritten {
  std::string text;
  bool ended;
};

// One run over the whole text. Carriage returns that end it are held back
// by the rewrite (their fate depends on what follows); at the end of a
// stream they are line ends, and so they are counted here.
Rewritten Rewrite(const std::string& text, const TextRewrite& rule) {
  // The exact size, so that the sanitizers catch a read past the input.
  std::unique_ptr<char[]> in(new char[text.size()]);
  std::memcpy(in.get(), text.data(), text.size());
  std::unique_ptr<char[]> out(new char[text.size() + REWRITE_SLACK]);
  const RewriteResult result = RewriteTextRun(in.get(), text.size(), out.get(), rule);
  const std::size_t end = text.find('\x1a');
  EXPECT_EQ(result.consumed, end == std::string::npos ? text.size() : end + 1) << ToHex(text);
  std::string produced(out.get(), result.produced);
  produced.append(result.trailingCarriageReturns, rule.lineFeedAs);
  return {produced, result.endOfText};
}

const TextRewrite kPlain{};
const TextRewrite kBody{true, '\r', true};

// Every vector width the build and the processor have, each forced in turn,
// and the best one, which the tool picks by itself.
std::vector<RewriteLanes> AllLanes() {
  std::vector<RewriteLanes> lanes;
  for (RewriteLanes width :
       {RewriteLanes::Bytes, RewriteLanes::Sse2, RewriteLanes::Avx2, RewriteLanes::Best}) {
    if (HasRewriteLanes(width)) lanes.push_back(width);
  }
  return lanes;
}

const char* LanesName(RewriteLanes lanes) {
  switch (lanes) {
    case RewriteLanes::Bytes:
      return "bytes";
    case RewriteLanes::Sse2:
      return "SSE2";
    case RewriteLanes::Avx2:
      return "AVX2";
    case RewriteLanes::Best:
      return "best";
  }
  return "?";
}

// Runs body once with each width forced, and puts the best back after.
template <class Body>
void ForEachLanes(Body body) {
  for (RewriteLanes lanes : AllLanes()) {
    ForceRewriteLanes(lanes);
    SCOPED_TRACE(LanesName(lanes));
    body();
  }
  ForceRewriteLanes(RewriteLanes::Best);
}

TEST(ByteRuns, HandWrittenCases) {
  struct Case {
    std::string in;
    const TextRewrite* rule;
    std::string out;
    bool ended;
  } cases[] = {
      {"Hello\r\nWorld\r\n", &kBody, "Hello\rWorld\r", false},
      {"Hello\nWorld\n", &kBody, "Hello\rWorld\r", false},
      {"Hello\nWorld\n", &kPlain, "Hello\nWorld\n", false},
      {std::string("a\0b\n", 4), &kBody, "ab\r", false},
      {std::string("a\0b\n", 4), &kPlain, std::string("a\0b\n", 4), false},
      {"a\n\x1a"
       "b\n",
       &kBody, "a\r", true},
      // Sixteen-byte chunks: a special byte at the last place, a chunk of
      // nothing but special bytes, the end of text inside the second chunk.
      {std::string(15, 'x') + "\r" + std::string(16, 'y'), &kPlain,
       std::string(15, 'x') + std::string(16, 'y'), false},
      {std::string(15, 'x') + "\r" + std::string(16, 'y'), &kBody,
       std::string(15, 'x') + "\r" + std::string(16, 'y'), false},
      {std::string(16, '\r') + "z", &kPlain, "z", false},
      {std::string(16, '\r') + "z", &kBody, std::string(16, '\r') + "z", false},
      {std::string(16, '\r') + "\nz", &kBody, "\rz", false},
      // Runs of carriage returns across the 64-byte blocks, ending at a line
      // feed (dropped) or at another byte (line ends).
      {std::string(60, 'x') + std::string(10, '\r') + "\n" + std::string(70, 'y'), &kBody,
       std::string(60, 'x') + "\r" + std::string(70, 'y'), false},
      {std::string(60, 'x') + std::string(100, '\r') + "y" + std::string(70, 'z'), &kBody,
       std::string(60, 'x') + std::string(100, '\r') + "y" + std::string(70, 'z'), false},
      {"a\rb\r\r\nc\r\x1a", &kBody, "a\rb\rc\r", true},
      {std::string(20, 'x') + "\r\n\x1a" + std::string(40, 'y'), &kBody,
       std::string(20, 'x') + "\r", true},
      {"\xff\xfe\x80\n", &kBody, "\xff\xfe\x80\r", false},
  };
  ForEachLanes([&] {
    for (const Case& c : cases) {
      const Rewritten got = Rewrite(c.in, *c.rule);
      EXPECT_EQ(ToHex(got.text), ToHex(c.out)) << ToHex(c.in);
      EXPECT_EQ(got.ended, c.ended) << ToHex(c.in);
    }
  });
}

TEST(ByteRuns, EveryWidthTheMachineHasIsTested) {
  EXPECT_TRUE(HasRewriteLanes(RewriteLanes::Bytes));
#if defined(__SSE2__)
  EXPECT_TRUE(HasRewriteLanes(RewriteLanes::Sse2));
#endif
  EXPECT_GE(AllLanes().size(), 2u);
}

TEST(ByteRuns, AgreesWithTheBytewiseRulesOnRandomText) {
  std::mt19937 random(4242);
  const char alphabet[] = {'a', 'b', 'c', 'd', ' ', '\n', '\r', '\0', '\xff', '\x1a'};
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 200, 'x');
    // Mostly ordinary text, sometimes dense with special bytes, sometimes
    // long runs of carriage returns.
    const unsigned spread = round % 2 == 0 ? 10 : 60;
    for (char& c : text) {
      const unsigned pick = random() % spread;
      c = pick < sizeof alphabet ? alphabet[pick] : static_cast<char>('e' + pick % 20);
      if (round % 3 == 2 && random() % 4 != 0) c = '\r';
    }
    if (round % 5 == 4) {
      // Lines with CR LF ends, as DOS text has them, now and then another
      // end (a lone CR or LF, CR CR LF) or a zero byte, across many blocks.
      text.clear();
      const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r", "\n", "\r\r\n"};
      while (text.size() < 600) {
        text.append(random() % 90, 'a' + static_cast<char>(random() % 26));
        if (random() % 16 == 0) text.push_back('\0');
        text += ends[random() % 10 < 8 ? 0 : random() % std::size(ends)];
      }
      if (random() % 2 == 0) text.push_back('\r');
    }
    if (random() % 2 == 0) {
      for (char& c : text)
        c = c == '\x1a' ? 'q' : c;  // no end of text
    }
    ForEachLanes([&] {
      for (const TextRewrite* rule : {&kPlain, &kBody}) {
        const Rewritten got = Rewrite(text, *rule);
        const ModelText expected = ModelRewrite(text, *rule);
        ASSERT_EQ(ToHex(got.text), ToHex(expected.text)) << ToHex(text);
        ASSERT_EQ(got.ended, expected.ended) << ToHex(text);
      }
    });
  }
}

// Each byte counted once, whether it stands in a whole 64-byte block, at
// a block's edge or in the tail.
TEST(ByteRuns, CountByteCountsEveryByte) {
  for (const std::size_t size : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 1000u}) {
    std::string text(size, 'x');
    std::size_t expected = 0;
    for (std::size_t i = 0; i < size; i += 1 + i % 7) {
      text[i] = '\r';
      ++expected;
    }
    if (size > 0) {
      expected += text.back() == '\r' ? 0 : 1;
      text.back() = '\r';
    }
    EXPECT_EQ(CountByte(text.data(), text.size(), '\r'), expected) << size;
    EXPECT_EQ(CountByte(text.data(), text.size(), '\x80'), 0u) << size;
  }
}

// A run of bytes shown as they are ends at the first control, DEL, 8-bit
// byte or named byte, wherever it stands: in a vector, at its edge or in
// the tail.
TEST(ByteRuns, CountPlainRunStopsAtTheFirstByteToShowOtherwise) {
  for (const char stop : {'\x00', '\x01', '\t', '\x1F', '\x7F', '\x80', '\xFF', '\\', '"'}) {
    for (const std::size_t at : {0u, 1u, 15u, 16u, 17u, 31u, 40u}) {
      std::string text(41, ' ');
      for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(0x20 + i % 0x5F);  // 0x20..0x7E
      for (char& byte : text) {
        if (byte == '\\' || byte == '"') byte = 'x';
      }
      text[at] = stop;
      EXPECT_EQ(CountPlainRun(text.data(), text.size(), '\\', '"'), at)
          << static_cast<int>(stop) << " at " << at;
      const bool named = stop == '\\' || stop == '"';
      EXPECT_EQ(CountPlainRun(text.data(), text.size(), '\0', '\0'), named ? text.size() : at)
          << static_cast<int>(stop) << " at " << at;
    }
  }
  EXPECT_EQ(CountPlainRun("", 0, '\0', '\0'), 0u);
}

}  // namespace
