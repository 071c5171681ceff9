// MSGID serials that never repeat for one origin address. Tossers drop a
// message whose MSGID they have seen, so two posts in one second must not
// share the calendar time as their serial. The last serial issued is kept in
// a small state file (by default in the packet directory), read and updated
// under a lock.
#pragma once

#include <cstdint>

#include "support/heap_text.h"

// How long a post waits for the state file's lock. It is held only for one
// small write and its sync, so this is generous; a lock held longer is
// someone else's doing, and waiting for ever would stall every post.
inline constexpr int STATE_LOCK_WAIT_SECONDS = 5;

// Hidden, and nothing a tosser or mailer takes for a packet or a bundle.
inline constexpr const char* MSGID_STATE_NAME = ".skelda-msgid";

// now, unless a serial of now or later was issued: then last plus one.
std::uint32_t NextMsgidSerial(bool issuedBefore, std::uint32_t last, std::uint32_t now);

// The state file's path in directory (as stored, ending as a directory).
HeapText BuildMsgidStatePath(const char* directory);

// Issues the next serial from the state file at statePath, reading the
// calendar time under the lock. False, with the reason noted for the message
// that follows, when the state file cannot be opened, locked, read or
// written, or holds anything but a serial.
bool IssueMsgidSerial(const char* statePath, std::uint32_t* serial);
