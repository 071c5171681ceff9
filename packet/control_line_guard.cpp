#include "packet/control_line_guard.h"

#include <cstring>

#include "support/ascii_case.h"

namespace {

constexpr char kControl = 0x01;
constexpr std::size_t kSeenByLength = sizeof SEEN_BY_LINE - 1;

enum class Named { Yes, No, NotYet };

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Whether the text after a ^A names one of names: the name in any case,
// then anything that cannot go on a name (":", a blank, the line's end), or
// the body's end.
template <std::size_t N>
Named NamesLine(const char* const (&names)[N], const char* after, std::size_t available,
                bool last) {
  Named answer = Named::No;
  for (const char* name : names) {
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

// Whether a line starting at line begins with "SEEN-BY:" in any case.
Named BeginsSeenBy(const char* line, std::size_t available, bool last) {
  const std::size_t seen = available < kSeenByLength ? available : kSeenByLength;
  if (!StartsWithIgnoringCase(line, seen, SEEN_BY_LINE, seen)) return Named::No;
  if (seen == kSeenByLength) return Named::Yes;
  return last ? Named::No : Named::NotYet;
}

// What the line at p is: Yes when it is a SEEN-BY line (a blank goes before
// it); its ^A changed in place where it names a guarded control line.
Named JudgeLine(ControlLineGuard& guard, char* text, std::size_t p, std::size_t size, bool last) {
  const std::size_t available = size - p;
  if (text[p] == kControl) {
    const Named own = NamesLine(OWN_CONTROL_LINES, text + p + 1, available - 1, last);
    const Named tossers = NamesLine(TOSSER_CONTROL_LINES, text + p + 1, available - 1, last);
    if (own == Named::NotYet || tossers == Named::NotYet) return Named::NotYet;
    if (own == Named::Yes || tossers == Named::Yes) {
      text[p] = '@';
      ++(own == Named::Yes ? guard.shown : guard.tossers);
    }
    return Named::No;
  }
  return BeginsSeenBy(text + p, available, last);
}

// The next line start at or after from, or size.
std::size_t NextLineStart(const char* text, std::size_t from, std::size_t size) {
  // Lines are short and many: the search for their ends is the whole cost.
  const void* end = from < size ? std::memchr(text + from, '\r', size - from) : nullptr;
  return end == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(end) - text) + 1;
}

// Puts the blanks before the SEEN-BY lines among text's judged bytes, from
// the last line to the first, each byte moved once; the waiting bytes move
// up behind them.
void InsertBlanks(char* text, std::size_t judged, std::size_t size, std::size_t blanks,
                  bool firstIsLineStart) {
  std::memmove(text + judged + blanks, text + judged, size - judged);
  std::size_t end = judged;  // the bytes before it are not moved yet
  while (blanks > 0 && end > 0) {
    // The line the byte before end is on.
    const void* before = memrchr(text, '\r', end - 1);
    const std::size_t start =
        before == nullptr ? 0
                          : static_cast<std::size_t>(static_cast<const char*>(before) - text) + 1;
    const bool seenBy =
        (start > 0 || firstIsLineStart) && judged - start >= kSeenByLength &&
        StartsWithIgnoringCase(text + start, kSeenByLength, SEEN_BY_LINE, kSeenByLength);
    std::memmove(text + start + blanks, text + start, end - start);
    if (seenBy) text[start + --blanks] = ' ';
    end = start;
  }
}

}  // namespace

const char* OwnControlLineList() {
  return "MSGID, PID, CHRS, TZUTC, INTL, FMPT, TOPT, FLAGS";
}

GuardedText GuardControlLines(ControlLineGuard& guard, char* text, std::size_t size, bool last) {
  const bool firstIsLineStart = guard.atLineStart;
  std::size_t judged = size, blanks = 0;
  for (std::size_t p = firstIsLineStart ? 0 : NextLineStart(text, 0, size); p < size;
       p = NextLineStart(text, p, size)) {
    const Named line = JudgeLine(guard, text, p, size, last);
    if (line == Named::NotYet) {
      judged = p;
      break;
    }
    if (line == Named::Yes) ++blanks;
  }
  guard.tossers += blanks;
  if (blanks > 0) InsertBlanks(text, judged, size, blanks, firstIsLineStart);
  const GuardedText guarded{size + blanks, size - judged};
  if (guarded.waiting > 0) {
    // Handed in again at the start of the next block, a line start.
    guard.atLineStart = true;
  } else if (size > 0) {
    guard.atLineStart = text[guarded.size - 1] == '\r';
  }
  return guarded;
}
