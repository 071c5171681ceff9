// Text echoed to a terminal, into cron mail or into a log, made harmless: a
// control byte from a file name, a configuration line or a packet could move
// the cursor, retitle the window, write the clipboard or hide the rest of the
// line, and a bidi override could make a line read other than it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct Visibility {
  // The C1 controls too, both as raw bytes 0x80..0x9F that are no part of a
  // UTF-8 character and UTF-8-encoded (U+0080..U+009F).
  bool c1 = false;
  bool tab = false;        // TAB as "\x09" as well
  bool caretSoh = false;   // 0x01, which starts every FidoNet control line, as "^A"
  bool backslash = false;  // "\" as "\x5C", so that an escape cannot be faked
  bool bidi = false;       // the bidi embeddings, overrides and isolates, in UTF-8
  bool quote = false;      // '"' as "\x22", so that a quoted field cannot be closed early
};

// What the tool's messages and reason lines use: bytes below 0x20 but TAB,
// and 0x7F, as "\xNN".
inline constexpr Visibility kMessageVisibility{};
// What skelda-view shows of a packet's bytes and of file names.
inline constexpr Visibility kViewerVisibility{true, true, true, true, true, false};
// What the log holds of names and texts: nothing a reader of the log could
// take for a field of its own or for the log's structure.
inline constexpr Visibility kLogVisibility{true, true, false, true, true, true};

// Whether a character must never reach a terminal as it is, whatever set it
// was decoded from: C0 controls, DEL, C1 controls, and the bidi controls
// U+202A..U+202E and U+2066..U+2069.
bool IsUnsafeCharacter(std::uint32_t code);

void AppendVisible(std::string& out, std::string_view text, const Visibility& visibility);

// Writes text to out as kMessageVisibility shows it, allocating nothing:
// for messages printed when memory has run out.
void PutVisible(std::FILE* out, std::string_view text);

// One byte as "\xNN", two upper-case hex digits.
void AppendHexEscape(std::string& out, unsigned char byte);
std::string VisibleCopy(std::string_view text, const Visibility& visibility = kMessageVisibility);

// text made visible between double quotes, as the tool's messages (and, with
// kLogVisibility, its log) show names and words.
std::string QuotedVisible(std::string_view text, const Visibility& visibility = kMessageVisibility);
