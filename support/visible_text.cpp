#include "support/visible_text.h"

#include "support/utf8.h"

namespace {

bool IsC0Control(unsigned char byte) {
  return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

}  // namespace

void AppendHexEscape(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0xF]);
}

void AppendVisible(std::string& out, std::string_view text, const Visibility& visibility) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char byte = bytes[at];
    if (byte == 0x01 && visibility.caretSoh) {
      out += "^A";
    } else if (IsC0Control(byte) || (byte == '\t' && visibility.tab) ||
               (byte == '\\' && visibility.backslash)) {
      AppendHexEscape(out, byte);
    } else if (byte >= 0x80 && visibility.c1) {
      std::size_t count = Utf8SequenceLength(bytes + at, text.size() - at);
      const bool c1 =
          count == 0 ? byte <= 0x9F : count == 2 && byte == 0xC2 && bytes[at + 1] <= 0x9F;
      if (count == 0) count = 1;
      for (std::size_t i = 0; i < count; ++i) {
        if (c1) {
          AppendHexEscape(out, bytes[at + i]);
        } else {
          out.push_back(static_cast<char>(bytes[at + i]));
        }
      }
      at += count;
      continue;
    } else {
      out.push_back(static_cast<char>(byte));
    }
    ++at;
  }
}

std::string QuotedVisible(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  AppendVisible(quoted, text, kMessageVisibility);
  quoted.push_back('"');
  return quoted;
}

std::string VisibleCopy(std::string_view text, const Visibility& visibility) {
  std::string out;
  out.reserve(text.size());
  AppendVisible(out, text, visibility);
  return out;
}
