// The one place that asks the operating system for anything: the running
// executable's path, the clock, the host, signals, and the files the tool
// reads and writes. A port to another system replaces platform.cpp and
// platform_trust.cpp (the files users share), and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/heap_text.h"

// One reading of the local date and time of day.
struct ClockReading {
  int year;                  // in full, e.g. 2026
  int month;                 // 1 to 12
  int day;                   // 1 to 31
  int hour;                  // 0 to 23
  int minute;                // 0 to 59
  int second;                // 0 to 60
  int utcOffsetMinutes = 0;  // how far this local time is ahead of UTC
};

// Failures of the tool's own that stand where a system error code would.
inline constexpr int ERROR_NOT_REGULAR_FILE = -1000;
inline constexpr int ERROR_LOCK_TIMED_OUT = -1001;
inline constexpr int ERROR_OTHER_LINKS = -1002;
inline constexpr int ERROR_SYMBOLIC_LINK = -1003;

// The reason text for an error code: the system's, or one of the above.
const char* PlatformErrorText(int error);

// An open file descriptor, closed when the handle goes (unless borrowed).
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), owned_(other.owned_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  int fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes the file; false, with *error when given, when the system reports
  // an error on close.
  bool Close(int* error = nullptr);

 private:
  int fd_ = -1;
  bool owned_ = true;
};

// Which file a name stood for: a name can be given to another file meanwhile.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The full path of the running executable as the system reports it, or,
// where it does not (no /proc), as argv0 names it, searched in PATH when it
// holds no slash; nothing when it cannot be found out.
HeapText PlatformExecutablePath(const char* argv0);

// Whether the processor has AVX2 and the system keeps its registers.
bool PlatformHasAvx2();

// The value of an environment variable; null when it is not set.
const char* PlatformEnvironment(const char* name);

ClockReading PlatformReadClock();

// Seconds since 1970-01-01 00:00:00 UTC, in 32 bits.
std::uint32_t PlatformCalendarTime();

// This host's name as the system gives it; "localhost" when there is none.
HeapText PlatformHostName();

unsigned long PlatformProcessId();

// Whether a process of that id exists (on this host).
bool PlatformProcessExists(unsigned long processId);

// Standard input, borrowed: never closed by the handle.
FileHandle PlatformStandardInput();

// Opens path for reading; the handle is closed when it fails.
FileHandle PlatformOpenRead(const char* path);

// Opens path for reading only if it is a regular file, without waiting on a
// FIFO or a device. On failure *error tells why (ERROR_NOT_REGULAR_FILE for
// anything but a regular file). Without followLink, a symbolic link in the
// path's last place is refused (ERROR_SYMBOLIC_LINK): a name found in a
// directory others write into. *size, when given, is the file's size as it
// was opened.
FileHandle PlatformOpenRegularFile(const char* path, int* error, bool followLink = true,
                                   long long* size = nullptr);

// Every call below that can fail says why through *error, read where the
// failure happened.

// Reads up to size bytes; the count read, 0 at the end, -1 on a read error.
// A descriptor in non-blocking mode is waited for, not taken for an error.
long PlatformRead(int fd, void* data, std::size_t size, int* error);

// Writes all size bytes; false on any write error.
bool PlatformWriteAll(int fd, const void* data, std::size_t size, int* error);

// Appends one line to the log at path with one write in append mode, so
// that lines of processes writing at once never interleave. The file is
// created readable by the owner and the group at most; it is never opened
// through a final symbolic link, and never waited for: anything but a
// regular file is refused (ERROR_NOT_REGULAR_FILE). A file whose last byte
// is no line end (a line cut by a full disk) gets one first, in the same
// write. On failure *error tells why.
bool PlatformAppendLine(const char* path, const void* line, std::size_t size, int* error);

// Whether PlatformAppendLine could append to the log at path, found out
// without making or changing anything: *present tells whether it is there
// (else it would be made). On failure *error tells why.
bool PlatformProbeLog(const char* path, bool* present, int* error);

// Whether two paths name one file or directory (links followed).
bool PlatformSameFile(const char* a, const char* b);

