// Body lines that would pass for the control lines a post writes itself. A
// body that quotes an earlier message's "^AMSGID: ..." line would give the
// post two MSGID lines, and crashmail judges duplicates by the body's one:
// it files the post as a dupe of the message it quotes, and the network
// never sees it. Such a line keeps its text, with its ^A shown as '@', the
// way readers show control lines; every other control line passes.
#pragma once

#include <cstddef>

// The control lines a post writes, by name.
inline constexpr const char* OWN_CONTROL_LINES[] = {"MSGID", "PID",  "CHRS", "TZUTC",
                                                    "INTL",  "FMPT", "TOPT", "FLAGS"};

// "MSGID, PID, CHRS, TZUTC, INTL, FMPT, TOPT, FLAGS", for messages.
const char* OwnControlLineList();

// What the guard knows between blocks of the body.
struct ControlLineGuard {
  bool atLineStart = true;       // the next byte begins a line
  unsigned long long shown = 0;  // lines whose ^A became '@'
};

// Looks at text, the body after its line ends became carriage returns, and
// turns the ^A of every line that names one of the post's own control lines
// into '@'. Returns how many bytes at the end must wait for more of the body
// before they can be judged (a ^A at a line start whose name is not whole
// yet): the caller hands them in again at the start of the next block. With
// last set, the body ends with text, and nothing waits.
std::size_t GuardControlLines(ControlLineGuard& guard, char* text, std::size_t size, bool last);
