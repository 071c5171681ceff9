#include "packet/control_line_guard.h"

#include <cstring>

#include "support/ascii_case.h"

namespace {

constexpr char kControl = 0x01;

enum class Named { Yes, No, NotYet };

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Whether the text after a ^A names one of the post's control lines: the
// name in any case, then anything that cannot go on a name (":", a blank,
// the line's end), or the body's end.
Named NamesOwnLine(const char* after, std::size_t available, bool last) {
  Named answer = Named::No;
  for (const char* name : OWN_CONTROL_LINES) {
    const std::size_t length = std::strlen(name);
    const std::size_t seen = available < length ? available : length;
    bool same = true;
    for (std::size_t i = 0; i < seen && same; ++i)
      same = FoldAscii(after[i]) == name[i];
    if (!same) continue;
    if (available < length + 1) {
      if (available == length && last) return Named::Yes;
      if (!last) answer = Named::NotYet;
      continue;
    }
    if (!IsNameCharacter(after[length])) return Named::Yes;
  }
  return answer;
}

}  // namespace

const char* OwnControlLineList() {
  return "MSGID, PID, CHRS, TZUTC, INTL, FMPT, TOPT, FLAGS";
}

std::size_t GuardControlLines(ControlLineGuard& guard, char* text, std::size_t size, bool last) {
  for (std::size_t at = 0; at < size;) {
    // A ^A is rare in a body: the search is the whole cost.
    const void* hit = std::memchr(text + at, kControl, size - at);
    if (hit == nullptr) break;
    const std::size_t p = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
    const bool lineStart = p == 0 ? guard.atLineStart : text[p - 1] == '\r';
    if (lineStart) {
      switch (NamesOwnLine(text + p + 1, size - p - 1, last)) {
        case Named::Yes:
          text[p] = '@';
          ++guard.shown;
          break;
        case Named::NotYet:
          // Handed in again at the start of the next block, a line start.
          guard.atLineStart = true;
          return size - p;
        case Named::No:
          break;
      }
    }
    at = p + 1;
  }
  if (size > 0) guard.atLineStart = text[size - 1] == '\r';
  return 0;
}
