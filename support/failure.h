// How a run fails: what failed and what its message names, noted where it
// happens, and printed once, by the driver, from the table in failure.cpp;
// with it the reason, when a system call's failure (or the tool's own
// finding) caused it.
#pragma once

#include <string>
#include <string_view>

// Exit statuses.
inline constexpr int EXIT_WRITTEN = 0;
inline constexpr int EXIT_USAGE = 1;
inline constexpr int EXIT_CONFIGURATION = 2;
inline constexpr int EXIT_PACKET = 3;

enum class Failure {
  None,                   // nothing noted: an internal error, should a run fail so
  Usage,                  // the usage line
  InvalidNetmailAddress,  // "Invalid address <-n address>"
  InvalidAreaTag,         // "Invalid area tag <tag>"
  CanNotOpen,             // "Can not open <configuration>"
  ErrorReading,           // "Error reading <configuration>"
  InvalidString,          // "Invalid string in CFG-file: <line>"
  InvalidAddress,         // "Invalid address <value>"
  InvalidKeyLine,         // "Invalid <key> line in CFG file"
  MissingLine,            // "Missing <key> line in CFG file"
  ErrorCreating,          // "Error creating <packet>"
  ErrorWriting,           // "Error writing <packet>"
  ErrorReadingInput,      // "Error reading standard input"
  CanNotAttach,           // "Can not attach <file>": --attach names no file it can send
};

// A failure's message: lead, the subject (control bytes shown as "\xNN"),
// tail; and the status the run ends with.
struct FailureDescription {
  const char* lead;
  const char* tail;
  int status;
};
FailureDescription DescribeFailure(Failure failure);

// What the run noted.
struct NotedFailure {
  Failure failure = Failure::None;
  std::string subject;
  // Why, for the line on standard error: the file (or what) and the reason.
  bool hasReason = false;
  std::string reasonPath;
  std::string reasonText;
};

// Notes the run's failure and the text its message names; the first one
// noted stands. Returns false, so that a caller can end with
// `return Fail(...)`.
[[gnu::cold]] bool Fail(Failure failure, std::string_view subject = {});

// The system's reason for an error on path; for a permission refused, what
// to run, as AccessAdvice says: "Permission denied (add fido to the group
// skelda: adduser fido skelda, then log in again)", or "Permission denied
// (owned by root; post as root, or: chown fido PATH)".
[[gnu::cold]] std::string SystemReason(const char* path, int error);

// What this user is to do about path (or the nearest directory above it
// that is there) refusing it: join the group a shared set-up goes through;
// or, for what one user is meant to own (oneUserByDesign), take it over.
// Empty when there is no advice to give.
[[gnu::cold]] std::string AccessAdvice(const char* path, bool oneUserByDesign);

// Remembers why the run fails: the file and SystemReason, or a reason of the
// tool's own. The first reason noted stands.
[[gnu::cold]] void NoteSystemError(const char* path, int error);
[[gnu::cold]] void NoteFailureReason(const char* path, const char* reason);
// A file of the poster's own choosing that it may not read (a file to
// send): the reason says what fits, that the posting user or a group of
// its must be able to read it, not who else to post as.
[[gnu::cold]] void NoteReadError(const char* path, int error);
// The converter for a character set could not be loaded: the reason line
// names "conversion of <set>".
[[gnu::cold]] void NoteConversionError(const char* charset, int error);

// Everything one run keeps about how it ends, in one record: the failure
// noted, what it would end with should memory run out now, and the banner
// -q holds back until a failure's message needs it.
struct RunRecord {
  NotedFailure noted;
  // For want of memory: the stage's failure and the text its message names,
  // kept in place so that printing it allocates nothing; or, once the packet
  // is published, success.
  Failure stageFailure = Failure::CanNotOpen;
  bool published = false;
  char stageSubject[4096] = "configuration";
  const char* heldBanner = nullptr;
};
RunRecord& TheRun();

const NotedFailure& RunFailure();
// Forgets what was noted (for a test that runs several loads).
void ResetRunFailure();

// The noted failure's message as it is printed, without its line end.
std::string FailureMessage(const NotedFailure& noted);
