#include "packet/msgid_serial.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/failure.h"
#include "support/format_text.h"
#include "support/messages.h"
#include "support/platform.h"
#include "support/visible_text.h"

namespace {

// The file holds eight lower-case hex digits and a line feed.
constexpr std::size_t kStateSize = 9;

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

}  // namespace

std::uint32_t NextMsgidSerial(bool issuedBefore, std::uint32_t last, std::uint32_t now) {
  if (issuedBefore && last >= now) return last + 1;
  return now;
}

HeapText BuildMsgidStatePath(const char* directory) {
  return FormatHeapText("%s%s", directory, MSGID_STATE_NAME);
}

namespace {

// The state's serial, read from the open file; false, with the reason noted,
// when it cannot be read or holds anything but a serial.
bool ReadState(const FileHandle& state, const char* path, bool* issuedBefore, std::uint32_t* last) {
  char bytes[kStateSize + 1];
  const long size = PlatformReadAt(state.fd(), bytes, sizeof bytes, 0);
  if (size < 0) {
    NoteSystemError(path, PlatformLastError());
    return false;
  }
  if (!ParseState(bytes, size, issuedBefore, last)) {
    NoteFailureReason(path, "holds no MSGID serial (skelda(1) tells how to repair it)");
    return false;
  }
  return true;
}

// Writes next into the open state, syncs and closes it.
bool WriteState(FileHandle& state, const char* path, std::uint32_t next) {
  char text[kStateSize + 1];
  std::snprintf(text, sizeof text, "%08lx\n", static_cast<unsigned long>(next));
  // Always the same size at the same place: an update never leaves a mix of
  // an old and a new, shorter serial.
  if (!PlatformWriteAllAt(state.fd(), text, kStateSize, 0) || !PlatformSync(state.fd()) ||
      !state.Close()) {
    NoteSystemError(path, PlatformLastError());
    return false;
  }
  return true;
}

void NoteOpenError(const char* path, int error) {
  if (error != ERROR_LOCK_TIMED_OUT) {
    NoteSystemError(path, error);
    return;
  }
  NoteFailureReason(path, (std::string(PlatformErrorText(error)) + " after " +
                           std::to_string(STATE_LOCK_WAIT_SECONDS) + " seconds")
                              .c_str());
}

// Whether the shared state fails for this user or this installation only
// (not there, not writable here), rather than because something is wrong
// with it (a link, a FIFO, a lock held, a damaged file): then the post goes
// on with the packet directory's state.
bool IsUnusableHere(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR;
}

// The packet directory's state from before the shared one, or from posts
// that fell back to it: serials are never issued twice across the change.
// Not there or not readable by this user: nothing to take over.
bool TakeOverOwnState(const char* path, bool* issuedBefore, std::uint32_t* last) {
  int error = 0;
  const FileHandle own = PlatformOpenRegularFile(path, &error);
  if (!own.IsOpen()) return true;
  bool ownIssued = false;
  std::uint32_t ownLast = 0;
  if (!ReadState(own, path, &ownIssued, &ownLast)) return false;
  if (ownIssued && (!*issuedBefore || ownLast > *last)) {
    *issuedBefore = true;
    *last = ownLast;
  }
  return true;
}

// Reads the locked state (and the packet directory's own, when one is to be
// taken over), issues the serial after it and writes that back.
bool AdvanceState(FileHandle& state, const char* path, const char* takeOver,
                  std::uint32_t* serial) {
  bool issuedBefore = false;
  std::uint32_t last = 0;
  if (!ReadState(state, path, &issuedBefore, &last)) return false;
  if (takeOver != nullptr && !TakeOverOwnState(takeOver, &issuedBefore, &last)) return false;
  const std::uint32_t next = NextMsgidSerial(issuedBefore, last, PlatformCalendarTime());
  if (!WriteState(state, path, next)) return false;
  *serial = next;
  return true;
}

}  // namespace

bool IssueMsgidSerial(const char* statePath, std::uint32_t* serial) {
  int error = 0;
  FileHandle state = PlatformOpenLocked(statePath, STATE_LOCK_WAIT_SECONDS, false, &error);
  if (!state.IsOpen()) {
    NoteOpenError(statePath, error);
    return false;
  }
  return AdvanceState(state, statePath, nullptr, serial);
}

HeapText BuildSharedMsgidStatePath(const char* stateDirectory, const NodeAddress& origin) {
  std::string directory = stateDirectory;
  while (directory.size() > 1 && directory.back() == '/')
    directory.pop_back();
  return FormatHeapText("%s/%d_%d_%d_%d%s", directory.c_str(), origin.zone, origin.net, origin.node,
                        origin.point, SHARED_MSGID_STATE_SUFFIX);
}

bool IssueSharedMsgidSerial(const char* stateDirectory, const NodeAddress& origin,
                            const char* packetDirectory, std::uint32_t* serial) {
  const HeapText shared = BuildSharedMsgidStatePath(stateDirectory, origin);
  const HeapText own = BuildMsgidStatePath(packetDirectory);
  int error = 0;
  FileHandle state;
  const char* unusable = stateDirectory;
  if (PlatformMakeDirectory(stateDirectory, &error)) {
    state = PlatformOpenLocked(shared.get(), STATE_LOCK_WAIT_SECONDS, true, &error);
    unusable = shared.get();
  }
  if (!state.IsOpen()) {
    if (!IsUnusableHere(error)) {
      NoteOpenError(shared.get(), error);
      return false;
    }
    PrintWarning(("MSGID state " + VisibleCopy(unusable) + ": " + SystemReason(unusable, error) +
                  "; serials are kept in " + VisibleCopy(own.get()) +
                  " instead, which only posts into that directory share")
                     .c_str());
    return IssueMsgidSerial(own.get(), serial);
  }
  return AdvanceState(state, shared.get(), own.get(), serial);
}