// Who may use path (or, where it is not there, the nearest directory above
// it): the file or directory found, its owner and group, and how this user
// stands to them. False when nothing on the path can be looked at.
struct PathAccess {
  std::string at;     // the file or directory looked at
  std::string owner;  // its owner's name
  bool ownedByUser = false;
  std::string group;  // its group's name
  bool groupIsRoot = false;
  bool member = false;  // this process is in its group
  // Its group may do something every user may not: a set-up shared through
  // the group.
  bool sharedThroughGroup = false;
};
[[gnu::cold]] bool PlatformPathAccess(const char* path, PathAccess* access);

// The name of the user the run is for.
std::string PlatformUserName();

// Whether this user may write path: an existing file or directory itself
// (a directory also entered), else the directory it would be made in. On
// failure *error tells why.
bool PlatformMayWrite(const char* path, int* error);

// Whether path names a directory (links followed).
bool PlatformIsDirectory(const char* path);

// The names in a directory, "." and ".." left out, in no order; false, with
// *error, when it cannot be read.
bool PlatformListDirectory(const char* path, std::vector<std::string>* names, int* error);

// Whether path is there (without following a final symbolic link).
bool PlatformExists(const char* path);

// Whether standard output is a terminal (rather than a pipe or a file).
bool PlatformStandardOutputIsTerminal();

// Whether standard input is a terminal: a body typed by hand.
bool PlatformStandardInputIsTerminal();

// Whether standard output and standard error are one terminal, where a
// line said on both would show twice.
bool PlatformOutputsShareTerminal();

// Creates path as a new file for writing, never opening an existing one
// (EEXIST when a file of that name is in the way).
FileHandle PlatformCreateNew(const char* path, int* error);

// Makes a new file that holds a secret (a packet password) readable by its
// directory's owner and group only, whatever the umask: it takes the
// directory's group, and its owner too when root writes into another user's
// directory (a root test post must stay the node's tosser's to take), with
// mode 0660 where the directory lets its group write, else 0640. Where a
// group cannot be given (a user outside it), the file keeps the poster's.
void PlatformKeepFromOthers(int fd, int directoryFd);

// Who besides its owner and group may use an open file.
struct FileAccess {
  bool readableByEveryone = false;
  bool writableByEveryone = false;
};

// Whether a configuration file could be replaced by a user other than root
// and this one: the open file, and each directory on its resolved path, must
// belong to root or this user, may not be writable by every user (a
// directory only with its sticky bit), nor opened up to another user or
// group by an ACL. Group writing is allowed: a shared set-up is a group's.
// False, with *at the file or directory at fault and *why what is wrong.
// *access, when given, from the same look at the file.
bool PlatformTrustedFile(int fd, const char* path, std::string* at, std::string* why,
                         FileAccess* access = nullptr);

// Whether users other than the directory's owner and group may replace
// what is in the directory at path: it, or a directory above it (links
// resolved), is writable by every user without its sticky bit, or by
// another user or group through an ACL. *at names that directory, *who
// them ("every user", "user nobody through an ACL").
[[gnu::cold]] bool PlatformOthersMayReplace(const char* path, std::string* at, std::string* who);

// The size of an open file in bytes; -1 when the system cannot tell.
long long PlatformFileSize(int fd);

// The identity of an open file.
FileIdentity PlatformIdentify(int fd);

// Cuts an open file to size bytes and writes on from there.
bool PlatformTruncate(int fd, long long size, int* error);

// Flushes a file's data to the disk.
bool PlatformSync(int fd, int* error);

// Opens a directory, to sync it and to list it.
FileHandle PlatformOpenDirectory(const char* path, int* error);

// Flushes a directory's entries (a new or renamed file) to the disk.
bool PlatformSyncDirectory(int directoryFd, int* error);

enum class PublishResult { Published, NameTaken, Failed };

// Gives the file at from the name to, atomically, never replacing a file that
// already has that name; from is gone afterwards when it was published.
PublishResult PlatformPublish(const char* from, const char* to, int* error);

bool PlatformRemove(const char* path);

