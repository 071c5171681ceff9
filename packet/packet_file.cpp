#include "packet/packet_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "packet/packet_header.h"
#include "support/failure.h"
#include "support/format_text.h"
#include "support/path.h"

namespace {

constexpr unsigned kTemporaryAttempts = 100;
constexpr const char* kTemporaryPrefix = ".skelda-";
constexpr const char* kTemporarySuffix = ".tmp";

// The temporary file is gone or has its name: nothing to clean up on a signal.
void ForgetTemporary(PendingPacket& packet) {
  PlatformForgetOnTermination(packet.terminationSlot);
  packet.terminationSlot = -1;
  packet.tempPath.reset();
}

// The packet could not be written: no file of it stays behind, and the
// message names it.
bool FailWith(PendingPacket& packet, Failure failure, const char* name) {
  DiscardPacketFile(packet);
  return Fail(failure, name);
}

// Reads the decimal digits at text up to stop; false when there are none or
// anything else.
bool ReadNumber(const char* text, const char* stop, unsigned long* value) {
  if (text >= stop) return false;
  *value = 0;
  for (; text < stop; ++text) {
    if (*text < '0' || *text > '9') return false;
    *value = *value * 10 + static_cast<unsigned long>(*text - '0');
  }
  return true;
}

struct SweepContext {
  const char* host;
  unsigned long self;
};

bool IsStaleCandidate(const char* name, void* context) {
  const auto* sweep = static_cast<const SweepContext*>(context);
  unsigned long writer = 0;
  if (!IsTemporaryNameOf(name, sweep->host, &writer)) return false;
  return writer != sweep->self && !PlatformProcessExists(writer);
}

// Creates the packet's temporary file in its opened directory; false, with
// *error, when none could be made.
bool CreateTemporary(PendingPacket& packet, bool holdsPassword, int* error) {
  for (unsigned attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    packet.tempPath =
        BuildTemporaryName(packet.directory, packet.host.get(), PlatformProcessId(), attempt);
    // A signal between the creation and naming the file for removal would
    // leave it behind: hold signals back across both.
    PlatformHoldTerminationSignals();
    FileHandle file = PlatformCreateNew(packet.tempPath.get(), error);
    if (file.IsOpen()) packet.terminationSlot = PlatformRemoveOnTermination(packet.tempPath.get());
    PlatformReleaseTerminationSignals();
    if (file.IsOpen()) {
      // Every user may read the packet directory; the password is the
      // link's secret.
      if (holdsPassword) PlatformKeepFromOthers(file.fd(), packet.directoryHandle.fd());
      packet.identity = PlatformIdentify(file.fd());
      AttachOutputFile(packet.out, std::move(file));
      return true;
    }
    if (*error != EEXIST) break;
  }
  packet.tempPath.reset();
  return false;
}

}  // namespace

HeapText BuildTemporaryName(const char* directory, const char* host, unsigned long processId,
                            unsigned attempt) {
  const char* const parts[] = {directory, kTemporaryPrefix, host};
  std::size_t length = std::strlen(kTemporarySuffix) + 2 + 20 + 10;
  for (const char* part : parts)
    length += std::strlen(part);
  HeapText name = StrReserve(length);
  char* end = name.get();
  for (const char* part : parts) {
    const std::size_t size = std::strlen(part);
    std::memcpy(end, part, size);
    end += size;
  }
  *end++ = '-';
  end = PutDecimal(end, static_cast<long long>(processId));
  *end++ = '-';
  end = PutDecimal(end, attempt);
  std::strcpy(end, kTemporarySuffix);
  return name;
}

bool IsTemporaryNameOf(const char* name, const char* host, unsigned long* processId) {
  const std::size_t prefix = std::strlen(kTemporaryPrefix);
  const std::size_t hostLength = std::strlen(host);
  const std::size_t length = std::strlen(name);
  const std::size_t suffix = std::strlen(kTemporarySuffix);
  if (length < prefix + hostLength + 1 + suffix) return false;
  if (std::strncmp(name, kTemporaryPrefix, prefix) != 0) return false;
  if (std::strncmp(name + prefix, host, hostLength) != 0 || name[prefix + hostLength] != '-') {
    return false;
  }
  const char* end = name + length - suffix;
  if (std::strcmp(end, kTemporarySuffix) != 0) return false;
  // What is left is PID-ATTEMPT.
  const char* pid = name + prefix + hostLength + 1;
  const char* dash =
      static_cast<const char*>(std::memchr(pid, '-', static_cast<std::size_t>(end - pid)));
  unsigned long attempt = 0;
  return dash != nullptr && ReadNumber(pid, dash, processId) && ReadNumber(dash + 1, end, &attempt);
}

HeapText EncodeHostName(const char* host) {
  const std::size_t length = std::strlen(host);
  HeapText encoded = StrReserve(3 * length + 1);
  constexpr char kDigits[] = "0123456789ABCDEF";
  char* out = encoded.get();
  for (const char* p = host; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '.';
    if (plain) {
      *out++ = *p;
    } else {
      *out++ = '_';
      *out++ = kDigits[byte >> 4];
      *out++ = kDigits[byte & 0xF];
    }
  }
  *out = '\0';
  return encoded;
}

