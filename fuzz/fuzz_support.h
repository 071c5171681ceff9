// Shared by the fuzz targets: inputs handed to the code as the files it reads.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/platform.h"

// An in-memory file that each input is written into.
class MemoryFile {
 public:
  explicit MemoryFile(const char* name) : fd_(memfd_create(name, 0)) {
    if (fd_ < 0) std::abort();
  }
  // Replaces the contents with data and rewinds.
  void Fill(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    if (size > 0 && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    if (lseek(fd_, 0, SEEK_SET) != 0) std::abort();
  }
  // A handle of its own on the file, for code that closes what it reads.
  FileHandle Open() const { return FileHandle(dup(fd_)); }
  int fd() const { return fd_; }
  // Everything the file holds.
  std::string Contents() const {
    std::string bytes(static_cast<std::size_t>(lseek(fd_, 0, SEEK_END)), '\0');
    if (!bytes.empty() && pread(fd_, bytes.data(), bytes.size(), 0) < 0) std::abort();
    return bytes;
  }

 private:
  int fd_;
};

// The tool prints its messages on standard output; the fuzzer's own output
// goes to standard error, so standard output can be silenced.
inline void SilenceStandardOutput() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}
