/*
 * Runs start words and letter strings through ParseAttributeLetters, which changes the word in
 * place: known letters of either case OR in their bits and other characters add nothing, so "kl"
 * on 0 gives 0x0080 | 0x0100 = 0x0180.
 */
#include "config/attribute_letters.h"

#include <gtest/gtest.h>

namespace {

TEST(AttributeLetters, LettersAddTheirBits) {
  struct Case {
    AttributeWord start;
    const char* letters;
    AttributeWord result;
  } cases[] = {
      {0, "pk", 0x0081},
      {0, "PK", 0x0081},
      {0, "Private Local", 0x0121},  // every letter counts on its own
      {0, "PTL", 0x0121},
      {0, "LLTTPPL", 0x0121},
      {0, "kl", 0x0180},
      {0, "", 0},
      {0, "xyz 123 -!", 0},
      {0x0081, "", 0x0081},
      {0x0081, "t", 0x00A1},  // bits accumulate, none is cleared
      {0x8000, "L", 0x8100},
  };
  for (const auto& c : cases) {
    AttributeWord word = c.start;
    ParseAttributeLetters(word, c.letters);
    EXPECT_EQ(word, c.result) << '"' << c.letters << "\" onto " << c.start;
  }
}

}  // namespace