bool CreatePacketFile(PendingPacket& packet, const char* directory, std::uint32_t calendarTime,
                      bool holdsPassword) {
  packet.directory = directory;
  packet.calendarTime = calendarTime;
  packet.firstNameTime = calendarTime;
  packet.name = BuildPacketName(directory, calendarTime);
  packet.host = EncodeHostName(PlatformHostName().get());

  // The directory is opened for its sync before anything is written: a
  // directory that cannot be synced fails the post now, not once the packet
  // stands there for a tosser to take.
  int error = 0;
  packet.directoryHandle = PlatformOpenDirectory(directory, &error);
  if (!packet.directoryHandle.IsOpen()) {
    NoteSystemError(directory, error);
    return Fail(Failure::ErrorCreating, packet.name.get());
  }

  if (CreateTemporary(packet, holdsPassword, &error)) return true;
  packet.tempPath.reset();
  NoteSystemError(directory, error);
  return Fail(Failure::ErrorCreating, packet.name.get());
}

void StartNameSearchAt(PendingPacket& packet, std::uint32_t serial) {
  if (serial > packet.calendarTime) packet.firstNameTime = serial;
}

bool CreatePacketFileFor(PendingPacket& packet, const char* path, bool holdsPassword, int* error) {
  // The temporary file stands in the directory of path, so that the link
  // that publishes it stays within one file system.
  const PathParts parts = SplitPath(path, kNativePathStyle);
  packet.directoryPath = StrFromBytes(parts.directory.data(), parts.directory.size());
  packet.directory = packet.directoryPath.get();
  packet.name = StrDuplicate(path);
  packet.host = EncodeHostName(PlatformHostName().get());
  packet.directoryHandle =
      PlatformOpenDirectory(*packet.directory != '\0' ? packet.directory : "./", error);
  if (!packet.directoryHandle.IsOpen()) return false;
  return CreateTemporary(packet, holdsPassword, error);
}

PublishResult PublishPacketFileAs(PendingPacket& packet, const char* path, int* error) {
  if (!OutputFinish(packet.out)) {
    *error = packet.out.error;
    DiscardPacketFile(packet);
    return PublishResult::Failed;
  }
  const PublishResult result = PlatformPublish(packet.tempPath.get(), path, error);
  if (result != PublishResult::Published) {
    DiscardPacketFile(packet);
    return result;
  }
  ForgetTemporary(packet);
  packet.published = StrDuplicate(path);
  if (!PlatformSyncDirectory(packet.directoryHandle.fd(), error)) {
    PlatformRemoveIfSame(path, packet.identity);
    packet.published.reset();
    return PublishResult::Failed;
  }
  return PublishResult::Published;
}

bool PublishPacketFile(PendingPacket& packet) {
  if (!OutputFinish(packet.out)) {
    NoteSystemError(packet.tempPath.get(), packet.out.error);
    return FailWith(packet, Failure::ErrorWriting, packet.name.get());
  }

  for (std::uint32_t step = 0; step < PACKET_NAME_ATTEMPTS; ++step) {
    HeapText name = BuildPacketName(packet.directory, packet.firstNameTime + step);
    int error = 0;
    const PublishResult result = PlatformPublish(packet.tempPath.get(), name.get(), &error);
    if (result == PublishResult::NameTaken) continue;
    if (result == PublishResult::Failed) {
      NoteSystemError(name.get(), error);
      break;
    }

    ForgetTemporary(packet);
    packet.published = std::move(name);
    if (!PlatformSyncDirectory(packet.directoryHandle.fd(), &error)) {
      // Not known to be on the disk: withdraw it rather than report a
      // packet that a crash may take away; but only while the name is still
      // ours (a tosser may have taken it, and another post reused the name).
      NoteSystemError(packet.directory, error);
      PlatformRemoveIfSame(packet.published.get(), packet.identity);
      Fail(Failure::ErrorWriting, packet.published.get());
      packet.published.reset();
      return false;
    }
    return true;
  }
  return FailWith(packet, Failure::ErrorCreating, packet.name.get());
}

PendingPacket::~PendingPacket() {
  if (tempPath) DiscardPacketFile(*this);
}

void DiscardPacketFile(PendingPacket& packet) {
  packet.out.file.Close();
  if (packet.tempPath) PlatformRemove(packet.tempPath.get());
  ForgetTemporary(packet);
}

namespace {

void SweepOpenDirectory(int directoryFd, const char* host) {
  SweepContext context{host, PlatformProcessId()};
  PlatformRemoveOldEntries(directoryFd, IsStaleCandidate, &context, STALE_TEMPORARY_SECONDS);
}

}  // namespace

void SweepStaleTemporaries(PendingPacket& packet) {
  if (!packet.directoryHandle.IsOpen() || !packet.host) return;
  SweepOpenDirectory(packet.directoryHandle.fd(), packet.host.get());
}

void SweepStaleTemporariesIn(const PendingPacket& packet, const char* directory) {
  if (!packet.host) return;
  int error = 0;
  const FileHandle handle = PlatformOpenDirectory(directory, &error);
  if (handle.IsOpen()) SweepOpenDirectory(handle.fd(), packet.host.get());
}
