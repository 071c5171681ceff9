// Linux and other POSIX systems: every call the tool makes of the system
// but those about the files users share (platform_trust.cpp).
#include "support/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// glibc's header spells its results' type the C way, which g++ takes in C++
// and clang++ does not.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define SKELDA_LIBC_KNOWS_CPU 1
#endif
#endif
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

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    owned_ = other.owned_;
    other.fd_ = -1;
  }
  return *this;
}

bool FileHandle::Close(int* error) {
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  if (!owned_) return true;
  // After a failed close the descriptor is gone on Linux; never retry it.
  if (::close(fd) == 0 || errno == EINTR) return true;
  if (error != nullptr) *error = errno;
  return false;
}

const char* PlatformErrorText(int error) {
  switch (error) {
    case ERROR_NOT_REGULAR_FILE:
      return "not a regular file";
    case ERROR_LOCK_TIMED_OUT:
      return "still locked by another process";
    case ERROR_OTHER_LINKS:
      return "has another link (a hard link names it elsewhere too)";
    case ERROR_SYMBOLIC_LINK:
      return "a symbolic link, not followed";
    default:
      return std::strerror(error);
  }
}

namespace {

// The full path of a file, symbolic links resolved; nothing when there is
// none.
HeapText RealPath(const char* path) {
  char* resolved = ::realpath(path, nullptr);
  if (resolved == nullptr) return nullptr;
  HeapText copy = StrDuplicate(resolved);
  std::free(resolved);
  return copy;
}

// Where the shell found a command without a slash: the first directory of
// PATH that holds an executable file of that name.
HeapText SearchPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || *name == '\0') return nullptr;
  for (const char* start = path;; ++start) {
    const char* end = std::strchr(start, ':');
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start);
    char candidate[PATH_MAX];
    // An empty entry is the current directory.
    const int written = length == 0 ? std::snprintf(candidate, sizeof candidate, "./%s", name)
                                    : std::snprintf(candidate, sizeof candidate, "%.*s/%s",
                                                    static_cast<int>(length), start, name);
    struct stat info {};
    if (written > 0 && static_cast<std::size_t>(written) < sizeof candidate &&
        ::stat(candidate, &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate, X_OK) == 0) {
      return RealPath(candidate);
    }
    if (end == nullptr) return nullptr;
    start = end;
  }
}

}  // namespace

namespace {

// The path the program was started by, as given to execve, where its
// directory is the one the binary lies in: absolute, plain, and no symbolic
// link at its end, whose target may lie anywhere (a link among the
// directories still leads to the binary's). Reading /proc/self/exe costs a
// fresh process as much as a dozen plain calls; one lstat tells this.
HeapText StartedPath() {
#if defined(__linux__) && defined(AT_EXECFN)
  const char* given = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  struct stat info {};
  if (given != nullptr && posix::IsPlainAbsolutePath(given) && ::lstat(given, &info) == 0 &&
      S_ISREG(info.st_mode)) {
    return StrDuplicate(given);
  }
#endif
  return nullptr;
}

HeapText ReadExecutablePath(const char* argv0) {
  if (HeapText started = StartedPath()) return started;
  for (std::size_t room = 256; room <= (1u << 16); room *= 2) {
    HeapText path(new char[room]);
    const ssize_t length = ::readlink("/proc/self/exe", path.get(), room);
    if (length < 0) break;
    if (static_cast<std::size_t>(length) < room) {
      path[length] = '\0';
      return path;
    }
  }
  // Without /proc (a chroot, some containers): the command as it was run,
  // found as the shell found it.
  if (argv0 == nullptr || *argv0 == '\0') return nullptr;
  if (std::strchr(argv0, '/') != nullptr) return RealPath(argv0);
  return SearchPath(argv0);
}

}  // namespace

HeapText PlatformExecutablePath(const char* argv0) {
  // Asked for once per run, whoever asks first (the configuration's search
  // with argv0, the state directory's without): the answer cannot change.
  static HeapText known;
  static bool asked = false;
  if (!asked) {
    known = ReadExecutablePath(argv0);
    asked = known != nullptr || argv0 != nullptr;
  }
  return known != nullptr ? StrDuplicate(known.get()) : nullptr;
}

