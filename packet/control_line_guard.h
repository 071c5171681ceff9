// Body lines that would pass for control lines of the post's own or of the
// tossers'. A body that quotes an earlier message's "^AMSGID: ..." line
// would give the post two MSGID lines, and crashmail judges duplicates by
// the body's one: it files the post as a dupe of the message it quotes, and
// the network never sees it. Such a line keeps its text, with its ^A shown
// as '@', the way readers show control lines; every other control line
// passes. A relayed body's "SEEN-BY: ..." or "^APATH: ..." line would be
// merged by a tosser into the post's own SEEN-BY and PATH, and the post
// would never reach the nodes it names: a SEEN-BY line gets a blank before
// it, as quoted text has, and a PATH line its ^A shown as '@'.
#pragma once

#include <cstddef>

// The control lines a post writes, by name.
inline constexpr const char* OWN_CONTROL_LINES[] = {"MSGID", "PID",  "CHRS", "TZUTC",
                                                    "INTL",  "FMPT", "TOPT", "FLAGS"};

// The lines tossers write behind an echomail's text, which they merge with
// a body's lines of the same kind: SEEN-BY as a plain line, PATH after ^A.
inline constexpr const char SEEN_BY_LINE[] = "SEEN-BY:";
inline constexpr const char* TOSSER_CONTROL_LINES[] = {"PATH"};

// "MSGID, PID, CHRS, TZUTC, INTL, FMPT, TOPT, FLAGS", for messages.
const char* OwnControlLineList();

// What the guard knows between blocks of the body.
struct ControlLineGuard {
  bool atLineStart = true;         // the next byte begins a line
  unsigned long long shown = 0;    // lines naming an own control line, their ^A now '@'
  unsigned long long tossers = 0;  // SEEN-BY and PATH lines, written changed
};

// The room the guard may need after a block of size bytes: a blank for
// every SEEN-BY line in it (each at least "SEEN-BY:" and its line end).
inline constexpr std::size_t GuardGrowth(std::size_t size) {
  return size / (sizeof SEEN_BY_LINE) + 1;
}

struct GuardedText {
  std::size_t size = 0;     // the text's size now, blanks added
  std::size_t waiting = 0;  // bytes at its end that wait for the next block
};

// Looks at text, the body after its line ends became carriage returns, with
// room for GuardGrowth(size) more bytes after it: turns the ^A of every line
// that names one of the post's own control lines or PATH into '@', and puts
// a blank before every line that begins with "SEEN-BY:" (in any case). The
// bytes at the end that must wait for more of the body before they can be
// judged (a line start whose name is not whole yet) are handed in again at
// the start of the next block. With last set, the body ends with text, and
// nothing waits.
GuardedText GuardControlLines(ControlLineGuard& guard, char* text, std::size_t size, bool last);
