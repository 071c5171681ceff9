// The one place that asks the operating system for anything: the running
// executable's path, the clock, and the files the tool reads and writes.
// A port to another system replaces platform.cpp and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/heap_text.h"

// One reading of the local date and time of day.
struct ClockReading {
  int year;    // in full, e.g. 2026
  int month;   // 1 to 12
  int day;     // 1 to 31
  int hour;    // 0 to 23
  int minute;  // 0 to 59
  int second;  // 0 to 60
};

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
  // Closes the file; false when the system reports an error on close.
  bool Close();

 private:
  int fd_ = -1;
  bool owned_ = true;
};

// The full path of the running executable as the system reports it; nothing
// when it cannot be found out.
HeapText PlatformExecutablePath();

ClockReading PlatformReadClock();

// Seconds since 1970-01-01 00:00:00 UTC, in 32 bits.
std::uint32_t PlatformCalendarTime();

// Standard input, borrowed: never closed by the handle.
FileHandle PlatformStandardInput();

// Opens path for reading; the handle is closed when it fails.
FileHandle PlatformOpenRead(const char* path);

// Reads up to size bytes; the count read, 0 at the end, -1 on a read error.
long PlatformRead(int fd, void* data, std::size_t size);

// Writes all size bytes; false on any write error.
bool PlatformWriteAll(int fd, const void* data, std::size_t size);

// Creates path as a new file for writing, never opening an existing one.
// On failure *exists tells whether a file of that name was in the way.
FileHandle PlatformCreateNew(const char* path, bool* exists);

// Flushes a file's data to the disk.
bool PlatformSync(int fd);

enum class PublishResult { Published, NameTaken, Failed };

// Gives the file at from the name to, atomically, never replacing a file that
// already has that name; from is gone afterwards when it was published.
PublishResult PlatformPublish(const char* from, const char* to);

bool PlatformRemove(const char* path);

// Flushes a directory's entries (a new or renamed file) to the disk.
bool PlatformSyncDirectory(const char* directory);

// Opens (creating it if need be) a small state file for reading and writing,
// and waits for an exclusive lock on it, held until the handle is closed.
FileHandle PlatformOpenLocked(const char* path);

// Reads up to size bytes at offset; the count read or -1.
long PlatformReadAt(int fd, void* data, std::size_t size, long offset);

// Writes all size bytes at offset; false on any write error.
bool PlatformWriteAllAt(int fd, const void* data, std::size_t size, long offset);

// Makes a file exceeding the size limit a write error instead of a fatal signal.
void PlatformIgnoreFileSizeSignal();

// Names a file to remove should a hangup, interrupt or termination signal end
// the run (which it then still does); null when there is none any more. The
// path must stay valid until it is replaced.
void PlatformRemoveOnTermination(const char* path);

unsigned long PlatformProcessId();