bool PlatformHasAvx2() {
#if defined(SKELDA_LIBC_KNOWS_CPU)
  // The loader asked the processor (and the kernel, whether it keeps the
  // registers) before main: reading its answer costs no cpuid, each of
  // which a virtual machine traps.
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

const char* PlatformEnvironment(const char* name) {
  return std::getenv(name);
}

ClockReading PlatformReadClock() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  return ClockReading{local.tm_year + 1900,
                      local.tm_mon + 1,
                      local.tm_mday,
                      local.tm_hour,
                      local.tm_min,
                      local.tm_sec,
                      static_cast<int>(local.tm_gmtoff / 60)};
}

std::uint32_t PlatformCalendarTime() {
  return static_cast<std::uint32_t>(::time(nullptr));
}

HeapText PlatformHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
    std::strcpy(name, "localhost");
  }
  return StrDuplicate(name);
}

unsigned long PlatformProcessId() {
  return static_cast<unsigned long>(::getpid());
}

bool PlatformProcessExists(unsigned long processId) {
  const auto pid = static_cast<pid_t>(processId);
  if (pid <= 0 || static_cast<unsigned long>(pid) != processId) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

FileHandle PlatformStandardInput() {
  return FileHandle(STDIN_FILENO, false);
}

namespace posix {

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The directory path names an entry of: "." for a bare name, "/" at the top.
std::string DirectoryOf(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name of the user of that id, or the id as a number.
std::string UserName(uid_t uid) {
  char buffer[4096];
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(static_cast<unsigned long>(uid));
}

// Whether fd is a regular file, and then its size.
bool IsRegularFile(int fd, long long* size = nullptr) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (size != nullptr) *size = static_cast<long long>(info.st_size);
  return true;
}

// Waits until fd has something to read (or its end, or an error).
void AwaitInput(int fd) {
  struct pollfd wanted {};
  wanted.fd = fd;
  wanted.events = POLLIN;
  while (::poll(&wanted, 1, -1) < 0 && errno == EINTR) {
  }
}

// One read at offset, or at the file position when offset is negative,
// retried when a signal interrupts it.
long ReadOnce(int fd, void* data, std::size_t size, long offset) {
  for (;;) {
    const ssize_t count = offset < 0 ? ::read(fd, data, size) : ::pread(fd, data, size, offset);
    if (count >= 0) return static_cast<long>(count);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      AwaitInput(fd);
      continue;
    }
    if (errno != EINTR) return -1;
  }
}

// Writes every byte, at offset or at the file position when offset is negative.
bool WriteAll(int fd, const void* data, std::size_t size, long offset) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t count = offset < 0 ? ::write(fd, next, size) : ::pwrite(fd, next, size, offset);
    if (count < 0 && errno == EINTR) continue;
    if (count == 0) errno = EIO;
    if (count <= 0) return false;
    next += count;
    size -= static_cast<std::size_t>(count);
    if (offset >= 0) offset += count;
  }
  return true;
}

long MonotonicMilliseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMilliseconds(long milliseconds) {
  struct timespec pause {};
  pause.tv_sec = milliseconds / 1000;
  pause.tv_nsec = (milliseconds % 1000) * 1000000;
  ::nanosleep(&pause, nullptr);
}

// Why an open without following a final link failed: a symbolic link in
// the last place is said as one, not as a loop of links.
int NoFollowError(const char* path, int error) {
  struct stat info {};
  if (error == ELOOP && ::lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
    return ERROR_SYMBOLIC_LINK;
  }
  return error;
}

// The name of the group of that id, or the id as a number.
std::string GroupName(gid_t gid) {
  char buffer[4096];
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->gr_name;
  }
  return std::to_string(static_cast<unsigned long>(gid));
}

// Whether this process is in the group, as its primary or a supplementary one.
bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int wanted = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(wanted > 0 ? static_cast<std::size_t>(wanted) : 0);
  const int count = groups.empty() ? 0 : ::getgroups(wanted, groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  }
  return false;
}

