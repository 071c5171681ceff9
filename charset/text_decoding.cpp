#include "charset/text_decoding.h"

#include <cstdint>

#include "charset/charset_table.h"
#include "charset/input_sets.h"
#include "support/byte_runs.h"
#include "support/utf8.h"
#include "support/visible_text.h"

namespace {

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
  if (!DecodeEveryByte(IconvNameForIdentifier(identifier).c_str(), codes)) return decoding;
  for (int byte = 0; byte <= 0xFF; ++byte) {
    if (!DecodesHarmlessly(byte, codes[byte])) return decoding;
  }
  decoding.table = true;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::int32_t code = codes[byte];
    if (code >= 0 && !IsUnsafeCharacter(static_cast<std::uint32_t>(code))) {
      AppendUtf8(decoding.bytes[byte - 0x80], static_cast<std::uint32_t>(code));
    }
  }
  return decoding;
}

const TextDecoding& TextDecodings::For(std::string_view text) {
  ChrsLine chrs;
  if (!FindChrsLine(text, &chrs) || chrs.level >= 4) return utf8_;
  const std::string identifier(chrs.identifier);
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
      const std::size_t end = at + CountAsciiRun(text.data() + at, text.size() - at);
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
