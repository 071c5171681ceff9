#include "support/messages.h"

#include <cstdio>
#include <initializer_list>

#include "support/failure.h"
#include "support/platform.h"
#include "support/visible_text.h"

namespace {

void ReleaseBanner() {
  const char*& held = TheRun().heldBanner;
  if (held == nullptr) return;
  std::puts(held);
  held = nullptr;
}

// Standard error, written a line at a time from a buffer of its own: each
// "skelda: ..." line goes out in one write, whole, never broken up by
// another process's writes into the same log or terminal. Set up when the
// first line is printed, so that a run that prints none pays nothing; every
// line on standard error is printed here. Static: a line printed when
// memory has run out needs no allocation.
std::FILE* MessageStream() {
  static bool buffered = false;
  if (!buffered) {
    static char buffer[BUFSIZ];
    std::setvbuf(stderr, buffer, _IOLBF, sizeof buffer);
    buffered = true;
  }
  return stderr;
}

}  // namespace

void PrintBanner(const char* banner, bool quiet) {
  if (quiet) {
    TheRun().heldBanner = banner;
  } else {
    std::puts(banner);
  }
}

void PrintWarning(const char* text) {
  PrintWarningParts(text, "", "");
}

void PrintWarningParts(const char* lead, const char* middle, const char* tail) {
  std::fflush(stdout);
  // Whatever a warning echoes stays one harmless line.
  std::FILE* err = MessageStream();
  std::fputs("skelda: ", err);
  for (const char* part : {lead, middle, tail})
    PutVisible(err, part);
  std::fputc('\n', err);
}

bool PrintOutput(const char* text) {
  return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
}

void PrintStageMessage(const char* lead, std::string_view subject, const char* tail,
                       const char* reasonPath, const char* reasonText) {
  // The held banner is a constant: releasing it allocates nothing.
  ReleaseBanner();
  std::fputs(lead, stdout);
  PutVisible(stdout, subject);
  std::fputs(tail, stdout);
  std::fputc('\n', stdout);
  // Standard output first, so that the two stay in order on a terminal.
  std::fflush(stdout);
  // The same words on standard error, for a caller that discards or
  // captures standard output (cron, $(...)); on one terminal for both they
  // would only show twice.
  std::FILE* err = MessageStream();
  if (!PlatformOutputsShareTerminal()) {
    std::fputs("skelda: ", err);
    while (*lead == ' ')
      ++lead;
    std::fputs(lead, err);
    PutVisible(err, subject);
    std::fputs(tail, err);
    std::fputc('\n', err);
  }
  if (reasonPath == nullptr) return;
  std::fputs("skelda: ", err);
  PutVisible(err, reasonPath);
  std::fputs(": ", err);
  PutVisible(err, reasonText);
  std::fputc('\n', err);
}