bool IsPlainAbsolutePath(const char* path) {
  if (path[0] != '/') return false;
  for (const char* at = path; *at != '\0'; ++at) {
    if (*at != '/') continue;
    const char* step = at + 1;
    if (*step == '/') return false;
    if (step[0] == '.' && (step[1] == '/' || step[1] == '\0')) return false;
    if (step[0] == '.' && step[1] == '.' && (step[2] == '/' || step[2] == '\0')) return false;
  }
  return true;
}

}  // namespace posix

using namespace posix;

FileHandle PlatformOpenRead(const char* path) {
  return FileHandle(OpenRetrying(path, O_RDONLY | O_CLOEXEC));
}

FileHandle PlatformOpenRegularFile(const char* path, int* error, bool followLink, long long* size) {
  // Non-blocking, so that a FIFO in its place cannot hold the open; a regular
  // file reads the same either way.
  FileHandle file(
      OpenRetrying(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
  if (!file.IsOpen()) {
    *error = !followLink && errno == ELOOP ? ERROR_SYMBOLIC_LINK : errno;
  } else if (!IsRegularFile(file.fd(), size)) {
    *error = ERROR_NOT_REGULAR_FILE;
    file.Close();
  }
  return file;
}

long PlatformRead(int fd, void* data, std::size_t size, int* error) {
  const long count = ReadOnce(fd, data, size, -1);
  if (count < 0) *error = errno;
  return count;
}

bool PlatformWriteAll(int fd, const void* data, std::size_t size, int* error) {
  if (WriteAll(fd, data, size, -1)) return true;
  *error = errno;
  return false;
}

namespace {

// Opens the log to append to, as PlatformAppendLine says; made when missing
// only when create is set. *readable tells whether it was opened for
// reading too.
FileHandle OpenForAppend(const char* path, bool create, bool* readable, struct stat* info,
                         int* error) {
  // Non-blocking and never through a final symbolic link: someone else who
  // may write the log's directory could plant a FIFO, which would hold the
  // post (its signals already held) for ever, or a link to a file of the
  // poster's.
  constexpr int kFlags = O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  // Open for reading too, to see how the log ends; a log the poster may
  // only write is appended to all the same.
  FileHandle file(OpenRetrying(path, O_RDWR | kFlags));
  *readable = file.IsOpen();
  if (!*readable && errno == EACCES) file = FileHandle(OpenRetrying(path, O_WRONLY | kFlags));
  bool created = false;
  if (!file.IsOpen() && errno == ENOENT && create) {
    // Made here, or by whoever was quicker (then opened as theirs).
    file = FileHandle(OpenRetrying(path, O_RDWR | kFlags | O_CREAT | O_EXCL, 0660));
    created = file.IsOpen();
    *readable = created;
    if (!created && errno == EEXIST) return OpenForAppend(path, false, readable, info, error);
  }
  if (!file.IsOpen()) {
    // A FIFO nobody reads, or a device that is not there.
    *error = errno == ENXIO ? ERROR_NOT_REGULAR_FILE : NoFollowError(path, errno);
    return file;
  }
  if (::fstat(file.fd(), info) != 0 || !S_ISREG(info->st_mode)) {
    *error = ERROR_NOT_REGULAR_FILE;
    file.Close();
    return file;
  }
  // A log this run made is its directory's group's to append to, whatever
  // the umask and whoever posted first: a root test post must not shut the
  // node's cron user out of the log. Never every user's.
  if (created) {
    // Its directory, found without allocating: the log line of a published
    // packet must not be lost for want of memory.
    char parent[PATH_MAX];
    const char* slash = std::strrchr(path, '/');
    const std::size_t length = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path);
    if (slash == nullptr) {
      std::strcpy(parent, ".");
    } else if (length == 0) {
      std::strcpy(parent, "/");
    } else if (length < sizeof parent) {
      std::memcpy(parent, path, length);
      parent[length] = '\0';
    } else {
      parent[0] = '\0';
    }
    struct stat directory {};
    if (parent[0] != '\0' && ::stat(parent, &directory) == 0 && directory.st_gid != info->st_gid) {
      ::fchown(file.fd(), static_cast<uid_t>(-1), directory.st_gid);
    }
    ::fchmod(file.fd(), S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP);
  }
  return file;
}

}  // namespace

bool PlatformProbeLog(const char* path, bool* present, int* error) {
  bool readable = false;
  struct stat info {};
  *present = true;
  if (OpenForAppend(path, false, &readable, &info, error).IsOpen()) return true;
  if (*error != ENOENT) return false;
  *present = false;
  return PlatformMayWrite(path, error);
}

bool PlatformAppendLine(const char* path, const void* line, std::size_t size, int* error) {
  bool readable = false;
  struct stat info {};
  FileHandle file = OpenForAppend(path, true, &readable, &info, error);
  if (!file.IsOpen()) return false;
  // A line torn by a full disk would swallow this one: start afresh.
  char last = '\n';
  if (readable && info.st_size > 0 && ::pread(file.fd(), &last, 1, info.st_size - 1) != 1) {
    last = '\n';
  }
  char lineEnd = '\n';
  struct iovec parts[2] = {{&lineEnd, last != '\n' ? 1u : 0u}, {const_cast<void*>(line), size}};
  const std::size_t total = parts[0].iov_len + size;
  ssize_t written = 0;
  do {
    written = ::writev(file.fd(), parts, 2);
  } while (written < 0 && errno == EINTR);
  if (written < 0 || static_cast<std::size_t>(written) != total) {
    *error = written < 0 ? errno : ENOSPC;
    return false;
  }
  if (!file.Close()) {
    *error = errno;
    return false;
  }
  return true;
}

bool PlatformPathAccess(const char* path, PathAccess* access) {
  std::string at = path;
  struct stat info {};
  // A file that is not there yet: its directory is what stands in the way.
  for (int depth = 0; ::stat(at.c_str(), &info) != 0; ++depth) {
    if (at == "/" || at == "." || depth > 64) return false;
    at = DirectoryOf(at);
  }
  access->at = at;
  access->owner = UserName(info.st_uid);
  access->ownedByUser = info.st_uid == ::geteuid();
  access->group = GroupName(info.st_gid);
  access->groupIsRoot = info.st_gid == 0;
  access->member = InGroup(info.st_gid);
  const unsigned group = (info.st_mode >> 3) & 07u, others = info.st_mode & 07u;
  access->sharedThroughGroup = (group & ~others) != 0;
  return true;
}

std::string PlatformUserName() {
  return UserName(::geteuid());
}

bool PlatformMayWrite(const char* path, int* error) {
  struct stat info {};
  std::string at = path;
  int wanted = W_OK;
  if (::lstat(path, &info) == 0) {
    if (S_ISDIR(info.st_mode)) wanted |= X_OK;
  } else {
    // Where it would be made: its directory must take a new name.
    at = DirectoryOf(at);
    wanted |= X_OK;
  }
  if (::faccessat(AT_FDCWD, at.c_str(), wanted, AT_EACCESS) == 0) return true;
  *error = errno;
  return false;
}

bool PlatformIsDirectory(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool PlatformListDirectory(const char* path, std::vector<std::string>* names, int* error) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) {
    *error = errno;
    return false;
  }
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  ::closedir(dir);
  return true;
}

