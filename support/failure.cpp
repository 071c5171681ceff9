/*
 * Keeps the one failure a run ends with and turns it into words. Fail and the Note functions write
 * into a single record shared by the whole run, where the first failure and the first reason stay
 * until ResetRunFailure clears them. RunFailure hands that record out, and FailureMessage builds
 * its line from the table here and the noted subject. For refused access, the reason also carries
 * advice drawn from who owns the path and which group shares it.
 */
#include "support/failure.h"

#include <cerrno>

#include "support/platform.h"
#include "support/visible_text.h"

namespace {

struct FailureEntry {
  Failure failure;
  FailureDescription description;
};

// Every message a failed run ends with, spelt once.
constexpr FailureEntry kFailures[] = {
    // A run that fails must have said why; one that did not is the tool's
    // own fault, and never passes for a post.
    {Failure::None, {"Internal error: the run failed without noting why", "", EXIT_PACKET}},
    {Failure::Usage,
     {" Usage: Skelda EchoArea FromName ToName Subj [attr] < filename", "", EXIT_USAGE}},
    {Failure::InvalidNetmailAddress, {"Invalid address ", "", EXIT_USAGE}},
    {Failure::InvalidAreaTag, {"Invalid area tag ", "", EXIT_USAGE}},
    {Failure::CanNotOpen, {"Can not open ", "", EXIT_CONFIGURATION}},
    {Failure::ErrorReading, {"Error reading ", "", EXIT_CONFIGURATION}},
    {Failure::InvalidString, {"Invalid string in CFG-file: ", "", EXIT_CONFIGURATION}},
    {Failure::InvalidAddress, {"Invalid address ", "", EXIT_CONFIGURATION}},
    {Failure::InvalidKeyLine, {"Invalid ", " line in CFG file", EXIT_CONFIGURATION}},
    {Failure::MissingLine, {"Missing ", " line in CFG file", EXIT_CONFIGURATION}},
    {Failure::ErrorCreating, {"Error creating ", "", EXIT_PACKET}},
    {Failure::ErrorWriting, {"Error writing ", "", EXIT_PACKET}},
    {Failure::ErrorReadingInput, {"Error reading standard input", "", EXIT_PACKET}},
    {Failure::CanNotAttach, {"Can not attach ", "", EXIT_USAGE}},
};

NotedFailure& Noted() {
  return TheRun().noted;
}

}  // namespace

// Built on the first call and the same object ever after, so a reference taken from it stays good
// for the run.
RunRecord& TheRun() {
  static RunRecord run;
  return run;
}

// A failure without a row falls back to the first one, so the None row must stay at the top of the
// table.
FailureDescription DescribeFailure(Failure failure) {
  for (const FailureEntry& entry : kFailures) {
    if (entry.failure == failure) return entry.description;
  }
  return kFailures[0].description;
}

// The result is false whatever happens, so a caller can note and return in one statement. After
// CanNotOpen with "a", a later ErrorReading with "b" changes nothing: the first cause is kept,
// with its own subject.
bool Fail(Failure failure, std::string_view subject) {
  NotedFailure& noted = Noted();
  if (noted.failure == Failure::None) {
    noted.failure = failure;
    noted.subject.assign(subject);
  }
  return false;
}

// Guarded by its own flag, not by the failure, so a reason may be noted before or after Fail.
void NoteFailureReason(const char* path, const char* reason) {
  NotedFailure& noted = Noted();
  if (noted.hasReason) return;
  noted.hasReason = true;
  noted.reasonPath = path != nullptr ? path : "";
  noted.reasonText = reason != nullptr ? reason : "";
}

