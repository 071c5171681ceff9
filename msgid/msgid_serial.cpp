#include "msgid/msgid_serial.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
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
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(serial));
  return text;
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
// state directory's group, or name another directory.
std::string SharedStateAdvice(const char* directory, int error) {
  const std::string elsewhere = "name another state directory with SKELDA_STATE_DIR";
  if (error == EACCES || error == EPERM) {
    std::string group;
    bool member = false, isRoot = false;
    if (PlatformGroupOf(directory, &group, &member, &isRoot) && !member) {
      const std::string user = PlatformUserName();
      if (isRoot) {
        return "the state directory " + VisibleCopy(directory) +
               " is the group root's: give it the posting users' group (chgrp GROUP " +
               VisibleCopy(directory) + ") and add " + user + " to that group; or " + elsewhere;
      }
      return "add " + user + " to the group " + group + ": adduser " + user + " " + group +
             ", then log in again; or " + elsewhere;
    }
    return "the state directory must be the posting users' group's, mode 2770, and each state in "
           "it mode 660; or " +
           elsewhere;
  }
  if (error == ENOENT) {
    return "make " + VisibleCopy(directory) + " (mode 2770, in the posting users' group), or " +
           elsewhere;
  }
  if (error == ENOTDIR || error == EROFS) return elsewhere;
  return "";
}

std::string StateProblem(const char* path, int error) {
  if (error == ERROR_LOCK_TIMED_OUT) {
    return std::string(PlatformErrorText(error)) + " and unchanged for " +
           std::to_string(STATE_STILL_SECONDS) + " seconds";
  }
  return SystemReason(path, error);
}

// Opens (for a post: makes when missing, and locks) and reads a state.
bool OpenState(SerialState& state, SerialStateMode mode, StateOpen create) {
  bool created = false;
  int error = 0;
  const StateOpen how = mode == SerialStateMode::Post ? create : StateOpen::Existing;
  state.file = PlatformOpenState(state.path.c_str(), how, &created, &error);
  if (!state.file.IsOpen()) {
    if (mode == SerialStateMode::Probe && error == ENOENT &&
        PlatformMayWrite(state.path.c_str(), &error)) {
      // The post makes it.
      state.usable = true;
      return true;
    }
    state.error = error;
    state.problem = StateProblem(state.path.c_str(), error);
    return false;
  }
  state.present = !created;
  if (mode == SerialStateMode::Post &&
      !PlatformLockState(state.file.fd(), STATE_STILL_SECONDS, &error)) {
    state.error = error;
    state.problem = StateProblem(state.path.c_str(), error);
    state.file.Close();
    return false;
  }
  if (!ReadState(state)) {
    state.file.Close();
    return false;
  }
  state.usable = true;
  return true;
}

// The address's shared state; the state directory is made when missing.
bool OpenSharedState(const SerialStateRequest& request, SerialState& state) {
  state.path = BuildSharedMsgidStatePath(request.stateDirectory, request.origin).get();
  int error = 0;
  const bool post = request.mode == SerialStateMode::Post;
  if (!post && !PlatformExists(request.stateDirectory)) {
    // The post makes the directory, where it can.
    if (PlatformMayWrite(request.stateDirectory, &error)) {
      state.usable = true;
      return true;
    }
    state.error = error;
  } else if (post && !PlatformMakeDirectory(request.stateDirectory, &error)) {
    state.error = error;
  } else if (OpenState(state, request.mode, StateOpen::CreateGroupShared)) {
    return true;
  }
  if (state.problem.empty()) state.problem = SystemReason(request.stateDirectory, state.error);
  // With what to do about it, where this user or installation is the cause.
  const std::string advice = SharedStateAdvice(request.stateDirectory, state.error);
  if (!advice.empty()) state.problem = PlatformErrorText(state.error) + (" (" + advice + ")");
  return false;
}

// An earlier version's state in the packet directory is taken over only
// when it is sound: a regular file with one link, the poster's or root's,
// holding a serial within FTS-0009's window ahead of the clock. A file of
// that name can arrive from anywhere (a mailer stores what a link sends).
void JudgeOldState(const SerialStateRequest& request, SerialState& state) {
  state.path = std::string(request.packetDirectory) + OLD_MSGID_STATE_NAME;
  bool created = false;
  int error = 0;
  state.file = PlatformOpenState(state.path.c_str(), StateOpen::ReadOnly, &created, &error);
  if (!state.file.IsOpen()) {
    if (error == ENOENT || error == ENOTDIR) {
      state.path.clear();
      return;
    }
    state.problem = error == ELOOP ? "is a symbolic link" : StateProblem(state.path.c_str(), error);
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
  if (!state.usable) {
    PrintWarning((VisibleCopy(state.path) + ": passed over as an earlier version's MSGID state: " +
                  state.problem + " (remove it)")
                     .c_str());
  }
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
  return FormatHeapText("%s/%d_%d_%d_%d%s", directory.c_str(), origin.zone, origin.net, origin.node,
                        origin.point, SHARED_MSGID_STATE_SUFFIX);
}

bool ChooseSerialState(const SerialStateRequest& request, SerialChoice* choice) {
  // The shared state is always locked first and a SerialFile second, so
  // that posts waiting for both never wait for each other.
  const bool sharedUsable = OpenSharedState(request, choice->shared);
  if (request.serialFile == nullptr) {
    if (!sharedUsable) {
      NoteFailureReason(choice->shared.path.c_str(), choice->shared.problem.c_str());
      return false;
    }
    JudgeOldState(request, choice->oldState);
  } else {
    choice->serialFile.path = request.serialFile;
    if (!OpenState(choice->serialFile, request.mode, StateOpen::Create)) {
      NoteFailureReason(choice->serialFile.path.c_str(), choice->serialFile.problem.c_str());
      return false;
    }
    // Where no state directory is there at all, no post shares its states.
    if (!sharedUsable && PlatformExists(request.stateDirectory)) {
      PrintWarning(("MSGID state " + VisibleCopy(choice->shared.path) + ": " +
                    choice->shared.problem + "; serials come from the SerialFile " +
                    VisibleCopy(request.serialFile) + " alone, which posts without it do not see")
                       .c_str());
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
