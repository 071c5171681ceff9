/*
 * Rewrites text so that bytes a terminal could act on come out as printable escapes. AppendVisible
 * does this for strings: it copies plain runs whole, then judges the byte that ended a run by the
 * Visibility flags; VisibleCopy and QuotedVisible build on it. PutVisible applies one fixed rule
 * straight to a stream. No state passes between calls, so a character split over two calls is
 * judged as stray bytes.
 */
#include "support/visible_text.h"

#include "support/byte_runs.h"
#include "support/utf8.h"

namespace {

// TAB is left to the caller's flags; a line feed counts as a control and comes out as "\x0A".
bool IsC0Control(unsigned char byte) {
  return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

bool IsBidiControl(std::uint32_t code) {
  return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// Whether a valid UTF-8 sequence of two or three bytes is one the
// visibility hides: a C1 control, or a bidi control.
bool HidesSequence(const unsigned char* sequence, std::size_t length,
                   const Visibility& visibility) {
  // C2 80 to C2 9F encode U+0080 to U+009F; C2 A0, the no-break space, passes.
  if (length == 2) return visibility.c1 && sequence[0] == 0xC2 && sequence[1] <= 0x9F;
  if (length != 3 || !visibility.bidi) return false;
  // E2 80 AE gives 0x2000 | 0 | 0x2E = U+202E, a bidi override.
  const std::uint32_t code = (static_cast<std::uint32_t>(sequence[0] & 0x0F) << 12) |
                             (static_cast<std::uint32_t>(sequence[1] & 0x3F) << 6) |
                             (sequence[2] & 0x3Fu);
  return IsBidiControl(code);
}

// "\xNN" for byte, into four bytes at escape.
void HexEscape(unsigned char byte, char (&escape)[4]) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  // No terminating zero is stored, so callers must pass the size, four.
  escape[0] = '\\';
  escape[1] = 'x';
  escape[2] = kDigits[byte >> 4];
  escape[3] = kDigits[byte & 0xF];
}

}  // namespace

// Stricter than IsC0Control: TAB is unsafe here too.
bool IsUnsafeCharacter(std::uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || IsBidiControl(code);
}

void AppendHexEscape(std::string& out, unsigned char byte) {
  char escape[4];
  HexEscape(byte, escape);
  out.append(escape, sizeof escape);
}

void PutVisible(std::FILE* out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (!IsC0Control(byte)) continue;
    std::fwrite(text.data() + start, 1, at - start, out);
    char escape[4];
    HexEscape(byte, escape);
    std::fwrite(escape, 1, sizeof escape, out);
    // The next stretch starts after the escaped byte, so that byte is never written raw.
    start = at + 1;
  }
  std::fwrite(text.data() + start, 1, text.size() - start, out);
}

void AppendVisible(std::string& out, std::string_view text, const Visibility& visibility) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const bool multibyte = visibility.c1 || visibility.bidi;
  const char backslash = visibility.backslash ? '\\' : '\0';
  const char quote = visibility.quote ? '"' : '\0';
  std::size_t at = 0;
  while (at < text.size()) {
    // A packet's text is mostly bytes shown as they are: a run of them at once.
    const std::size_t plain = CountPlainRun(text.data() + at, text.size() - at, backslash, quote);
    if (plain > 0) {
      out.append(text.data() + at, plain);
      at += plain;
      continue;
    }
    const unsigned char byte = bytes[at];
    // Must come before the IsC0Control test, which also matches 0x01 and would give "\x01".
    if (byte == 0x01 && visibility.caretSoh) {
      out += "^A";
    } else if (IsC0Control(byte) || (byte == '\t' && visibility.tab) ||
               (byte == '\\' && visibility.backslash) || (byte == '"' && visibility.quote)) {
      AppendHexEscape(out, byte);
    } else if (byte >= 0x80 && multibyte) {
      std::size_t count = Utf8SequenceLength(bytes + at, text.size() - at);
      // A raw byte 0x80..0x9F, no part of a character, is a C1 control to
      // a terminal that reads 8-bit controls.
      const bool hidden =
          count == 0 ? visibility.c1 && byte <= 0x9F : HidesSequence(bytes + at, count, visibility);
      // A byte that starts no valid sequence is handled alone, which also keeps the loop moving.
      if (count == 0) count = 1;
      for (std::size_t i = 0; i < count; ++i) {
        // A hidden character is escaped byte by byte: U+202E becomes "\xE2\x80\xAE".
        if (hidden) {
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

std::string QuotedVisible(std::string_view text, const Visibility& visibility) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  // Added directly, the enclosing quotes are never escaped; those inside text are only when
  // visibility.quote is set.
  quoted.push_back('"');
  AppendVisible(quoted, text, visibility);
  quoted.push_back('"');
  return quoted;
}

std::string VisibleCopy(std::string_view text, const Visibility& visibility) {
  std::string out;
  out.reserve(text.size());
  AppendVisible(out, text, visibility);
  return out;
}
