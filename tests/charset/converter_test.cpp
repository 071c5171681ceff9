// The character-set filter: what iconv gets wrong or leaves out, and which
// input sets the tool refuses.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charset/charset_table.h"
#include "charset/converter.h"
#include "charset/input_sets.h"
#include "support/output_file.h"
#include "tests/support/test_support.h"

namespace {

std::string Convert(const char* to, const char* from, const std::string& text) {
  TextConverter converter;
  EXPECT_EQ(converter.Open(to, from), 0) << from << " into " << to;
  return converter.ConvertText(text);
}

// text through ConvertInto, cut into two blocks at split, the way the body
// goes through the staging block: what a block leaves is handed on.
std::string ConvertInBlocks(TextConverter& converter, const std::string& text, std::size_t split) {
  ScratchDir dir;
  OutputFile out;
  int error = 0;
  AttachOutputFile(out, PlatformCreateNew((dir / "out").c_str(), &error));
  const std::size_t used = converter.ConvertInto(text.data(), split, out, false);
  const std::string rest = text.substr(used);
  EXPECT_EQ(converter.ConvertInto(rest.data(), rest.size(), out, true), rest.size());
  EXPECT_TRUE(OutputFinish(out));
  return ReadFile(dir / "out");
}

struct ConversionCase {
  const char* from;
  const char* to;
  std::string in;
  std::string out;
};

TEST(Charset, ConvertsWhatIconvMishandles) {
  const ConversionCase cases[] = {
      // glibc's CP949 decoder steps over A2 E8 before it refuses it.
      {"CP949", "UTF-8", "ab" + Hex("a2 e8"), "ab?"},
      {"CP949", "UTF-8", "ab" + Hex("a2 e8") + "cd\n", "ab?cd\n"},
      {"CP949", "CP866", Hex("a2 e8"), "?"},
      {"CP949", "UTF-8", Hex("a2 e8 a2 e8") + "x", "??x"},
      // An ordinary refusal: one "?" a byte, nothing after it lost.
      {"UTF-8", "CP866", "a" + Hex("ff") + "b", "a?b"},
      // CP1258 holds a base letter back for a combining mark: the last one
      // must still come out.
      {"CP1258", "UTF-8", "abc", "abc"},
      {"CP1258", "UTF-8", "Vie" + Hex("cc"), "Vi\xc3\xa8"},
      // ISO-2022-JP ends where it started, however the text left it.
      {"ISO-2022-JP", "UTF-8", Hex("1b 24 42 30 21"), "\xe4\xba\x9c"},
      // UTF-8 kept as UTF-8: only valid sequences pass.
      {"UTF-8", "UTF-8", "\xc3\xa9" + Hex("f8 88 80 80 80") + "A", "\xc3\xa9?????A"},
      {"UTF-8", "UTF-8", Hex("f4 90 80 80 ed a0 80 c0 80") + "z", "?????????z"},
      {"UTF-8", "UTF-8", "\xf0\x9f\x98\x80" + Hex("e2 82"), "\xf0\x9f\x98\x80??"},
      // The fast way's own loop, a block cut after a lead byte: the byte
      // after the cut is the next block's, never read with this one.
      {"UTF-8", "CP850", "\xc3\xa9\xc3\xa9\xc3\xa9", Hex("82 82 82")},
      {"UTF-8", "CP866", "x\xd0\x96\xd0\x96 \xd0\x96\xd0\x96\xd0\x96", Hex("78 86 86 20 86 86 86")},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(ToHex(Convert(c.to, c.from, c.in)), ToHex(c.out)) << c.from << " " << ToHex(c.in);
    // Cut anywhere, the same bytes come out.
    for (std::size_t split = 0; split <= c.in.size(); ++split) {
      TextConverter converter;
      ASSERT_EQ(converter.Open(c.to, c.from), 0);
      EXPECT_EQ(ToHex(ConvertInBlocks(converter, c.in, split)), ToHex(c.out))
          << c.from << " " << ToHex(c.in) << " cut at " << split;
    }
  }
}

// The decoding runs 1,024 characters at a time: a refused sequence at any
// place near the end of such a run still becomes its "?", whether the text
// is converted whole or cut anywhere around it.
TEST(Charset, ARefusalAtTheEndOfAConversionRunKeepsItsReplacement) {
  for (const char* from : {"CP949", "UHC"}) {
    for (std::size_t before = 1016; before <= 1028; ++before) {
      const std::string text = std::string(before, 'a') + Hex("a2 e8") + "cd";
      const std::string expected = std::string(before, 'a') + "?cd";
      EXPECT_EQ(Convert("UTF-8", from, text), expected) << from << " at " << before;
      for (std::size_t split = before - 2; split <= before + 3; ++split) {
        TextConverter converter;
        ASSERT_EQ(converter.Open("CP866", from), 0);
        EXPECT_EQ(ConvertInBlocks(converter, text, split), expected)
            << from << " at " << before << " cut at " << split;
      }
    }
  }
}

// Transliteration follows the C.UTF-8 tables whatever locale the caller
// runs in (cron's is C, where glibc would make "?" of these).
TEST(Charset, TransliteratesTheSameInEveryLocale) {
  const std::string name = "Pawe\xc5\x82 \xc5\xbb\xc3\xb3\xc5\x82\xc4\x87";
  for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    EXPECT_EQ(ToHex(Convert("CP437", "UTF-8", name)), ToHex("Pawel Z\xa2lc")) << locale;
    EXPECT_EQ(ToHex(Convert("ISO-8859-1", "UTF-8", name)), ToHex("Pawel Z\xf3lc")) << locale;
    TextConverter plain;
    ASSERT_EQ(plain.Open("CP437", "UTF-8", ConversionPath::Iconv), 0);
    EXPECT_EQ(ToHex(plain.ConvertText(name)), ToHex("Pawel Z\xa2lc")) << locale;
  }
  std::setlocale(LC_ALL, "C");
}

