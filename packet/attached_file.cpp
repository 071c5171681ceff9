#include "packet/attached_file.h"

#include <cerrno>
#include <cstring>

#include "packet/packet_format.h"
#include "support/ascii_case.h"
#include "support/failure.h"
#include "support/format_text.h"
#include "support/io_buffer.h"
#include "support/path.h"

AttachedFile::~AttachedFile() {
  PlatformForgetOnTermination(terminationSlot);
  if (!kept && !published.empty()) PlatformRemoveIfSame(published.c_str(), identity);
}

void KeepAttachedFile(AttachedFile& file) {
  file.kept = true;
  PlatformForgetOnTermination(file.terminationSlot);
  file.terminationSlot = -1;
}

namespace {

// Extensions a tosser or mailer acts on in the directory the copy goes
// into, in any case: "?" stands for any one byte, "#" for a letter or digit.
constexpr const char* kActedOnExtensions[] = {
    "pkt", "bad", "sec", "ntu", "acs", "err", "flt",  // packets, and packets set aside
    "mo#", "tu#", "we#", "th#", "fr#", "sa#", "su#",  // bundles, by the day they were made
    "?lo", "?ut", "req", "bsy", "csy", "hld", "try",  // flow files, requests, locks and holds
};

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool MatchesExtension(const std::string& extension, const char* pattern) {
  if (extension.size() != std::strlen(pattern)) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    const char want = pattern[i];
    if (want == '?') continue;
    if (want == '#' ? !IsLetterOrDigit(extension[i]) : FoldAscii(extension[i]) != FoldAscii(want)) {
      return false;
    }
  }
  return true;
}

// Whether a tosser, a mailer or a later post would take a file of this
// name for its own: a packet, a bundle, a flow or control file, or one of
// skelda's own files (".skelda-msgid", the temporaries).
bool IsNameActedOn(const std::string& name) {
  if (StartsWithIgnoringCase(name.c_str(), name.size(), ".skelda", 7)) return true;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = name.substr(dot + 1);
  for (const char* pattern : kActedOnExtensions) {
    if (MatchesExtension(extension, pattern)) return true;
  }
  return false;
}

// Whether the file at path holds the same bytes as the opened source,
// read from its start a block at a time.
bool HoldsSameBytes(const char* path, const FileHandle& source) {
  int error = 0;
  const FileHandle other = PlatformOpenRegularFile(path, &error, false);
  if (!other.IsOpen()) return false;
  IoBuffer mine = AllocateIoBuffer(OUTPUT_BUFFER_SIZE);
  IoBuffer theirs = AllocateIoBuffer(OUTPUT_BUFFER_SIZE);
  for (long offset = 0;;) {
    const long count = PlatformReadAt(source.fd(), mine.get(), OUTPUT_BUFFER_SIZE, offset, &error);
    const long got = PlatformReadAt(other.fd(), theirs.get(), OUTPUT_BUFFER_SIZE, offset, &error);
    if (count < 0 || count != got) return false;
    if (count == 0) return true;
    if (std::memcmp(mine.get(), theirs.get(), static_cast<std::size_t>(count)) != 0) return false;
    offset += count;
  }
}

// A name taken in the directory: by an earlier copy of this very file
// that is still waiting to be sent, or by another file, which the tosser
// would send under this netmail if the post went on.
void NoteNameTaken(const std::string& target, const FileHandle& source) {
  NoteFailureReason(target.c_str(),
                    HoldsSameBytes(target.c_str(), source)
                        ? "File exists: an earlier copy of this file, not yet sent (post again "
                          "once the mailer has sent it)"
                        : "File exists: another file of that name (a linked node's, or an "
                          "earlier post's not yet sent), which the tosser would send for this "
                          "one: rename yours, or post once that file is gone");
}

}  // namespace

