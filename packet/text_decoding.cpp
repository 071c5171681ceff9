#include "packet/text_decoding.h"

#include <iconv.h>

#include <cstring>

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

// Whether a UTF-8 sequence is a C1 control (U+0080..U+009F).
bool IsC1(const unsigned char* sequence, std::size_t length) {
  return length == 2 && sequence[0] == 0xC2 && sequence[1] <= 0x9F;
}

// The decoding for a single-byte set by its CHRS identifier; UTF-8 when the
// converter does not know it.
TextDecoding DecodingForSet(const std::string& identifier) {
  TextDecoding decoding;
  const iconv_t handle = iconv_open("UTF-8", IconvNameFor(identifier));
  if (handle == reinterpret_cast<iconv_t>(-1)) return decoding;
  decoding.table = true;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    char in = static_cast<char>(byte);
    char* inPointer = &in;
    std::size_t inLeft = 1;
    char out[8];
    char* outPointer = out;
    std::size_t outLeft = sizeof out;
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    if (iconv(handle, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<std::size_t>(-1) &&
        inLeft == 0) {
      decoding.bytes[byte - 0x80].assign(out, static_cast<std::size_t>(outPointer - out));
    }
  }
  iconv_close(handle);
  return decoding;
}

}  // namespace

const TextDecoding& TextDecodings::For(std::string_view text) {
  std::string identifier;
  int level = 0;
  if (!FindChrsLine(text, &identifier, &level) || level >= 4) identifier.clear();
  // A packet's messages nearly always name one set: it is made once.
  if (!made_ || identifier != identifier_) {
    decoding_ = identifier.empty() ? TextDecoding{} : DecodingForSet(identifier);
    identifier_ = identifier;
    made_ = true;
  }
  return decoding_;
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
      const auto* shown = reinterpret_cast<const unsigned char*>(decoded.data());
      if (decoded.empty() || IsC1(shown, decoded.size())) {
        AppendHexEscape(out, byte);
      } else {
        out += decoded;
      }
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(bytes + at, text.size() - at);
    if (length < 2 || IsC1(bytes + at, length)) {
      const std::size_t count = length < 2 ? 1 : length;
      for (std::size_t i = 0; i < count; ++i)
        AppendHexEscape(out, bytes[at + i]);
      at += count;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
}