bool PlatformSameFile(const char* a, const char* b) {
  struct stat first {
  }, second{};
  return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool PlatformExists(const char* path) {
  struct stat info {};
  return ::lstat(path, &info) == 0;
}

bool PlatformStandardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

bool PlatformStandardInputIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

bool PlatformOutputsShareTerminal() {
  struct stat out {
  }, err{};
  return ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1 &&
         ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         out.st_rdev == err.st_rdev;
}

FileHandle PlatformCreateNew(const char* path, int* error) {
  const int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) *error = errno;
  return FileHandle(fd);
}

void PlatformKeepFromOthers(int fd, int directoryFd) {
  struct stat directory {};
  if (::fstat(directoryFd, &directory) != 0) {
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    return;
  }
  const uid_t owner = ::geteuid() == 0 ? directory.st_uid : static_cast<uid_t>(-1);
  // A group this user is not in cannot be given: then the poster's stays.
  if (::fchown(fd, owner, directory.st_gid) != 0) ::fchown(fd, owner, static_cast<gid_t>(-1));
  const mode_t group = (directory.st_mode & S_IWGRP) != 0 ? S_IRGRP | S_IWGRP : S_IRGRP;
  ::fchmod(fd, S_IRUSR | S_IWUSR | group);
}

long long PlatformFileSize(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}

