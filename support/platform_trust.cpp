// Linux and other POSIX systems: the files users share. The trust walk
// (who besides the user and root may write a file or any directory above
// it: modes, sticky bits, ACLs), and the MSGID states: opened never
// through a link, made in the directory's group, locked.
#include "support/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "support/platform_posix.h"

using namespace posix;

namespace {

// Who an ACL lets write besides the owner and the owning group: a named
// user or group (through the mask). Read from the ACL's extended attribute
// (version 2: a word of version, then entries of a tag word, a permission
// word and an id).
bool AclOpensUp(const unsigned char* acl, long size, std::string* who) {
  constexpr unsigned kUser = 0x02, kGroup = 0x08, kMask = 0x10, kWrite = 0x02;
  if (size < 4) return false;
  const auto word = [&](long at) { return static_cast<unsigned>(acl[at] | acl[at + 1] << 8); };
  const auto id = [&](long at) {
    return static_cast<unsigned long>(acl[at]) | static_cast<unsigned long>(acl[at + 1]) << 8 |
           static_cast<unsigned long>(acl[at + 2]) << 16 |
           static_cast<unsigned long>(acl[at + 3]) << 24;
  };
  unsigned mask = 0x07;
  for (long at = 4; at + 8 <= size; at += 8) {
    if (word(at) == kMask) mask = word(at + 2);
  }
  for (long at = 4; at + 8 <= size; at += 8) {
    const unsigned tag = word(at);
    if ((tag != kUser && tag != kGroup) || (word(at + 2) & mask & kWrite) == 0) continue;
    const unsigned long named = id(at + 4);
    if (tag == kUser && (named == 0 || named == ::geteuid())) continue;
    *who = tag == kUser ? "user " + UserName(static_cast<uid_t>(named))
                        : "group " + std::to_string(named);
    if (tag == kGroup) {
      char buffer[4096];
      struct group entry {};
      struct group* found = nullptr;
      if (::getgrgid_r(static_cast<gid_t>(named), &entry, buffer, sizeof buffer, &found) == 0 &&
          found != nullptr) {
        *who = std::string("group ") + found->gr_name;
      }
    }
    return true;
  }
  return false;
}

// What makes one file or directory replaceable by another user; empty when
// nothing does. acl holds its ACL (size -1: none).
std::string Untrusted(const struct stat& info, const unsigned char* acl, long aclSize,
                      bool directory) {
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
    return "is owned by " + UserName(info.st_uid) + ", who is neither root nor the posting user";
  }
  if ((info.st_mode & S_IWOTH) != 0 && !(directory && (info.st_mode & S_ISVTX) != 0)) {
    return "is writable by every user";
  }
  std::string who;
  if (AclOpensUp(acl, aclSize, &who)) return "is writable by " + who + " through an ACL";
  return "";
}

constexpr const char* kAclName = "system.posix_acl_access";

// The ACL of a file or directory, read only where one could let another
// user write: a named user's or group's entry gives at most what the mask
// allows, and the mode's group bits show that mask. Its size, -1 for none.
long ReadAclWhereItMatters(const struct stat& info, int fd, const char* path,
                           unsigned char (&acl)[1024]) {
  if ((info.st_mode & S_IWGRP) == 0) return -1;
  return static_cast<long>(fd >= 0 ? ::fgetxattr(fd, kAclName, acl, sizeof acl)
                                   : ::lgetxattr(path, kAclName, acl, sizeof acl));
}

// Whether path, as it stands, names the open file itself and not a link.
bool PathIsTheFile(const char* path, const struct stat& file) {
  struct stat named {};
  return ::lstat(path, &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == file.st_dev &&
         named.st_ino == file.st_ino;
}

// Where the open file is, links resolved: the path it was found by may pass
// through links others could change.
std::string ResolvedPath(int fd, const char* path) {
  char resolved[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), resolved, sizeof resolved - 1);
  if (length > 0 && resolved[0] == '/')
    return std::string(resolved, static_cast<std::size_t>(length));
  if (char* real = ::realpath(path, nullptr)) {
    std::string where = real;
    std::free(real);
    return where;
  }
  return path;
}

