// What the viewer makes of a message's text: decoded through its CHRS line,
// and never a byte that could drive the terminal, whatever the set.
#include "charset/text_decoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/test_support.h"
#include "support/utf8.h"

namespace {

std::string Shown(const std::string& chrs, const std::string& text) {
  const std::string message = chrs.empty() ? text
                                           : "\x01"
                                             "CHRS: " +
                                                 chrs + "\r" + text;
  TextDecodings decodings;
  std::string out;
  AppendDecoded(out, text, decodings.For(message));
  return out;
}

TEST(TextDecoding, DecodesThroughTheSetAndEscapesEveryControl) {
  const struct {
    const char* chrs;
    std::string text, shown;
  } cases[] = {
      {"CP866 2",
       "\x86"
       "x",
       "\xd0\x96x"},
      {"+7_FIDO 2", "\x86", "\xd0\x96"},
      {"LATIN-1 2", "\xe9\x85", "\xc3\xa9\\x85"},
      {"", "\xc3\xa9\x1b[2J\x7f", "\xc3\xa9\\x1B[2J\\x7F"},
      // C1 and the bidi embeddings, overrides and isolates in UTF-8.
      {"",
       "a\xc2\x85"
       "b\xe2\x80\xae"
       "c\xe2\x81\xa7"
       "d\xe2\x80\xa9",
       "a\\xC2\\x85b\\xE2\\x80\\xAEc\\xE2\\x81\\xA7d\xe2\x80\xa9"},
      {"UTF-8 4", "\xe2\x80\xaa\xe2\x80\xac", "\\xE2\\x80\\xAA\\xE2\\x80\\xAC"},
      // Sets whose bytes decode to controls the writer never wrote as such
      // are shown as a text without CHRS: ISIRI-3342 makes 0x9B an ESC.
      {"ISIRI-3342 2", "\x9b[2J\x85", "\\x9B[2J\\x85"},
      {"ISIRI-3342 2", "\xc3\xa9", "\xc3\xa9"},
      // So are sets of more than one byte a character, and EBCDIC.
      {"CP949 2", "\xb0\xa1\xc3\xa9", "\\xB0\\xA1\xc3\xa9"},
      {"CP1390 2", "\xc1", "\\xC1"},
      {"NO-SUCH-SET 2", "\x96", "\\x96"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.chrs, c.text), c.shown) << c.chrs << " " << ToHex(c.text);
  }
}

// A code point of valid UTF-8 at text[at], and its length.
std::uint32_t CodeAt(const std::string& text, std::size_t at, std::size_t* length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + at;
  *length = Utf8SequenceLength(bytes, text.size() - at);
  if (*length == 1) return bytes[0];
  std::uint32_t code = bytes[0] & (0x7Fu >> *length);
  for (std::size_t i = 1; i < *length; ++i)
    code = code << 6 | (bytes[i] & 0x3Fu);
  return code;
}

// Every set iconv knows, named in a CHRS line, over every byte a text line
// can hold: what reaches the terminal is valid UTF-8 without a C0 control,
// DEL, a C1 control or a bidi control.
TEST(TextDecoding, NoSetIconvListsLetsAControlThrough) {
  const std::vector<std::string> names = IconvNames();
  if (names.empty()) GTEST_SKIP() << "iconv -l lists nothing here";
  std::string every;
  for (int byte = 1; byte <= 0xFF; ++byte) {
    if (byte != '\r') every.push_back(static_cast<char>(byte));
  }
  int tables = 0;
  for (const std::string& name : names) {
    TextDecodings decodings;
    const TextDecoding& decoding = decodings.For(
        "\x01"
        "CHRS: " +
        name + " 2\r");
    tables += decoding.table;
    std::string out;
    AppendDecoded(out, every, decoding);
    for (std::size_t at = 0; at < out.size();) {
      std::size_t length = 0;
      const std::uint32_t code = CodeAt(out, at, &length);
      ASSERT_NE(length, 0u) << name << ": not UTF-8 at " << at << ": " << ToHex(out.substr(at, 4));
      const bool unsafe = code < 0x20 || (code >= 0x7F && code <= 0x9F) ||
                          (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
      ASSERT_FALSE(unsafe) << name << " lets U+" << std::hex << code << " through";
      at += length;
    }
  }
  // The sets a FidoNet text is written in are still decoded.
  EXPECT_GT(tables, 100);
  for (const char* name : {"CP437", "CP866", "CP1251", "KOI8-R", "ISO-8859-5", "ISO-8859-8"}) {
    TextDecodings decodings;
    EXPECT_TRUE(decodings
                    .For("\x01"
                         "CHRS: " +
                         std::string(name) + " 2\r")
                    .table)
        << name;
  }
}

TEST(TextDecoding, EachSetIsDecodedOnceHoweverTheMessagesAlternate) {
  TextDecodings decodings;
  const std::string cyrillic =
      "\x01"
      "CHRS: CP866 2\r";
  const std::string latin =
      "\x01"
      "CHRS: LATIN-1 2\r";
  const TextDecoding& first = decodings.For(cyrillic);
  for (int i = 0; i < 10; ++i) {
    decodings.For(latin);
    EXPECT_EQ(&decodings.For(cyrillic), &first);
  }
  EXPECT_EQ(decodings.made(), 2u);
  // What was handed out first still decodes as CP866.
  std::string out;
  AppendDecoded(out, "\x86", first);
  EXPECT_EQ(out, "\xd0\x96");
}

}  // namespace