TEST(Charset, EveryTextStartsFromTheInitialState) {
  TextConverter converter;
  ASSERT_EQ(converter.Open("UTF-8", "ISO-2022-JP"), 0);
  EXPECT_EQ(converter.ConvertText(Hex("1b 24 42 30 21")), "\xe4\xba\x9c");
  EXPECT_EQ(converter.ConvertText("0!"), "0!");
}

TEST(Charset, UnknownSetsAreRefusedAsSuch) {
  TextConverter converter;
  EXPECT_EQ(converter.Open("UTF-8", "NO-SUCH-SET"), EINVAL);
  EXPECT_FALSE(converter.IsOpen());
  EXPECT_EQ(InputCharsetProblem("NO-SUCH-SET"), EINVAL);
  EXPECT_EQ(InputCharsetProblem("UTF-16"), EINVAL);      // ASCII is not ASCII there
  EXPECT_EQ(InputCharsetProblem("ISIRI-3342"), EINVAL);  // 0x80..0x9F decode to C0
  EXPECT_EQ(InputCharsetProblem("CP866"), 0);
  EXPECT_EQ(InputCharsetProblem("CP949"), 0);
}

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// A control byte in what the decoder made that the text did not hold: the
// text's only controls are the byte after a lead byte, one pair at a time.
TEST(Charset, NoAcceptedInputSetDecodesToAControlCharacter) {
  const std::vector<std::string> names = IconvNames();
  if (names.empty()) GTEST_SKIP() << "iconv -l lists nothing here";
  int accepted = 0;
  for (const std::string& name : names) {
    if (InputCharsetProblem(name.c_str()) != 0) continue;
    ++accepted;
    TextConverter converter;
    ASSERT_EQ(converter.Open("UTF-8", name.c_str()), 0) << name;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
      for (int next = 0; next <= 0xFF; ++next) {
        const std::string pair{static_cast<char>(lead), static_cast<char>(next)};
        const std::string decoded = converter.ConvertText(pair);
        int controls = 0;
        for (const char c : decoded)
          controls += IsControl(static_cast<unsigned char>(c));
        ASSERT_LE(controls, IsControl(static_cast<unsigned char>(next)) ? 1 : 0)
            << name << " decodes " << ToHex(pair) << " to " << ToHex(decoded);
      }
    }
  }
  EXPECT_GT(accepted, 100);
}

}  // namespace

