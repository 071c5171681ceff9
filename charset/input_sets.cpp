#include "charset/input_sets.h"

#include <cerrno>
#include <string>
#include <string_view>

#include "charset/converter.h"
#include "charset/iconv_steps.h"

namespace {

// The control characters of text, in order: C0 and DEL.
std::string ControlsOf(std::string_view text) {
  std::string controls;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) controls.push_back(c);
  }
  return controls;
}

// Whether decoding makes no control character that the text did not have:
// every byte from 0x80 on, alone and followed by every byte, each between
// blanks (which no ASCII-compatible set takes as part of a character).
bool DecodesOnlyItsOwnControls(TextConverter& probe) {
  std::string text;
  text.reserve(128 * (2 + 256 * 3));
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    text.push_back(static_cast<char>(lead));
    text.push_back(' ');
    for (int next = 0; next <= 0xFF; ++next) {
      text.push_back(static_cast<char>(lead));
      text.push_back(static_cast<char>(next));
      text.push_back(' ');
    }
  }
  return ControlsOf(probe.ConvertText(text)) == ControlsOf(text);
}

}  // namespace

int InputCharsetProblem(const char* iconvName) {
  TextConverter probe;
  if (const int error = probe.Open("UTF-8", iconvName)) return error;
  char ascii[128];
  for (int c = 0; c < 128; ++c)
    ascii[c] = static_cast<char>(c);
  const std::string_view all(ascii, sizeof ascii);
  if (probe.ConvertText(all) != all) return EINVAL;
  return DecodesOnlyItsOwnControls(probe) ? 0 : EINVAL;
}

bool DecodeEveryByte(const char* iconvName, std::int32_t (&codes)[256]) {
  IconvHandle decoder;
  if (OpenIconv(decoder, WIDE_CHARACTERS, iconvName) != 0) return false;
  return DecodeBytes(decoder, codes);
}
