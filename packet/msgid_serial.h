// MSGID serials that never repeat for one origin address. Tossers drop a
// message whose MSGID they have seen, so two posts in one second must not
// share the calendar time as their serial. The last serial issued is kept in
// a small state file (by default in the packet directory), read and updated
// under a lock.
#pragma once

#include <cstdint>

#include "config/node_address.h"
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

// The serial state that every post from origin shares, whatever its packet
// directory or its user: one file an address in the state directory,
// "2_250_100_7.msgid".
inline constexpr const char* SHARED_MSGID_STATE_SUFFIX = ".msgid";
HeapText BuildSharedMsgidStatePath(const char* stateDirectory, const NodeAddress& origin);

// Issues the next serial from origin's shared state, creating the state
// directory when it is missing, and taking over the serial of the packet
// directory's own state file when that is ahead. Where the shared state
// cannot be used by this user or installation (the directory cannot be made,
// the file not written here), a warning says so and the packet directory's
// state serves instead. False, with the reason noted, as IssueMsgidSerial.
bool IssueSharedMsgidSerial(const char* stateDirectory, const NodeAddress& origin,
                            const char* packetDirectory, std::uint32_t* serial);