namespace {

std::string Utf8Of(std::uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return out;
}

// The same text through the fast way and through iconv alone.
void ExpectSameBytes(const char* to, const char* from, const std::string& text,
                     const std::string& what) {
  TextConverter fast, plain;
  ASSERT_EQ(fast.Open(to, from, ConversionPath::Fastest), 0);
  ASSERT_EQ(plain.Open(to, from, ConversionPath::Iconv), 0);
  const std::string expected = plain.ConvertText(text);
  const std::string got = fast.ConvertText(text);
  if (got == expected) return;
  ADD_FAILURE() << from << " into " << to << ", " << what << ": " << ToHex(got) << " vs "
                << ToHex(expected);
}

TEST(Charset, TheFastWayGivesIconvsBytesForEveryCharacter) {
  for (const CharsetEntry& target : PacketCharsets()) {
    // A block at a time, each character between blanks and in a run with
    // its neighbours, so that a fault names its block.
    for (std::uint32_t start = 0x20; start < 0xFFFE; start += 256) {
      std::string text;
      for (std::uint32_t code = start; code < start + 256 && code <= 0xFFFD; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        text += Utf8Of(code);
        if (code % 3 == 0) text += ' ';
      }
      char what[32];
      std::snprintf(what, sizeof what, "from U+%04X", static_cast<unsigned>(start));
      // Twice: the second time round every character is known, and the
      // vector loop, which takes only known ones, runs too.
      ExpectSameBytes(target.iconvName, "UTF-8", text + text, what);
    }
  }
}

TEST(Charset, TheFastWayGivesIconvsBytesForEverySingleByte) {
  std::string every;
  for (int byte = 0x20; byte <= 0xFF; ++byte)
    every.push_back(static_cast<char>(byte));
  // Every one-byte set a packet may be in, and others a text is written in.
  std::vector<std::string> inputs = {"KOI8-R", "KOI8-U", "CP1255", "ISO-8859-7", "MACINTOSH"};
  for (const CharsetEntry& set : PacketCharsets()) {
    if (set.singleByte) inputs.push_back(set.iconvName);
  }
  for (const std::string& input : inputs) {
    for (const CharsetEntry& target : PacketCharsets()) {
      ExpectSameBytes(target.iconvName, input.c_str(), every + "\n" + every, "0x20-0xFF");
    }
  }
}

TEST(Charset, TheFastWayGivesIconvsBytesForBrokenUtf8) {
  const std::string cases[] = {
      Hex("f8 88 80 80 80 41"), Hex("f4 90 80 80 41"), Hex("ed a0 80 41"),
      Hex("c0 80 41"),          Hex("e2 82 41 e2 82"), Hex("80 81 41"),
      Hex("d0 9f d1"),          Hex("fe ff 41"),       "a" + Hex("e2 82 ac") + "b" + Hex("ff"),
  };
  for (const std::string& text : cases) {
    for (const CharsetEntry& target : PacketCharsets())
      ExpectSameBytes(target.iconvName, "UTF-8", text, ToHex(text));
  }
  // The same inside long Cyrillic runs, which the vector loop takes 32
  // bytes at a time: each fault at every place in such a block, the block
  // ending on a lead among them.
  std::string cyrillic;
  for (int i = 0; i < 40; ++i)
    cyrillic += "\xd0\x96";
  for (const std::string& fault : cases) {
    for (std::size_t shift = 0; shift <= 33; ++shift) {
      const std::string text = std::string(shift, 'a') + cyrillic + fault + cyrillic;
      ExpectSameBytes("CP866", "UTF-8", text, std::to_string(shift) + " then " + ToHex(fault));
    }
  }
}

}  // namespace
