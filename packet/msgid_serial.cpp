#include "packet/msgid_serial.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/failure.h"
#include "support/format_text.h"
#include "support/platform.h"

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

bool IssueMsgidSerial(const char* statePath, std::uint32_t* serial) {
  int error = 0;
  FileHandle state = PlatformOpenLocked(statePath, STATE_LOCK_WAIT_SECONDS, &error);
  if (!state.IsOpen()) {
    if (error != ERROR_LOCK_TIMED_OUT) {
      NoteSystemError(statePath, error);
    } else {
      NoteFailureReason(statePath, (std::string(PlatformErrorText(error)) + " after " +
                                    std::to_string(STATE_LOCK_WAIT_SECONDS) + " seconds")
                                       .c_str());
    }
    return false;
  }

  char bytes[kStateSize + 1];
  const long size = PlatformReadAt(state.fd(), bytes, sizeof bytes, 0);
  if (size < 0) {
    NoteSystemError(statePath, PlatformLastError());
    return false;
  }
  bool issuedBefore = false;
  std::uint32_t last = 0;
  if (!ParseState(bytes, size, &issuedBefore, &last)) {
    NoteFailureReason(statePath, "holds no MSGID serial (skelda(1) tells how to repair it)");
    return false;
  }

  const std::uint32_t next = NextMsgidSerial(issuedBefore, last, PlatformCalendarTime());
  char text[kStateSize + 1];
  std::snprintf(text, sizeof text, "%08lx\n", static_cast<unsigned long>(next));
  // Always the same size at the same place: an update never leaves a mix of
  // an old and a new, shorter serial.
  if (!PlatformWriteAllAt(state.fd(), text, kStateSize, 0) || !PlatformSync(state.fd()) ||
      !state.Close()) {
    NoteSystemError(statePath, PlatformLastError());
    return false;
  }
  *serial = next;
  return true;
}
