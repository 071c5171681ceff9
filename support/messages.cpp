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

}  // namespace

void PrepareMessageOutput() {
  // Static: a line printed when memory has run out needs none.
  static char buffer[BUFSIZ];
  std::setvbuf(stderr, buffer, _IOLBF, sizeof buffer);
}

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
  std::fputs("skelda: ", stderr);
  for (const char* part : {lead, middle, tail})
    PutVisible(stderr, part);
  std::fputc('\n', stderr);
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
  if (!PlatformOutputsShareTerminal()) {
    std::fputs("skelda: ", stderr);
    while (*lead == ' ')
      ++lead;
    std::fputs(lead, stderr);
    PutVisible(stderr, subject);
    std::fputs(tail, stderr);
    std::fputc('\n', stderr);
  }
  if (reasonPath == nullptr) return;
  std::fputs("skelda: ", stderr);
  PutVisible(stderr, reasonPath);
  std::fputs(": ", stderr);
  PutVisible(stderr, reasonText);
  std::fputc('\n', stderr);
}
