#include "msgid/msgid_serial.h"

#include <cerrno>
#include <cstddef>
#include <string>

#include "support/failure.h"
#include "support/format_text.h"
#include "support/messages.h"
#include "support/visible_text.h"

namespace {

// The file holds eight lower-case hex digits and a line feed.
constexpr std::size_t kStateSize = 9;
constexpr std::uint32_t kLastSerial = 0xffffffffu;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the serial from the state file's bytes; an empty file has none.
bool ParseState(const char* bytes, long size, bool* issuedBefore, std::uint32_t* last) {
  *issuedBefore = false;
  *last = 0;
  if (size == 0) return true;
  if (size != static_cast<long>(kStateSize) || bytes[8] != '\n') return false;
  for (int i = 0; i < 8; ++i) {
    const int digit = HexValue(bytes[i]);
    if (digit < 0) return false;
    *last = (*last << 4) | static_cast<std::uint32_t>(digit);
  }
  *issuedBefore = true;
  return true;
}

std::string HexSerial(std::uint32_t serial) {
  char text[8];
  return std::string(text, PutHex(text, serial, 8, false));
}

// The state's serial, read from the open file into state; false, with
// state.problem filled in, when it cannot be read or holds anything but a
// serial.
bool ReadState(SerialState& state) {
  char bytes[kStateSize + 1];
  int error = 0;
  const long size = PlatformReadAt(state.file.fd(), bytes, sizeof bytes, 0, &error);
  if (size < 0) {
    state.problem = SystemReason(state.path.c_str(), error);
    return false;
  }
  if (!ParseState(bytes, size, &state.issuedBefore, &state.last)) {
    state.problem = "holds no MSGID serial (skelda(1) tells how to repair it)";
    return false;
  }
  return true;
}

// Writes next into the open state, syncs and closes it, which lets its lock go.
bool WriteState(SerialState& state, std::uint32_t next) {
  const std::string text = HexSerial(next) + "\n";
  // Always the same size at the same place: an update never leaves a mix of
  // an old and a new, shorter serial.
  int error = 0;
  if (!PlatformWriteAllAt(state.file.fd(), text.data(), kStateSize, 0, &error) ||
      !PlatformSync(state.file.fd(), &error) || !state.file.Close(&error)) {
    NoteSystemError(state.path.c_str(), error);
    return false;
  }
  return true;
}

// What a user who cannot use the shared state is to do about it: join the
// group its directory shares the states through, or name another directory.
std::string SharedStateAdvice(const char* directory, int error) {
  const std::string elsewhere = "name another state directory with SKELDA_STATE_DIR";
  if (error == EACCES || error == EPERM) {
    const std::string advice = AccessAdvice(directory, false);
    if (!advice.empty()) return advice + "; or " + elsewhere;
    return "the state directory must be the posting users' group's, mode 2770, and each state in "
           "it mode 660; or " +
           elsewhere;
  }
  if (error == ENOTDIR || error == EROFS) return elsewhere;
  return "";
}

[[gnu::cold]] std::string StateProblem(const char* path, int error) {
  if (error == ERROR_LOCK_TIMED_OUT) {
    return std::string(PlatformErrorText(error)) + " and unchanged for " +
           std::to_string(STATE_STILL_SECONDS) + " seconds";
  }
  return SystemReason(path, error);
}

// Notes why the state cannot be used, and lets it go.
bool Unusable(SerialState& state, int error) {
  state.error = error;
  state.problem = StateProblem(state.path.c_str(), error);
  state.file.Close();
  return false;
}

// Opens a state and reads it. For a post it is locked, and made when
// missing (born locked, so that the post that made it issues its first
// serial). notSameAs: a state already open that this one may not be.
bool OpenState(SerialState& state, SerialStateMode mode, const SerialState* notSameAs) {
  const bool post = mode == SerialStateMode::Post;
  int error = 0;
  for (int attempt = 0; attempt < 8 && !state.file.IsOpen(); ++attempt) {
    state.file = PlatformOpenState(state.path.c_str(), StateOpen::Existing, &error);
    if (state.file.IsOpen() || error != ENOENT) break;
    if (!post) {
      // The post would make it.
      if (!PlatformMayWrite(state.path.c_str(), &error)) break;
      state.usable = true;
      return true;
    }
    // Made here, or by whoever was quicker (then opened as theirs).
    const CreateStateResult made = PlatformCreateState(state.path.c_str(), &state.file, &error);
    if (made == CreateStateResult::Failed) break;
    state.created = made == CreateStateResult::Created;
  }
  if (!state.file.IsOpen()) return Unusable(state, error);
  state.present = !state.created;
  if (notSameAs != nullptr && notSameAs->file.IsOpen()) {
    const FileIdentity self = PlatformIdentify(state.file.fd()),
                       other = PlatformIdentify(notSameAs->file.fd());
    if (self.device == other.device && self.inode == other.inode) {
      // Its lock would wait for the post's own lock on the shared state.
      state.problem = "is the shared MSGID state " + VisibleCopy(notSameAs->path) +
                      " itself (leave SerialFile out, or name a file of its own)";
      state.file.Close();
      return false;
    }
  }
  if (post && !state.created && !PlatformLockState(state.file.fd(), STATE_STILL_SECONDS, &error)) {
    return Unusable(state, error);
  }
  if (!ReadState(state)) {
    state.file.Close();
    return false;
  }
  state.usable = true;
  return true;
}

// The address's shared state. Its directory is never made by a post: the
// package, the installation or the sysop makes it for the posting users'
// group, and a post that made one would start a second counter in silence.
bool OpenSharedState(const SerialStateRequest& request, SerialState& state) {
  state.path = BuildSharedMsgidStatePath(request.stateDirectory, request.origin).get();
  if (OpenState(state, request.mode, nullptr)) return true;
  if (state.error == ENOENT && !PlatformIsDirectory(request.stateDirectory)) {
    state.problemAt = request.stateDirectory;
    state.problem = std::string(PlatformErrorText(ENOENT)) +
                    " (make it for the posting users' group: install -d -m 2770 -g skelda " +
                    VisibleCopy(request.stateDirectory) +
                    "; or name another state directory with SKELDA_STATE_DIR)";
    return false;
  }
  // With what to do about it, where this user or installation is the cause.
  const std::string advice = SharedStateAdvice(request.stateDirectory, state.error);
  if (!advice.empty()) state.problem = PlatformErrorText(state.error) + (" (" + advice + ")");
  return false;
}

[[gnu::cold]] void WarnPassedOver(const SerialState& state) {
  PrintWarning((VisibleCopy(state.path) + ": passed over as an earlier version's MSGID state: " +
                state.problem + " (remove it)")
                   .c_str());
}

// An earlier version's state in the packet directory is taken over only
// while the address has no serial in its shared state, and only when it is
// sound: a regular file with one link, the poster's or root's, holding a
// serial within FTS-0009's window ahead of the clock. A file of that name
// can arrive from anywhere (a mailer stores what a link sends), again and
// again.
void JudgeOldState(const SerialStateRequest& request, const SerialState& shared,
                   SerialState& state) {
  state.path = std::string(request.packetDirectory) + OLD_MSGID_STATE_NAME;
  if (shared.issuedBefore) {
    // Looked at, never opened: it can change no serial.
    if (!PlatformExists(state.path.c_str())) {
      state.path.clear();
      return;
    }
    state.present = true;
    state.problem = "the serials of " + std::string(FormatNodeAddress(request.origin).text) +
                    " come from " + VisibleCopy(shared.path) + " already";
    WarnPassedOver(state);
    return;
  }
  int error = 0;
  state.file = PlatformOpenState(state.path.c_str(), StateOpen::ReadOnly, &error);
  if (!state.file.IsOpen()) {
    if (error == ENOENT || error == ENOTDIR) {
      state.path.clear();
      return;
    }
    state.problem = error == ERROR_SYMBOLIC_LINK ? "is a symbolic link"
                                                 : StateProblem(state.path.c_str(), error);
  } else if (!PlatformOwnedByUserOrRoot(state.file.fd())) {
    state.problem = "belongs to another user";
  } else if (!ReadState(state)) {
    state.problem = "holds no MSGID serial";
  } else if (state.issuedBefore && static_cast<unsigned long long>(state.last) >
                                       static_cast<unsigned long long>(PlatformCalendarTime()) +
                                           OLD_STATE_WINDOW_SECONDS) {
    state.problem = "holds " + HexSerial(state.last) + ", more than three years ahead of the clock";
  }
  state.present = true;
  state.file.Close();
  state.usable = state.problem.empty();
  if (!state.usable) WarnPassedOver(state);
}

void TakeHighest(SerialChoice& choice, const SerialState& state) {
  if (!state.usable || !state.issuedBefore) return;
  if (!choice.issuedBefore || state.last > choice.last) choice.last = state.last;
  choice.issuedBefore = true;
}

// Renames a taken-over old state aside, so that it is never read again.
void RenameAside(const SerialState& state, std::uint32_t serial) {
  const std::string aside = state.path + TAKEN_MSGID_STATE_SUFFIX;
  int error = 0;
  if (PlatformPublish(state.path.c_str(), aside.c_str(), &error) == PublishResult::NameTaken) {
    PlatformPublish(state.path.c_str(), (aside + "-" + HexSerial(serial)).c_str(), &error);
  }
}

}  // namespace