// The directories from where's up to the root. A step that is no directory
// ends the walk with its verdict. Where where was taken as given (asGiven),
// no verdict against it is given: a link on the way means where is not the
// resolved path, and whatever the fault, the verdict names the directory
// as it really lies. The walk is then to be made again on the resolved
// path (*retry).
bool TrustedDirectories(const std::string& where, bool asGiven, std::string* at, std::string* why,
                        bool* retry) {
  unsigned char acl[1024];
  struct stat info {};
  for (std::string directory = DirectoryOf(where);; directory = DirectoryOf(directory)) {
    if (::lstat(directory.c_str(), &info) != 0) break;
    if (S_ISDIR(info.st_mode)) {
      const long aclSize = ReadAclWhereItMatters(info, -1, directory.c_str(), acl);
      *why = Untrusted(info, acl, aclSize, true);
    } else {
      *why = "is no directory any more";
    }
    if (!why->empty()) {
      *retry = asGiven;
      if (!asGiven) *at = directory;
      return false;
    }
    if (directory == "/" || directory == ".") break;
  }
  return true;
}

}  // namespace

bool PlatformTrustedFile(int fd, const char* path, std::string* at, std::string* why,
                         FileAccess* access) {
  unsigned char acl[1024];
  struct stat info {};
  if (::fstat(fd, &info) != 0) return true;
  if (access != nullptr) {
    *access = FileAccess{(info.st_mode & S_IROTH) != 0, (info.st_mode & S_IWOTH) != 0};
  }
  const long aclSize = ReadAclWhereItMatters(info, fd, nullptr, acl);
  *why = Untrusted(info, acl, aclSize, false);
  // A plain absolute path that still names this file is taken as it is,
  // which spares asking /proc; a link on the way, or a verdict to give,
  // sends the walk to the resolved path after all.
  const bool asGiven = IsPlainAbsolutePath(path) && PathIsTheFile(path, info);
  std::string where = asGiven ? std::string(path) : ResolvedPath(fd, path);
  if (!why->empty()) {
    if (asGiven) where = ResolvedPath(fd, path);
    *at = where;
    return false;
  }
  bool retry = false;
  if (TrustedDirectories(where, asGiven, at, why, &retry)) return true;
  if (!retry) return false;
  return TrustedDirectories(ResolvedPath(fd, path), false, at, why, &retry);
}

bool PlatformOthersMayReplace(const char* path, std::string* at, std::string* who) {
  char* real = ::realpath(path, nullptr);
  if (real == nullptr) return false;
  std::string directory = real;
  std::free(real);
  for (;; directory = DirectoryOf(directory)) {
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0) return false;
    unsigned char acl[1024];
    const long aclSize = ReadAclWhereItMatters(info, -1, directory.c_str(), acl);
    if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) {
      *who = "every user";
    } else if (AclOpensUp(acl, aclSize, who)) {
      *who += " through an ACL";
    } else if (directory == "/" || directory == ".") {
      return false;
    } else {
      continue;
    }
    *at = directory;
    return true;
  }
}

FileHandle PlatformOpenState(const char* path, StateOpen mode, int* error) {
  // Never through a symbolic link, and never through a hard link either: in
  // a directory others can write, either would have the post write into
  // whatever it points at.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  FileHandle file(OpenRetrying(path, (mode == StateOpen::ReadOnly ? O_RDONLY : O_RDWR) | kFlags));
  if (!file.IsOpen()) {
    *error = NoFollowError(path, errno);
    return file;
  }
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = ERROR_NOT_REGULAR_FILE;
    file.Close();
    return file;
  }
  if (info.st_nlink != 1) {
    *error = ERROR_OTHER_LINKS;
    file.Close();
  }
  return file;
}

namespace {

// The exclusive lock of an open file description: a lock of the process
// would be dropped by the close of any other descriptor of the same file
// (a link to it opened elsewhere in the run). 0 when taken, else why not.
int TryLockState(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

// Gives the new state its final name, never replacing one: without a second
// link, so that no post opening it meanwhile sees a state with two.
PublishResult PlaceState(const char* from, const char* to, int* error) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
    return PublishResult::Published;
  }
  if (errno == EEXIST) return PublishResult::NameTaken;
  if (errno != EINVAL && errno != ENOSYS) {
    *error = errno;
    return PublishResult::Failed;
  }
#endif
  return PlatformPublish(from, to, error);
}

}  // namespace