namespace {

// What a user refused a file or directory is to do, by how it is set up;
// the first row that fits speaks. A set-up shared through a group wants its
// users in that group; only what belongs to one user by design is to be
// given to another user.
struct AccessAdviceRow {
  bool oneUserByDesign;  // only for what one user is meant to own
  bool (*fits)(const PathAccess& access);
  std::string (*advice)(const PathAccess& access, const std::string& user);
};

// Order matters. The owner is caught first and gets empty advice, since neither a group nor chown
// would help; the last row fits everything and must stay last. A group member who is still refused
// matches neither group row and reaches that last one, if the caller allows it.
constexpr AccessAdviceRow kAccessAdvice[] = {
    {false, [](const PathAccess& a) { return a.ownedByUser; },
     [](const PathAccess&, const std::string&) { return std::string(); }},
    {false, [](const PathAccess& a) { return a.sharedThroughGroup && !a.member && !a.groupIsRoot; },
     [](const PathAccess& a, const std::string& user) {
       // Group membership is taken up at login, hence the last words. For user ann and group fido:
       // "add ann to the group fido: adduser ann fido, then log in again".
       return "add " + user + " to the group " + a.group + ": adduser " + user + " " + a.group +
              ", then log in again";
     }},
    {false, [](const PathAccess& a) { return a.sharedThroughGroup && !a.member && a.groupIsRoot; },
     [](const PathAccess& a, const std::string& user) {
       const std::string at = VisibleCopy(a.at);
       return at + " is the group root's: give it the posting users' group (chgrp GROUP " + at +
              ") and add " + user + " to that group";
     }},
    {true, [](const PathAccess&) { return true; },
     [](const PathAccess& a, const std::string& user) {
       return "owned by " + a.owner + "; post as " + a.owner + ", or: chown " + user + " " + a.at;
     }},
};

}  // namespace

// Empty when there is no path, when its access can't be looked up, or when no row has anything to
// say.
std::string AccessAdvice(const char* path, bool oneUserByDesign) {
  PathAccess access;
  if (path == nullptr || !PlatformPathAccess(path, &access)) return "";
  for (const AccessAdviceRow& row : kAccessAdvice) {
    if (row.oneUserByDesign && !oneUserByDesign) continue;
    if (row.fits(access)) return row.advice(access, PlatformUserName());
  }
  return "";
}

// Only a refusal (EACCES, EPERM) gets advice in brackets; other errors keep the system's text
// alone.
std::string SystemReason(const char* path, int error) {
  std::string reason = PlatformErrorText(error);
  if (error == EACCES || error == EPERM) {
    const std::string advice = AccessAdvice(path, true);
    if (!advice.empty()) reason += " (" + advice + ")";
  }
  return reason;
}

void NoteSystemError(const char* path, int error) {
  NoteFailureReason(path, SystemReason(path, error).c_str());
}

// Reading needs no ownership, so this asks for read permission instead of using the advice table,
// which could suggest chown.
void NoteReadError(const char* path, int error) {
  std::string reason = PlatformErrorText(error);
  PathAccess access;
  if ((error == EACCES || error == EPERM) && path != nullptr && PlatformPathAccess(path, &access) &&
      !access.ownedByUser) {
    const std::string user = PlatformUserName();
    reason += " (owned by " + access.owner + "; make " + access.at + " readable by " + user +
              ", who posts, or by a group " + user + " is in)";
  }
  NoteFailureReason(path, reason.c_str());
}

// There is no file to name here, so a phrase such as "conversion of CP866" stands where the path
// would.
void NoteConversionError(const char* charset, int error) {
  const std::string what = std::string("conversion of ") + (charset != nullptr ? charset : "");
  NoteSystemError(what.c_str(), error);
}

const NotedFailure& RunFailure() {
  return Noted();
}

void ResetRunFailure() {
  Noted() = NotedFailure{};
}

// The subject goes between lead and tail: MissingLine with "CHRS" gives "Missing CHRS line in CFG
// file". The noted reason is not part of the result.
std::string FailureMessage(const NotedFailure& noted) {
  const FailureDescription description = DescribeFailure(noted.failure);
  return description.lead + VisibleCopy(noted.subject) + description.tail;
}