// Removes path only while it still names the file of that identity.
bool PlatformRemoveIfSame(const char* path, const FileIdentity& identity);

// Calls visit with every name in the open directory; a name for which it
// returns true is a candidate to remove, and is removed when it is a regular
// file that has not changed for at least minimumAgeSeconds.
using DirectoryVisitor = bool (*)(const char* name, void* context);
void PlatformRemoveOldEntries(int directoryFd, DirectoryVisitor visit, void* context,
                              long minimumAgeSeconds);

// How a small state file is opened: for reading and writing (to update it)
// or for reading only. Neither makes it.
enum class StateOpen { Existing, ReadOnly };

// Opens a small state file as mode says: never through a symbolic link
// (ERROR_SYMBOLIC_LINK), never waiting on a FIFO, and only when it is a
// regular file with one link (through a hard link a post would write into
// another file). On failure *error tells why (ERROR_NOT_REGULAR_FILE,
// ERROR_OTHER_LINKS, or the system's).
FileHandle PlatformOpenState(const char* path, StateOpen mode, int* error);

enum class CreateStateResult { Created, NameTaken, Failed };

// Makes a new, empty state at path, born as it stays: under a temporary name
// in its directory, mode 0660 whatever the umask, its directory's group,
// locked (as PlatformLockState locks), then linked into place and the
// directory synced, so that no other post ever sees it with another mode or
// takes its lock first. Created: *file is the new state, open and locked.
// NameTaken: another post was quicker (open theirs). On failure *error
// tells why.
CreateStateResult PlatformCreateState(const char* path, FileHandle* file, int* error);

// Takes an exclusive lock on the open state, held by this open file (no
// other descriptor's close drops it) until the handle is closed. While
// another process holds it the wait goes on as long as the state keeps
// changing (its holders make progress); it gives up when the state has not
// changed for stillSeconds (ERROR_LOCK_TIMED_OUT). On failure *error tells
// why.
bool PlatformLockState(int fd, int stillSeconds, int* error);

// Whether the open file belongs to this user or to root.
bool PlatformOwnedByUserOrRoot(int fd);

// Reads up to size bytes at offset; the count read or -1.
long PlatformReadAt(int fd, void* data, std::size_t size, long offset, int* error);

// Writes all size bytes at offset; false on any write error.
bool PlatformWriteAllAt(int fd, const void* data, std::size_t size, long offset, int* error);

// At start: a file-size limit shows as a write error and a closed pipe on
// standard output as a failed message, neither as a fatal signal; every
// other signal that would end the run (hangup, interrupt, termination, quit,
// alarms, the user signals, a CPU limit) first removes the files the run has
// not published (see below), but only
// where the caller left them at their default: a signal the caller ignores
// (nohup, trap '' TERM) stays ignored.
void PlatformPrepareSignals();

// Buffers of a few hundred KiB come from the heap rather than from mappings
// of their own, and the heap grows once by enough for them: a post is one
// short process, and making and removing mappings costs a small post more
// than its writing does.
void PlatformPrepareMemory();

// Holds back hangup, interrupt and termination until they are let through
// again; once a packet may be published, a signal must not end the run.
void PlatformHoldTerminationSignals();
void PlatformReleaseTerminationSignals();

// Names a file to remove should a signal end the run (which it then still
// does): with identity, only while the name still stands for that file.
// The path must stay valid until the slot is forgotten. The slot's number,
// or -1 when every slot is taken (a run needs three at most).
int PlatformRemoveOnTermination(const char* path, const FileIdentity* identity = nullptr);

// The file of that slot stays, whatever ends the run; -1 is no slot.
void PlatformForgetOnTermination(int slot);

// Names a line to append to the log at path (as PlatformAppendLine does)
// should a signal end the run: a post ended so says in its log that it
// posted nothing. Null path: none. Both must stay valid until they are
// replaced.
void PlatformLogOnTermination(const char* path, const char* line, std::size_t size);

// A scratch file of the run's own, read and written, gone once closed (or
// once the run ends); null where none can be made.
std::FILE* PlatformScratchFile();
