// The Nth allocation from the start failing, injected into the real binary:
// preload this library (LD_PRELOAD) and set SKELDA_TEST_FAULT to alloc:N.
// malloc, calloc, realloc and the aligned allocations count; the one that
// fails returns null with ENOMEM, and the file SKELDA_TEST_FAULT_REPORT names
// is created, so that a sweep knows when a run met no failure at all. A
// library of its own: it replaces the allocator, which a sanitized binary
// must keep.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
