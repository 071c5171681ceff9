#include "packet/text_decoding.h"

#include <cstdint>

#include "support/ascii_case.h"
#include "support/charset.h"
#include "support/utf8.h"
#include "support/visible_text.h"

namespace {

// FTS-5003 identifiers that are not the converter's names.
struct Alias {
  const char* identifier;
  const char* iconvName;
};
constexpr Alias kAliases[] = {{"IBMPC", "CP437"}, {"+7_FIDO", "CP866"}, {"MAC", "MACINTOSH"}};

// The identifier and level of the CHRS line, if the text has one.
bool FindChrsLine(std::string_view text, std::string* identifier, int* level) {
  constexpr std::string_view kKludge =
      "\x01"
      "CHRS:";
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\r', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.substr(0, kKludge.size()) == kKludge) {
      line.remove_prefix(kKludge.size());
      while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
      const std::size_t blank = line.find(' ');
      *identifier = std::string(line.substr(0, blank));
      *level = blank == std::string_view::npos ? 0 : line[blank + 1] - '0';
      return !identifier->empty();
    }
    start = end + 1;
  }
  return false;
}

const char* IconvNameFor(const std::string& identifier) {
  if (const CharsetEntry* entry = FindCharset(identifier.c_str())) return entry->iconvName;
  for (const Alias& alias : kAliases) {
    if (SameWordIgnoringCase(identifier.c_str(), alias.identifier)) return alias.iconvName;
  }
  return identifier.c_str();
}

// A code point in UTF-8.
std::string Utf8Of(std::uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return out;
}

// Whether a byte decodes to something a terminal may be shown: a character
// that is no control, or the C1 control of the byte's own value (Latin-1's
// 0x85 is NEL), which the view escapes as it escapes raw C1 bytes. Any other
// control would be one the text's writer never wrote as such.
bool DecodesHarmlessly(int byte, std::int32_t code) {
  if (code < 0) return true;
  if (byte < 0x80) return code == byte;
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  return !IsUnsafeCharacter(static_cast<std::uint32_t>(code)) || code == byte;
}

}  // namespace

TextDecoding DecodingForSet(const std::string& identifier) {
  TextDecoding decoding;
  std::int32_t codes[256];
  if (!DecodeEveryByte(IconvNameFor(identifier), codes)) return decoding;
  for (int byte = 0; byte <= 0xFF; ++byte) {
    if (!DecodesHarmlessly(byte, codes[byte])) return decoding;
  }
  decoding.table = true;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::int32_t code = codes[byte];
    if (code >= 0 && !IsUnsafeCharacter(static_cast<std::uint32_t>(code))) {
      decoding.bytes[byte - 0x80] = Utf8Of(static_cast<std::uint32_t>(code));
    }
  }
  return decoding;
}

const TextDecoding& TextDecodings::For(std::string_view text) {
  std::string identifier;
  int level = 0;
  if (!FindChrsLine(text, &identifier, &level) || level >= 4) return utf8_;
  const auto found = kept_.find(identifier);
  if (found != kept_.end()) return found->second;
  ++made_;
  if (kept_.size() == kMostKept) {
    beyond_ = DecodingForSet(identifier);
    return beyond_;
  }
  return kept_.emplace(identifier, DecodingForSet(identifier)).first->second;
}

void AppendDecoded(std::string& out, std::string_view text, const TextDecoding& decoding) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char byte = bytes[at];
    if (byte < 0x80) {
      std::size_t end = at + 1;
      while (end < text.size() && bytes[end] < 0x80)
        ++end;
      AppendVisible(out, text.substr(at, end - at), kViewerVisibility);
      at = end;
      continue;
    }
    if (decoding.table) {
      const std::string& decoded = decoding.bytes[byte - 0x80];
      if (decoded.empty()) {
        AppendHexEscape(out, byte);
      } else {
        out += decoded;
      }
      ++at;
      continue;
    }
    // UTF-8: a valid character as it is, unless it is a C1 or bidi control;
    // a byte that starts none, escaped.
    const std::size_t length = Utf8SequenceLength(bytes + at, text.size() - at);
    if (length < 2) {
      AppendHexEscape(out, byte);
      ++at;
      continue;
    }
    AppendVisible(out, text.substr(at, length), kViewerVisibility);
    at += length;
  }
}
