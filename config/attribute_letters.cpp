/*
 * Turns attribute letters into bits, and lists or warns about them, all from the one table
 * ATTRIBUTE_LETTERS, so a new row there reaches each of these.
 */
#include "config/attribute_letters.h"

#include "support/ascii_case.h"

AttributeWord AttributeBitOf(char c) {
  const char letter = FoldAscii(c);
  for (const AttributeLetter& entry : ATTRIBUTE_LETTERS) {
    if (entry.letter == letter) return entry.bit;
  }
  // 0 doubles as "no such letter": ORed in it changes nothing, and AttributeWordWarning tests for
  // it, so no row may carry a bit of 0.
  return 0;
}

void ParseAttributeLetters(AttributeWord& word, const char* text) {
  if (text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p)
    word |= AttributeBitOf(*p);
}

std::string AttributeWordWarning(const char* letters, const std::string& shown) {
  for (const char* p = letters; *p != '\0'; ++p) {
    if (AttributeBitOf(*p) == 0) {
      return "attribute word " + shown + " has characters that are not attribute letters (" +
             AttributeLetterList(false) + ")";
    }
  }
  return "";
}

std::string AttributeLetterList(bool withMeanings) {
  std::string list;
  for (const AttributeLetter& entry : ATTRIBUTE_LETTERS) {
    if (!list.empty()) list += ", ";
    list += entry.letter;
    if (withMeanings) list.append(" (").append(entry.meaning) += ')';
  }
  return list;
}
