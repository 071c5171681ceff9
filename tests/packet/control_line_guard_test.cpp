#include "packet/control_line_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

// One block through the guard, with the room it may need after it.
std::string GuardBlock(ControlLineGuard& guard, const std::string& block, bool last,
                       std::size_t* waiting) {
  std::string text = block;
  text.resize(block.size() + GuardGrowth(block.size()), '#');
  const GuardedText guarded = GuardControlLines(guard, text.data(), block.size(), last);
  *waiting = guarded.waiting;
  text.resize(guarded.size);
  return text;
}

// The text as the guard leaves it when it comes in two blocks, split at
// split (the waiting bytes handed in again, as the body copy does).
std::string Guarded(const std::string& text, std::size_t split, unsigned long long* shown,
                    unsigned long long* tossers = nullptr) {
  ControlLineGuard guard;
  std::size_t waiting = 0;
  std::string first = GuardBlock(guard, text.substr(0, split), false, &waiting);
  const std::string again = first.substr(first.size() - waiting);
  first.resize(first.size() - waiting);
  const std::string second = GuardBlock(guard, again + text.substr(split), true, &waiting);
  *shown = guard.shown;
  if (tossers != nullptr) *tossers = guard.tossers;
  return first + second;
}

// Lines as the body copy hands them over: each ended by a carriage return.
TEST(ControlLineGuard, OnlyLinesNamingThePostsOwnControlLinesChange) {
  const struct {
    const char* what;
    std::string text, guarded;
    unsigned long long shown;
  } cases[] = {
      {"a quoted MSGID", "\x01MSGID: 2:5020/1 2f3a1b4c\rHello\r",
       "@MSGID: 2:5020/1 2f3a1b4c\rHello\r", 1},
      {"every one of them, after other lines",
       "a\r\x01PID: X\r\x01"
       "CHRS: CP866 2\r\x01TZUTC: 0100\r\x01INTL 2:5020/1 2:250/100\r\x01"
       "FMPT 7\r\x01TOPT 1\r\x01"
       "FLAGS DIR\r",
       "a\r@PID: X\r@CHRS: CP866 2\r@TZUTC: 0100\r@INTL 2:5020/1 2:250/100\r@FMPT 7\r@TOPT 1\r"
       "@FLAGS DIR\r",
       7},
      {"in any case", "\x01msgid: 2:5020/1 1\r", "@msgid: 2:5020/1 1\r", 1},
      {"at the body's end", "x\r\x01PID", "x\r@PID", 1},
      {"the name alone on its line", "\x01TOPT\rx\r", "@TOPT\rx\r", 1},
      {"other control lines pass", "\x01REPLY: 2:5020/1 1\r\x01SEEN-BY: 1/1\r\x01PATHS: 1/1\r",
       "\x01REPLY: 2:5020/1 1\r\x01SEEN-BY: 1/1\r\x01PATHS: 1/1\r", 0},
      {"a longer name", "\x01MSGIDX: 1\r\x01PIDS\r\x01INTL-2\r",
       "\x01MSGIDX: 1\r\x01PIDS\r\x01INTL-2\r", 0},
      {"not at a line's start", "see \x01MSGID: 1 2\r", "see \x01MSGID: 1 2\r", 0},
  };
  for (const auto& c : cases) {
    // Whole, and split at every byte: where a block ends never matters.
    for (std::size_t split = 0; split <= c.text.size(); ++split) {
      unsigned long long shown = 0;
      EXPECT_EQ(ToHex(Guarded(c.text, split, &shown)), ToHex(c.guarded))
          << c.what << ", split at " << split;
      EXPECT_EQ(shown, c.shown) << c.what << ", split at " << split;
    }
  }
}

// A relayed body's SEEN-BY and PATH lines: a blank before SEEN-BY, PATH's
// ^A as '@'; lines that only look alike pass.
TEST(ControlLineGuard, SeenByAndPathLinesAreWrittenChanged) {
  const struct {
    const char* what;
    std::string text, guarded;
    unsigned long long tossers;
  } cases[] = {
      {"a relayed echomail's lines", "Forwarded:\rSEEN-BY: 250/1 5020/1\r\x01PATH: 5020/1\rEnd\r",
       "Forwarded:\r SEEN-BY: 250/1 5020/1\r@PATH: 5020/1\rEnd\r", 2},
      {"the first line, in any case", "seen-by: 1/1\r\x01path 1/1", " seen-by: 1/1\r@path 1/1", 2},
      {"many in a row",
       "SEEN-BY:\rSEEN-BY:\rSEEN-BY:\rSEEN-BY:", " SEEN-BY:\r SEEN-BY:\r SEEN-BY:\r SEEN-BY:", 4},
      {"beside an own control line", "\x01MSGID: 1 2\rSEEN-BY: 1/1\r",
       "@MSGID: 1 2\r SEEN-BY: 1/1\r", 1},
      {"look-alikes pass",
       "SEEN-BY 1/1\r SEEN-BY: 1/1\r>SEEN-BY: 1/1\rSEEN-B\rx SEEN-BY:\r\x01PATHS: 1\r",
       "SEEN-BY 1/1\r SEEN-BY: 1/1\r>SEEN-BY: 1/1\rSEEN-B\rx SEEN-BY:\r\x01PATHS: 1\r", 0},
      {"empty lines between", "\r\rSEEN-BY: 1/1\r\r", "\r\r SEEN-BY: 1/1\r\r", 1},
  };
  for (const auto& c : cases) {
    for (std::size_t split = 0; split <= c.text.size(); ++split) {
      unsigned long long shown = 0, tossers = 0;
      EXPECT_EQ(ToHex(Guarded(c.text, split, &shown, &tossers)), ToHex(c.guarded))
          << c.what << ", split at " << split;
      EXPECT_EQ(tossers, c.tossers) << c.what << ", split at " << split;
    }
  }
}

}  // namespace