FileIdentity PlatformIdentify(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return FileIdentity{};
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

bool PlatformSync(int fd, int* error) {
  if (::fsync(fd) == 0) return true;
  *error = errno;
  return false;
}

FileHandle PlatformOpenDirectory(const char* path, int* error) {
  const int fd = OpenRetrying(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) *error = errno;
  return FileHandle(fd);
}

bool PlatformSyncDirectory(int directoryFd, int* error) {
  // Some file systems cannot sync a directory at all; nothing is lost there.
  if (::fsync(directoryFd) == 0 || errno == EINVAL) return true;
  *error = errno;
  return false;
}

PublishResult PlatformPublish(const char* from, const char* to, int* error) {
  // A hard link fails with EEXIST instead of replacing: the decision whether
  // the name is free and the publication are one step.
  if (::link(from, to) == 0) {
    ::unlink(from);
    return PublishResult::Published;
  }
  if (errno == EEXIST) return PublishResult::NameTaken;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  // File systems without hard links may still rename without replacing.
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
    return PublishResult::Published;
  }
  if (errno == EEXIST) return PublishResult::NameTaken;
#endif
  *error = errno;
  return PublishResult::Failed;
}

bool PlatformRemove(const char* path) {
  return ::unlink(path) == 0;
}

bool PlatformRemoveIfSame(const char* path, const FileIdentity& identity) {
  struct stat info {};
  if (::lstat(path, &info) != 0) return false;
  if (static_cast<std::uint64_t>(info.st_dev) != identity.device ||
      static_cast<std::uint64_t>(info.st_ino) != identity.inode) {
    return false;
  }
  return ::unlink(path) == 0;
}

