// Linux and other POSIX systems.
#include "support/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <new>

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    owned_ = other.owned_;
    other.fd_ = -1;
  }
  return *this;
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  if (!owned_) return true;
  // After a failed close the descriptor is gone on Linux; never retry it.
  return ::close(fd) == 0 || errno == EINTR;
}

HeapText PlatformExecutablePath() {
  for (std::size_t room = 256; room <= (1u << 16); room *= 2) {
    HeapText path(new (std::nothrow) char[room]);
    if (!path) return nullptr;
    const ssize_t length = ::readlink("/proc/self/exe", path.get(), room);
    if (length < 0) return nullptr;
    if (static_cast<std::size_t>(length) < room) {
      path[length] = '\0';
      return path;
    }
  }
  return nullptr;
}

ClockReading PlatformReadClock() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::uint32_t PlatformCalendarTime() {
  return static_cast<std::uint32_t>(::time(nullptr));
}

FileHandle PlatformStandardInput() {
  return FileHandle(STDIN_FILENO, false);
}

FileHandle PlatformOpenRead(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return FileHandle(fd);
}

namespace {

// One read at offset, or at the file position when offset is negative,
// retried when a signal interrupts it.
long ReadOnce(int fd, void* data, std::size_t size, long offset) {
  for (;;) {
    const ssize_t count = offset < 0 ? ::read(fd, data, size) : ::pread(fd, data, size, offset);
    if (count >= 0) return static_cast<long>(count);
    if (errno != EINTR) return -1;
  }
}

// Writes every byte, at offset or at the file position when offset is negative.
bool WriteAll(int fd, const void* data, std::size_t size, long offset) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t count = offset < 0 ? ::write(fd, next, size) : ::pwrite(fd, next, size, offset);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    next += count;
    size -= static_cast<std::size_t>(count);
    if (offset >= 0) offset += count;
  }
  return true;
}

}  // namespace

long PlatformRead(int fd, void* data, std::size_t size) {
  return ReadOnce(fd, data, size, -1);
}

bool PlatformWriteAll(int fd, const void* data, std::size_t size) {
  return WriteAll(fd, data, size, -1);
}

FileHandle PlatformCreateNew(const char* path, bool* exists) {
  int fd;
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (exists != nullptr) *exists = fd < 0 && errno == EEXIST;
  return FileHandle(fd);
}

bool PlatformSync(int fd) {
  return ::fsync(fd) == 0;
}

PublishResult PlatformPublish(const char* from, const char* to) {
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
  return PublishResult::Failed;
}

bool PlatformRemove(const char* path) {
  return ::unlink(path) == 0;
}

bool PlatformSyncDirectory(const char* directory) {
  FileHandle dir(::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.IsOpen()) return false;
  // Some file systems cannot sync a directory at all; nothing is lost there.
  const bool synced = ::fsync(dir.fd()) == 0 || errno == EINVAL;
  return dir.Close() && synced;
}

FileHandle PlatformOpenLocked(const char* path) {
  FileHandle file(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (!file.IsOpen()) return file;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int locked;
  do {
    locked = ::fcntl(file.fd(), F_SETLKW, &lock);
  } while (locked < 0 && errno == EINTR);
  if (locked < 0) file.Close();
  return file;
}

long PlatformReadAt(int fd, void* data, std::size_t size, long offset) {
  return ReadOnce(fd, data, size, offset);
}

bool PlatformWriteAllAt(int fd, const void* data, std::size_t size, long offset) {
  return WriteAll(fd, data, size, offset);
}

void PlatformIgnoreFileSizeSignal() {
  ::signal(SIGXFSZ, SIG_IGN);
}

namespace {

const char* volatile removeOnTermination = nullptr;

void OnTermination(int signal) {
  const char* path = removeOnTermination;
  if (path != nullptr) ::unlink(path);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void PlatformRemoveOnTermination(const char* path) {
  static bool installed = false;
  if (!installed && path != nullptr) {
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGHUP, SIGINT, SIGTERM})
      ::sigaction(signal, &action, nullptr);
    installed = true;
  }
  removeOnTermination = path;
}

unsigned long PlatformProcessId() {
  return static_cast<unsigned long>(::getpid());
}
