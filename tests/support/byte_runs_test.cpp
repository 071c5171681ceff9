#include "support/byte_runs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "support/test_support.h"

namespace {

struct Rewritten {
  std::string text;
  bool ended;
};

Rewritten Rewrite(const std::string& text, const TextRewrite& rule) {
  // The exact size, so that the sanitizers catch a read past the input.
  std::unique_ptr<char[]> in(new char[text.size()]);
  std::memcpy(in.get(), text.data(), text.size());
  std::unique_ptr<char[]> out(new char[text.size() + REWRITE_SLACK]);
  const RewriteResult result = RewriteTextRun(in.get(), text.size(), out.get(), rule);
  const std::size_t end = text.find('\x1a');
  EXPECT_EQ(result.consumed, end == std::string::npos ? text.size() : end + 1) << ToHex(text);
  return {std::string(out.get(), result.produced), result.endOfText};
}

// The rules one byte at a time, as a reader of the packet sees them.
Rewritten Model(const std::string& text, const TextRewrite& rule) {
  Rewritten result{"", false};
  for (char c : text) {
    if (c == '\x1a') return {result.text, true};
    if (c == '\r' || (rule.dropZeroBytes && c == '\0')) continue;
    result.text.push_back(c == '\n' ? rule.lineFeedAs : c);
  }
  return result;
}

const TextRewrite kPlain{};
const TextRewrite kBody{true, '\r'};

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
      {std::string(15, 'x') + "\r" + std::string(16, 'y'), &kBody,
       std::string(15, 'x') + std::string(16, 'y'), false},
      {std::string(16, '\r') + "z", &kBody, "z", false},
      {std::string(20, 'x') + "\r\n\x1a" + std::string(40, 'y'), &kBody,
       std::string(20, 'x') + "\r", true},
      {"\xff\xfe\x80\n", &kBody, "\xff\xfe\x80\r", false},
  };
  for (const Case& c : cases) {
    const Rewritten got = Rewrite(c.in, *c.rule);
    EXPECT_EQ(ToHex(got.text), ToHex(c.out)) << ToHex(c.in);
    EXPECT_EQ(got.ended, c.ended) << ToHex(c.in);
  }
}

TEST(ByteRuns, AgreesWithTheBytewiseRulesOnRandomText) {
  std::mt19937 random(4242);
  const char alphabet[] = {'a', 'b', 'c', 'd', ' ', '\n', '\r', '\0', '\xff', '\x1a'};
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 200, 'x');
    // Mostly ordinary text, sometimes dense with special bytes.
    const unsigned spread = round % 2 == 0 ? 10 : 60;
    for (char& c : text) {
      const unsigned pick = random() % spread;
      c = pick < sizeof alphabet ? alphabet[pick] : static_cast<char>('e' + pick % 20);
    }
    if (random() % 2 == 0) {
      for (char& c : text)
        c = c == '\x1a' ? 'q' : c;  // no end of text
    }
    for (const TextRewrite* rule : {&kPlain, &kBody}) {
      const Rewritten got = Rewrite(text, *rule);
      const Rewritten expected = Model(text, *rule);
      ASSERT_EQ(ToHex(got.text), ToHex(expected.text)) << ToHex(text);
      ASSERT_EQ(got.ended, expected.ended) << ToHex(text);
    }
  }
}

}  // namespace