void PlatformRemoveOldEntries(int directoryFd, DirectoryVisitor visit, void* context,
                              long minimumAgeSeconds) {
  const int listing = ::dup(directoryFd);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  const time_t now = ::time(nullptr);
  while (const struct dirent* entry = ::readdir(dir)) {
    if (!visit(entry->d_name, context)) continue;
    struct stat info {};
    if (::fstatat(directoryFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || now - info.st_mtime < minimumAgeSeconds) continue;
    ::unlinkat(directoryFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

long PlatformReadAt(int fd, void* data, std::size_t size, long offset, int* error) {
  const long count = ReadOnce(fd, data, size, offset);
  if (count < 0) *error = errno;
  return count;
}

bool PlatformTruncate(int fd, long long size, int* error) {
  if (ftruncate(fd, static_cast<off_t>(size)) == 0 &&
      lseek(fd, static_cast<off_t>(size), SEEK_SET) == static_cast<off_t>(size)) {
    return true;
  }
  *error = errno;
  return false;
}

bool PlatformWriteAllAt(int fd, const void* data, std::size_t size, long offset, int* error) {
  if (WriteAll(fd, data, size, offset)) return true;
  *error = errno;
  return false;
}

namespace {

// Every signal whose default ends the run, but SIGPIPE and SIGXFSZ (ignored
// at start) and SIGKILL and SIGSTOP (which cannot be caught).
constexpr int kTerminationSignals[] = {SIGHUP,  SIGINT,  SIGTERM, SIGQUIT, SIGALRM,
                                       SIGUSR1, SIGUSR2, SIGXCPU, SIGPROF, SIGVTALRM};

// The files a run has made and not yet published: a packet's temporary, an
// attached file's temporary, and its published copy. Written only while the
// signals are held; a path cleared is a slot free again.
struct TerminationSlot {
  const char* volatile path = nullptr;
  bool checkIdentity = false;  // removed only while it is still the file of this identity
  dev_t device = 0;
  ino_t inode = 0;
};
TerminationSlot removeOnTermination[4];
// The log line a run ended by a signal appends: it posted nothing.
const char* volatile logOnTermination = nullptr;
const char* volatile logLineOnTermination = nullptr;
volatile std::size_t logLineSizeOnTermination = 0;

void OnTermination(int signal) {
  for (const TerminationSlot& slot : removeOnTermination) {
    const char* path = slot.path;
    if (path == nullptr) continue;
    struct stat info {};
    if (slot.checkIdentity &&
        (::lstat(path, &info) != 0 || info.st_dev != slot.device || info.st_ino != slot.inode)) {
      continue;
    }
    ::unlink(path);
  }
  // Appending allocates nothing and makes only calls a handler may make.
  const char* log = logOnTermination;
  if (log != nullptr) {
    const int saved = errno;
    int error = 0;
    PlatformAppendLine(log, logLineOnTermination, logLineSizeOnTermination, &error);
    errno = saved;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);  // delivered as the handler returns: the run ends by the signal
}

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kTerminationSignals)
    sigaddset(&set, signal);
  return set;
}

}  // namespace

void PlatformPrepareSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // The handler goes in with one call a signal, the action it replaces
  // coming back; one the run was started to ignore (nohup) is ignored
  // again. Held meanwhile, such a signal is never handled: setting it
  // ignored again drops it.
  struct sigaction action {};
  action.sa_handler = OnTermination;
  action.sa_mask = TerminationSet();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &action.sa_mask, &before);
  for (int signal : kTerminationSignals) {
    struct sigaction replaced {};
    if (::sigaction(signal, &action, &replaced) != 0) continue;
    if (replaced.sa_handler != SIG_DFL) ::sigaction(signal, &replaced, nullptr);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void PlatformPrepareMemory() {
#if defined(__GLIBC__)
  ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  ::mallopt(M_TOP_PAD, 1024 * 1024);
#endif
}

namespace {

// Whether the termination signals are held by PlatformHoldTerminationSignals:
// what changes the handler's slots then needs no hold of its own.
bool terminationHeld = false;

// Holds the termination signals while the handler's slots change, unless
// they are held already; *before is the mask to go back to.
bool HoldForSlots(sigset_t* before) {
  if (terminationHeld) return false;
  const sigset_t set = TerminationSet();
  ::sigprocmask(SIG_BLOCK, &set, before);
  return true;
}

}  // namespace

void PlatformHoldTerminationSignals() {
  const sigset_t set = TerminationSet();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  terminationHeld = true;
}

void PlatformReleaseTerminationSignals() {
  const sigset_t set = TerminationSet();
  terminationHeld = false;
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

int PlatformRemoveOnTermination(const char* path, const FileIdentity* identity) {
  sigset_t before;
  const bool heldHere = HoldForSlots(&before);
  int found = -1;
  for (int i = 0; i < static_cast<int>(std::size(removeOnTermination)) && found < 0; ++i) {
    TerminationSlot& slot = removeOnTermination[i];
    if (slot.path != nullptr) continue;
    slot.checkIdentity = identity != nullptr;
    if (identity != nullptr) {
      slot.device = static_cast<dev_t>(identity->device);
      slot.inode = static_cast<ino_t>(identity->inode);
    }
    slot.path = path;
    found = i;
  }
  if (heldHere) ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return found;
}

void PlatformForgetOnTermination(int slot) {
  if (slot >= 0 && slot < static_cast<int>(std::size(removeOnTermination))) {
    removeOnTermination[slot].path = nullptr;
  }
}

void PlatformLogOnTermination(const char* path, const char* line, std::size_t size) {
  // Held back while the three change, so that the handler never sees half.
  sigset_t before;
  const bool heldHere = HoldForSlots(&before);
  logOnTermination = nullptr;
  logLineOnTermination = line;
  logLineSizeOnTermination = size;
  logOnTermination = path;
  if (heldHere) ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

std::FILE* PlatformScratchFile() {
  return std::tmpfile();
}
