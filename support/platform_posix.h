// The POSIX helpers the two platform files share (platform.cpp,
// platform_trust.cpp); nothing outside them includes this.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace posix {

// open(2), retried when a signal interrupts it.
int OpenRetrying(const char* path, int flags, mode_t mode = 0);
// The directory path names an entry of: "." for a bare name, "/" at the top.
std::string DirectoryOf(std::string path);
// The name of the user of that id, or the id as a number.
std::string UserName(uid_t uid);
// One read at offset, or at the file position when offset is negative.
long ReadOnce(int fd, void* data, std::size_t size, long offset);
long MonotonicMilliseconds();
void SleepMilliseconds(long milliseconds);
// Why an open without following a final link failed.
int NoFollowError(const char* path, int error);
// An absolute path with no "." or ".." step and no doubled slash: if each
// directory on it is a directory and not a link, it is where the file lies.
bool IsPlainAbsolutePath(const char* path);

}  // namespace posix
