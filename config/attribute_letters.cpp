#include "config/attribute_letters.h"

void ParseAttributeLetters(AttributeWord& word, const char* text) {
  if (text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) {
    char letter = *p;
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    switch (letter) {
      case 'P':
        word |= ATTR_PRIVATE;
        break;
      case 'T':
        word |= ATTR_IN_TRANSIT;
        break;
      case 'K':
        word |= ATTR_KILL_SENT;
        break;
      case 'L':
        word |= ATTR_LOCAL;
        break;
      default:
        break;
    }
  }
}