CreateStateResult PlatformCreateState(const char* path, FileHandle* file, int* error) {
  const std::string directory = DirectoryOf(path);
  const std::string temporary = std::string(path) + "." + std::to_string(::getpid()) + ".new";
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  FileHandle made(OpenRetrying(temporary.c_str(), kFlags, 0660));
  if (!made.IsOpen() && errno == EEXIST) {
    // Left by a run of this process id that is gone: no other run has it.
    ::unlink(temporary.c_str());
    made = FileHandle(OpenRetrying(temporary.c_str(), kFlags, 0660));
  }
  if (!made.IsOpen()) {
    *error = errno;
    return CreateStateResult::Failed;
  }
  // Whoever of the group posts next must be able to write it, whatever the
  // umask and the primary group of the one who made it.
  struct stat info {
  }, parent{};
  if (::fstat(made.fd(), &info) == 0 && ::stat(directory.c_str(), &parent) == 0 &&
      info.st_gid != parent.st_gid) {
    ::fchown(made.fd(), static_cast<uid_t>(-1), parent.st_gid);
  }
  const int refused = ::fchmod(made.fd(), S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) != 0
                          ? errno
                          : TryLockState(made.fd());
  if (refused != 0) {
    *error = refused;
    ::unlink(temporary.c_str());
    return CreateStateResult::Failed;
  }
  const PublishResult placed = PlaceState(temporary.c_str(), path, error);
  if (placed != PublishResult::Published) {
    ::unlink(temporary.c_str());
    return placed == PublishResult::NameTaken ? CreateStateResult::NameTaken
                                              : CreateStateResult::Failed;
  }
  // The counter's existence lasts: a state lost with the directory entry
  // would start again from the clock, below serials already issued.
  FileHandle directoryFile = PlatformOpenDirectory(directory.c_str(), error);
  if (!directoryFile.IsOpen() || !PlatformSyncDirectory(directoryFile.fd(), error)) {
    return CreateStateResult::Failed;
  }
  *file = std::move(made);
  return CreateStateResult::Created;
}

namespace {

// What shows that a state moved on: its serial's bytes and its times.
struct StateLook {
  char bytes[16] = {};
  long size = -1;
  struct timespec modified {};
  struct timespec changed {};
};

StateLook LookAtState(int fd) {
  StateLook look;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    look.modified = info.st_mtim;
    look.changed = info.st_ctim;
  }
  look.size = ReadOnce(fd, look.bytes, sizeof look.bytes, 0);
  return look;
}

bool SameLook(const StateLook& a, const StateLook& b) {
  return a.size == b.size && std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0 &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
         a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

}  // namespace

bool PlatformLockState(int fd, int stillSeconds, int* error) {
  // Mostly free at once: the state is looked at only once the lock is found taken.
  int refused = TryLockState(fd);
  if (refused == 0) return true;
  StateLook seen = LookAtState(fd);
  long deadline = MonotonicMilliseconds() + stillSeconds * 1000L;
  long pause = 1;
  for (;;) {
    if (refused != EAGAIN && refused != EACCES && refused != EINTR) {
      *error = refused;
      return false;
    }
    // Every holder writes the state: while it moves, the queue moves.
    const StateLook now = LookAtState(fd);
    if (!SameLook(now, seen)) {
      seen = now;
      deadline = MonotonicMilliseconds() + stillSeconds * 1000L;
    }
    const long left = deadline - MonotonicMilliseconds();
    if (left <= 0) {
      *error = ERROR_LOCK_TIMED_OUT;
      return false;
    }
    SleepMilliseconds(pause < left ? pause : left);
    if (pause < 50) pause *= 2;
    refused = TryLockState(fd);
    if (refused == 0) return true;
  }
}

bool PlatformOwnedByUserOrRoot(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && (info.st_uid == ::geteuid() || info.st_uid == 0);
}
