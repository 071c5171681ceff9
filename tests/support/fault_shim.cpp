// Faults that no file system offers on demand, injected into the real binary:
// preload this library (LD_PRELOAD) and name the fault in SKELDA_TEST_FAULT.
//   directory-sync   syncing a directory fails with EIO
//   state-fsync      syncing a MSGID state (a file named *.msgid) fails with EIO
//   term-after-link  the process sends itself SIGTERM as soon as a link succeeds
//   iconv-open-eio   loading a character-set converter fails with EIO
//   no-proc          /proc/self/exe cannot be read, as without /proc
//   frozen-clock     the calendar time stands still at SKELDA_TEST_FROZEN_TIME
//   slow-fsync       every fsync takes SKELDA_TEST_FSYNC_MS milliseconds longer
//                    (default 20), as on a slow disk
//   taken-after-listing  the file SKELDA_TEST_TAKEN names is removed as soon
//                    as a directory's listing is closed, as a tosser takes
//                    a packet while skelda-view --check walks its inbound
// (alloc:N, a failed allocation, is alloc_fault_shim.cpp's.)
#include <dirent.h>
#include <dlfcn.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool FaultIs(const char* name) {
  const char* fault = std::getenv("SKELDA_TEST_FAULT");
  return fault != nullptr && std::strcmp(fault, name) == 0;
}

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Whether the open file's name ends with suffix.
static bool NamedWith(int fd, const char* suffix) {
  static const auto readName = Next<ssize_t (*)(const char*, char*, size_t)>("readlink");
  char link[64], name[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readName(link, name, sizeof name - 1);
  const size_t wanted = std::strlen(suffix);
  return length >= static_cast<ssize_t>(wanted) &&
         std::memcmp(name + length - wanted, suffix, wanted) == 0;
}

extern "C" int fsync(int fd) {
  struct stat info {};
  if ((FaultIs("directory-sync") && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) ||
      (FaultIs("state-fsync") && NamedWith(fd, ".msgid"))) {
    errno = EIO;
    return -1;
  }
  if (FaultIs("slow-fsync")) {
    const char* delay = std::getenv("SKELDA_TEST_FSYNC_MS");
    const long milliseconds = delay != nullptr ? std::strtol(delay, nullptr, 10) : 20;
    struct timespec pause {
      milliseconds / 1000, (milliseconds % 1000) * 1000000
    };
    nanosleep(&pause, nullptr);
  }
  static const auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}

extern "C" int link(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("link");
  const int result = next(from, to);
  if (result == 0 && FaultIs("term-after-link")) kill(getpid(), SIGTERM);
  return result;
}

extern "C" iconv_t iconv_open(const char* to, const char* from) {
  if (FaultIs("iconv-open-eio")) {
    errno = EIO;
    return reinterpret_cast<iconv_t>(-1);
  }
  static const auto next = Next<iconv_t (*)(const char*, const char*)>("iconv_open");
  return next(to, from);
}

extern "C" time_t time(time_t* result) {
  static const auto next = Next<time_t (*)(time_t*)>("time");
  const char* frozen = std::getenv("SKELDA_TEST_FROZEN_TIME");
  if (!FaultIs("frozen-clock") || frozen == nullptr) return next(result);
  const auto now = static_cast<time_t>(std::strtoll(frozen, nullptr, 10));
  if (result != nullptr) *result = now;
  return now;
}

extern "C" ssize_t readlink(const char* path, char* buffer, size_t size) {
  if (FaultIs("no-proc") && std::strncmp(path, "/proc/", 6) == 0) {
    errno = ENOENT;
    return -1;
  }
  static const auto next = Next<ssize_t (*)(const char*, char*, size_t)>("readlink");
  return next(path, buffer, size);
}

extern "C" int closedir(DIR* dir) {
  static const auto next = Next<int (*)(DIR*)>("closedir");
  const int result = next(dir);
  const char* taken = std::getenv("SKELDA_TEST_TAKEN");
  if (FaultIs("taken-after-listing") && taken != nullptr) unlink(taken);
  return result;
}
