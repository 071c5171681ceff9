// Faults that no file system offers on demand, injected into the real binary:
// preload this library (LD_PRELOAD) and name the fault in SKELDA_TEST_FAULT.
//   directory-sync   syncing a directory fails with EIO
//   term-after-link  the process sends itself SIGTERM as soon as a link succeeds
//   iconv-open-eio   loading a character-set converter fails with EIO
//   no-proc          /proc/self/exe cannot be read, as without /proc
//   alloc:N          the Nth allocation (malloc, calloc, realloc, the aligned
//                    ones) from the start fails with ENOMEM; the file that
//                    SKELDA_TEST_FAULT_REPORT names is created when one did
#include <dlfcn.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

extern "C" int fsync(int fd) {
  struct stat info {};
  if (FaultIs("directory-sync") && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EIO;
    return -1;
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

extern "C" ssize_t readlink(const char* path, char* buffer, size_t size) {
  if (FaultIs("no-proc") && std::strncmp(path, "/proc/", 6) == 0) {
    errno = ENOENT;
    return -1;
  }
  static const auto next = Next<ssize_t (*)(const char*, char*, size_t)>("readlink");
  return next(path, buffer, size);
}

// glibc's own allocator, called directly: dlsym itself may allocate.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);

namespace {

// Whether this allocation is the one to fail.
bool FailThisAllocation() {
  static long target = -1;
  static long count = 0;
  if (target < 0) {
    const char* fault = std::getenv("SKELDA_TEST_FAULT");
    target = fault != nullptr && std::strncmp(fault, "alloc:", 6) == 0 ? std::atol(fault + 6) : 0;
  }
  if (target == 0 || ++count != target) return false;
  if (const char* report = std::getenv("SKELDA_TEST_FAULT_REPORT")) {
    const int fd = open(report, O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
  }
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" void* malloc(size_t size) {
  return FailThisAllocation() ? nullptr : __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
  return FailThisAllocation() ? nullptr : __libc_calloc(count, size);
}

extern "C" void* realloc(void* old, size_t size) {
  return FailThisAllocation() ? nullptr : __libc_realloc(old, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  return FailThisAllocation() ? nullptr : __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** result, size_t alignment, size_t size) {
  if (FailThisAllocation()) return ENOMEM;
  *result = __libc_memalign(alignment, size);
  return *result != nullptr ? 0 : ENOMEM;
}