std::string AttachedNameProblem(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return "names no file";
  if (name.size() > SUBJECT_FIELD_LIMIT) {
    return "its name is " + CountOf(name.size(), "byte") + ", more than the " +
           std::to_string(SUBJECT_FIELD_LIMIT) + " a subject holds";
  }
  for (const char byte : name) {
    if (byte <= ' ' || byte >= 0x7F) {
      return "its name holds a blank or a byte outside printable ASCII, which tossers and "
             "mailers cannot find it by";
    }
  }
  if (name.find_first_of(",\\") != std::string::npos) {
    return "its name holds a comma or a backslash, where tossers split a subject into the names "
           "of other files, and send those";
  }
  if (IsNameActedOn(name)) {
    return "its name is one a tosser or mailer acts on where the copy goes (a packet, a bundle, "
           "a flow or control file, or skelda's own): it would be tossed or taken, not sent";
  }
  return "";
}

std::string AttachDirectoryProblem(const char* directory) {
  std::string at, who;
  if (!PlatformOthersMayReplace(directory, &at, &who)) return "";
  const bool itself = at == directory || at + "/" == directory;
  const std::string advice = who == "every user" ? "chmod o-w " + at : "setfacl -b " + at;
  return (itself ? std::string("is") : "lies in " + at + ", which is") + " writable by " + who +
         ", who could replace the copy before the mailer sends it (" + advice + ")";
}

bool CheckAttachDirectory(const AttachedFile& file, const char* directory) {
  const std::string problem = AttachDirectoryProblem(directory);
  if (problem.empty()) return true;
  NoteFailureReason(directory, problem.c_str());
  return Fail(Failure::ErrorCreating, std::string(directory) + file.name);
}

bool OpenAttachedFile(AttachedFile& file, const char* path) {
  file.path = path;
  const PathParts parts = SplitPath(path, kNativePathStyle);
  file.name = std::string(parts.name) + std::string(parts.extension);
  const std::string problem = AttachedNameProblem(file.name);
  if (!problem.empty()) {
    NoteFailureReason(path, problem.c_str());
    return Fail(Failure::CanNotAttach, path);
  }
  int error = 0;
  file.source = PlatformOpenRegularFile(path, &error);
  if (!file.source.IsOpen()) {
    NoteReadError(path, error);
    return Fail(Failure::CanNotAttach, path);
  }
  return true;
}

bool PublishAttachedFile(AttachedFile& file, const char* directory) {
  const std::string target = std::string(directory) + file.name;
  PendingPacket copy;
  int error = 0;
  // The file may be anything its owner keeps to himself (a report, a key
  // file): the copy is the directory's owner's and group's only, for the
  // tosser and the mailer, as a packet holding a password is.
  if (!CreatePacketFileFor(copy, target.c_str(), true, &error)) {
    NoteSystemError(target.c_str(), error);
    return Fail(Failure::ErrorCreating, target);
  }
  IoBuffer block = AllocateIoBuffer(OUTPUT_BUFFER_SIZE);
  for (;;) {
    const long count = PlatformRead(file.source.fd(), block.get(), OUTPUT_BUFFER_SIZE, &error);
    if (count < 0) {
      NoteSystemError(file.path.c_str(), error);
      return Fail(Failure::ErrorWriting, target);
    }
    if (count == 0) break;
    OutputPut(copy.out, block.get(), static_cast<std::size_t>(count));
  }
  file.identity = copy.identity;
  file.published = target;
  // A signal between the link and naming the copy for removal would leave
  // a copy behind that no netmail names: held back across both.
  PlatformHoldTerminationSignals();
  const PublishResult result = PublishPacketFileAs(copy, target.c_str(), &error);
  if (result == PublishResult::Published) {
    file.terminationSlot = PlatformRemoveOnTermination(file.published.c_str(), &file.identity);
  }
  PlatformReleaseTerminationSignals();
  if (result == PublishResult::Published) return true;
  file.published.clear();
  if (result == PublishResult::NameTaken) {
    NoteNameTaken(target, file.source);
    return Fail(Failure::ErrorCreating, target);
  }
  NoteSystemError(target.c_str(), error);
  return Fail(Failure::ErrorWriting, target);
}
