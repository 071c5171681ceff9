// MSGID serials that never repeat for one origin address. Tossers drop a
// message whose MSGID they have seen, so two posts in one second must not
// share the calendar time as their serial, and two set-ups for one address
// must not count apart. Every serial for an address comes from that
// address's state in the state directory, read and updated under a lock;
// a SerialFile is kept in step with it.
#pragma once

#include <cstdint>
#include <string>

#include "config/node_address.h"
#include "support/heap_text.h"
#include "support/platform.h"

// How long a waiting post lets the state stand still before it gives up:
// each holder only writes and syncs a few bytes, so a state that has not
// moved for this long is held by someone who is stuck, not by a queue.
inline constexpr int STATE_STILL_SECONDS = 5;

// The state an earlier version kept in the packet directory, and the name
// it is renamed to once taken over, so that it is never read again.
inline constexpr const char* OLD_MSGID_STATE_NAME = ".skelda-msgid";
inline constexpr const char* TAKEN_MSGID_STATE_SUFFIX = ".taken";

// FTS-0009 asks a MSGID serial not to repeat within three years; an old
// state further ahead than that is no serial anyone issued.
inline constexpr std::uint32_t OLD_STATE_WINDOW_SECONDS = 3u * 36525u * 864u;

// The state file's name for origin, "2_250_100_7.msgid", in the directory.
inline constexpr const char* SHARED_MSGID_STATE_SUFFIX = ".msgid";
HeapText BuildSharedMsgidStatePath(const char* stateDirectory, const NodeAddress& origin);

// now, unless a serial of now or later was issued: then last plus one.
// False when last is ffffffff: the address has no serial left.
bool NextMsgidSerial(bool issuedBefore, std::uint32_t last, std::uint32_t now, std::uint32_t* next);

// One state file and what a post makes of it.
struct SerialState {
  std::string path;      // empty: none of this kind
  FileHandle file;       // open (and locked, for a post) while usable
  bool present = false;  // already there; otherwise the post makes it
  bool created = false;  // made by this post: a new counter begins
  bool usable = false;
  bool issuedBefore = false;  // what it holds
  std::uint32_t last = 0;
  std::string problem;    // why it cannot be used, with what to do
  std::string problemAt;  // what problem is about, where not path (its directory)
  int error = 0;          // the system's error behind problem, if one was
};

enum class SerialStateMode {
  Post,   // made when missing (never its directory), opened and locked
  Probe,  // only looked at, for -t: nothing made, locked or written
};

struct SerialStateRequest {
  const char* stateDirectory = nullptr;
  NodeAddress origin{};
  const char* serialFile = nullptr;  // null: none
  const char* packetDirectory = nullptr;
  SerialStateMode mode = SerialStateMode::Post;
};

// Where a post's serial comes from: the address's shared state, which must
// be usable, and a SerialFile kept in step with it, or an earlier
// version's state in the packet directory while the shared state holds no
// serial yet and the old one is sound.
struct SerialChoice {
  SerialState shared;
  SerialState serialFile;
  SerialState oldState;  // path empty: none there
  // The highest serial issued from what is usable.
  bool issuedBefore = false;
  std::uint32_t last = 0;
};

// Decides, for a post and for -t alike, which states serve and checks each:
// opened without following a link, a regular file with one link, holding a
// serial with one left after it; a SerialFile that is not the shared state
// itself. Warns about an old state passed over. False, with the reason
// noted, when a post could not issue a serial: its state directory missing
// (a post never makes it), the shared state not usable by this user.
bool ChooseSerialState(const SerialStateRequest& request, SerialChoice* choice);

// Issues the next serial from a post's choice, reading the calendar time
// under the locks, writes it into every state used, and renames the old
// state aside. False, with the reason noted, when a state cannot be written.
bool IssueChosenSerial(SerialChoice& choice, std::uint32_t* serial);
