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

RunRecord& TheRun() {
  static RunRecord run;
  return run;
}

FailureDescription DescribeFailure(Failure failure) {
  for (const FailureEntry& entry : kFailures) {
    if (entry.failure == failure) return entry.description;
  }
  return kFailures[0].description;
}

bool Fail(Failure failure, std::string_view subject) {
  NotedFailure& noted = Noted();
  if (noted.failure == Failure::None) {
    noted.failure = failure;
    noted.subject.assign(subject);
  }
  return false;
}

void NoteFailureReason(const char* path, const char* reason) {
  NotedFailure& noted = Noted();
  if (noted.hasReason) return;
  noted.hasReason = true;
  noted.reasonPath = path != nullptr ? path : "";
  noted.reasonText = reason != nullptr ? reason : "";
}

std::string SystemReason(const char* path, int error) {
  std::string reason = PlatformErrorText(error);
  std::string owner, owned;
  if ((error == EACCES || error == EPERM) && path != nullptr &&
      PlatformOwnerOf(path, &owner, &owned)) {
    reason += " (owned by " + owner + "; post as " + owner + ", or: chown " + PlatformUserName() +
              " " + owned + ")";
  }
  return reason;
}

void NoteSystemError(const char* path, int error) {
  NoteFailureReason(path, SystemReason(path, error).c_str());
}

void NoteReadError(const char* path, int error) {
  std::string reason = PlatformErrorText(error);
  std::string owner, owned;
  if ((error == EACCES || error == EPERM) && path != nullptr &&
      PlatformOwnerOf(path, &owner, &owned)) {
    const std::string user = PlatformUserName();
    reason += " (owned by " + owner + "; make " + owned + " readable by " + user +
              ", who posts, or by a group " + user + " is in)";
  }
  NoteFailureReason(path, reason.c_str());
}

void NoteWaitingFile(const char* path) {
  NoteFailureReason(path, (std::string(PlatformErrorText(EEXIST)) +
                           ": an earlier file of that name still waits there for the mailer to "
                           "send it (post again once it is sent, or send this one under "
                           "another name)")
                              .c_str());
}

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

std::string FailureMessage(const NotedFailure& noted) {
  const FailureDescription description = DescribeFailure(noted.failure);
  return description.lead + VisibleCopy(noted.subject) + description.tail;
}