bool NextMsgidSerial(bool issuedBefore, std::uint32_t last, std::uint32_t now,
                     std::uint32_t* next) {
  if (!issuedBefore || last < now) {
    *next = now;
    return true;
  }
  if (last == kLastSerial) return false;
  *next = last + 1;
  return true;
}

HeapText BuildSharedMsgidStatePath(const char* stateDirectory, const NodeAddress& origin) {
  std::string directory = stateDirectory;
  while (directory.size() > 1 && directory.back() == '/')
    directory.pop_back();
  // The name is the address's four numbers: built on every post, so
  // without printf.
  char numbers[4 * 21];
  char* end = numbers;
  for (const int number : {origin.zone, origin.net, origin.node, origin.point}) {
    if (end != numbers) *end++ = '_';
    end = PutDecimal(end, number);
  }
  std::string path = directory + '/';
  path.append(numbers, end);
  path += SHARED_MSGID_STATE_SUFFIX;
  return StrFromBytes(path.data(), path.size());
}

bool ChooseSerialState(const SerialStateRequest& request, SerialChoice* choice) {
  // The shared state is always locked first and a SerialFile second, so
  // that posts waiting for both never wait for each other. A post that
  // cannot use the shared state does not post, SerialFile or not: a serial
  // counted apart from it could be one the address's other posts issue.
  if (!OpenSharedState(request, choice->shared)) {
    const SerialState& shared = choice->shared;
    NoteFailureReason((shared.problemAt.empty() ? shared.path : shared.problemAt).c_str(),
                      shared.problem.c_str());
    return false;
  }
  if (request.serialFile == nullptr) {
    JudgeOldState(request, choice->shared, choice->oldState);
  } else {
    choice->serialFile.path = request.serialFile;
    if (!OpenState(choice->serialFile, request.mode, &choice->shared)) {
      NoteFailureReason(choice->serialFile.path.c_str(), choice->serialFile.problem.c_str());
      return false;
    }
  }
  TakeHighest(*choice, choice->shared);
  TakeHighest(*choice, choice->serialFile);
  TakeHighest(*choice, choice->oldState);
  if (choice->issuedBefore && choice->last == kLastSerial) {
    const SerialState& used =
        choice->serialFile.usable && choice->serialFile.last == kLastSerial ? choice->serialFile
        : choice->shared.usable && choice->shared.last == kLastSerial       ? choice->shared
                                                                            : choice->oldState;
    const std::string reason = "holds ffffffff: the MSGID serials of " +
                               std::string(FormatNodeAddress(request.origin).text) + " are used up";
    NoteFailureReason(used.path.c_str(), reason.c_str());
    return false;
  }
  return true;
}

bool IssueChosenSerial(SerialChoice& choice, std::uint32_t* serial) {
  std::uint32_t next = 0;
  if (!NextMsgidSerial(choice.issuedBefore, choice.last, PlatformCalendarTime(), &next)) {
    return false;  // ChooseSerialState said so
  }
  for (SerialState* state : {&choice.shared, &choice.serialFile}) {
    if (state->usable && !WriteState(*state, next)) return false;
  }
  // Only once its serial is in the shared state for good.
  if (choice.oldState.usable) RenameAside(choice.oldState, next);
  *serial = next;
  return true;
}
