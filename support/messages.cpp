#include "support/messages.h"

#include "support/format_text.h"
#include "support/platform.h"
#include "support/visible_text.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

const char* heldBanner = nullptr;

// The last message printed, for the log.
std::string& LastMessageText() {
  static std::string text;
  return text;
}

struct Reason {
  bool noted = false;
  std::string path;
  std::string text;
};

Reason& PendingReason() {
  static Reason reason;
  return reason;
}

void ReleaseBanner() {
  if (heldBanner == nullptr) return;
  std::puts(heldBanner);
  heldBanner = nullptr;
}

// After a message: the reason, if one was noted, on standard error. Standard
// output is flushed first so that the two stay in order on a terminal.
void FollowWithReason() {
  Reason& reason = PendingReason();
  if (!reason.noted) return;
  std::fflush(stdout);
  std::fprintf(stderr, "skelda: %s: %s\n", VisibleCopy(reason.path).c_str(),
               VisibleCopy(reason.text).c_str());
  reason = Reason{};
}

}  // namespace

void PrintBanner(const char* banner, bool quiet) {
  if (quiet) {
    heldBanner = banner;
  } else {
    std::puts(banner);
  }
}

void PrintWarning(const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "skelda: %s\n", text);
}

void PrintWarningParts(const char* lead, const char* middle, const char* tail) {
  std::fflush(stdout);
  std::fprintf(stderr, "skelda: %s%s%s\n", lead, middle, tail);
}

bool PrintOutput(const char* text) {
  return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
}

void PrintLine(const char* text) {
  ReleaseBanner();
  std::puts(text);
  LastMessageText() = text;
  FollowWithReason();
}

void PrintMessage(const char* format, ...) {
  ReleaseBanner();
  std::va_list values;
  va_start(values, format);
  std::string text = FormatTextList(format, values);
  va_end(values);
  const bool lineEnd = !text.empty() && text.back() == '\n';
  if (lineEnd) text.pop_back();
  // What it names may come from a file or the command line: shown harmless.
  std::string& last = LastMessageText();
  last = VisibleCopy(text);
  std::fputs(last.c_str(), stdout);
  if (lineEnd) std::fputc('\n', stdout);
  FollowWithReason();
}

void PrintWithoutMemory(const char* lead, const char* subject) {
  // The held banner is a constant: releasing it allocates nothing.
  ReleaseBanner();
  std::fputs(lead, stdout);
  std::fputs(subject, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::fputs("skelda: ", stderr);
  std::fputs(subject, stderr);
  std::fputs(": out of memory\n", stderr);
}

const char* LastMessage() {
  return LastMessageText().c_str();
}

void NoteFailureReason(const char* path, const char* reason) {
  Reason& pending = PendingReason();
  if (pending.noted) return;
  pending.noted = true;
  pending.path = path != nullptr ? path : "";
  pending.text = reason != nullptr ? reason : "";
}

void NoteConversionError(const char* charset, int error) {
  const std::string what = std::string("conversion of ") + (charset != nullptr ? charset : "");
  NoteSystemError(what.c_str(), error);
}

void NoteSystemError(const char* path, int error) {
  NoteFailureReason(path, PlatformErrorText(error));
}
