// Text echoed to a terminal or into cron mail, made harmless: a control byte
// from a file name, a configuration line or a packet could move the cursor,
// retitle the window or hide the rest of the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Visibility {
  // The C1 controls too, both as raw bytes 0x80..0x9F that are no part of a
  // UTF-8 character and UTF-8-encoded (U+0080..U+009F).
  bool c1 = false;
  bool tab = false;        // TAB as "\x09" as well
  bool caretSoh = false;   // 0x01, which starts every FidoNet control line, as "^A"
  bool backslash = false;  // "\" as "\x5C", so that an escape cannot be faked
};

// What the tool's messages and reason lines use: bytes below 0x20 but TAB,
// and 0x7F, as "\xNN".
inline constexpr Visibility kMessageVisibility{};
// What skelda-view shows of a packet's bytes and of file names.
inline constexpr Visibility kViewerVisibility{true, true, true, true};

void AppendVisible(std::string& out, std::string_view text, const Visibility& visibility);

// One byte as "\xNN", two upper-case hex digits.
void AppendHexEscape(std::string& out, unsigned char byte);
std::string VisibleCopy(std::string_view text, const Visibility& visibility = kMessageVisibility);

// text made visible (kMessageVisibility) between double quotes, as the
// tool's messages and its log show names and words.
std::string QuotedVisible(std::string_view text);
