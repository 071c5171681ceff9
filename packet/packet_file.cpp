#include "packet/packet_file.h"

#include <cstdio>
#include <cstring>

#include "packet/packet_header.h"
#include "support/messages.h"
#include "support/platform.h"

namespace {

constexpr unsigned kTemporaryAttempts = 100;

// The temporary file is gone or has its name: nothing to clean up on a signal.
void ForgetTemporary(PendingPacket& packet) {
  PlatformRemoveOnTermination(nullptr);
  packet.tempPath.reset();
}

bool Fail(PendingPacket& packet, const char* format) {
  PrintMessage(format, packet.name.get());
  DiscardPacketFile(packet);
  return false;
}

}  // namespace

HeapText BuildTemporaryName(const char* directory, unsigned long processId, unsigned attempt) {
  const std::size_t length = std::strlen(directory) + 64;
  HeapText name = StrReserve(length);
  if (name)
    std::snprintf(name.get(), length, "%s.skelda-%lu-%u.tmp", directory, processId, attempt);
  return name;
}

bool CreatePacketFile(PendingPacket& packet, const char* directory, std::uint32_t calendarTime) {
  packet.directory = directory;
  packet.calendarTime = calendarTime;
  packet.name = BuildPacketName(directory, calendarTime);
  if (!packet.name) return false;
  for (unsigned attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    packet.tempPath = BuildTemporaryName(directory, PlatformProcessId(), attempt);
    if (!packet.tempPath) break;
    bool exists = false;
    packet.out.file = PlatformCreateNew(packet.tempPath.get(), &exists);
    if (packet.out.file.IsOpen()) {
      PlatformRemoveOnTermination(packet.tempPath.get());
      return true;
    }
    if (!exists) break;
  }
  packet.tempPath.reset();
  PrintMessage("Error creating %s\n", packet.name.get());
  return false;
}

bool PublishPacketFile(PendingPacket& packet) {
  if (!OutputFinish(packet.out)) return Fail(packet, "Error writing %s\n");

  for (std::uint32_t step = 0; step < PACKET_NAME_ATTEMPTS; ++step) {
    HeapText name = BuildPacketName(packet.directory, packet.calendarTime + step);
    if (!name) break;
    const PublishResult result = PlatformPublish(packet.tempPath.get(), name.get());
    if (result == PublishResult::NameTaken) continue;
    if (result == PublishResult::Failed) break;

    ForgetTemporary(packet);
    packet.published = std::move(name);
    if (!PlatformSyncDirectory(packet.directory)) {
      // Not known to be on the disk: withdraw it rather than report a
      // packet that a crash may take away.
      PlatformRemove(packet.published.get());
      packet.published.reset();
      PrintMessage("Error writing %s\n", packet.name.get());
      return false;
    }
    return true;
  }
  return Fail(packet, "Error creating %s\n");
}

void DiscardPacketFile(PendingPacket& packet) {
  packet.out.file.Close();
  if (packet.tempPath) PlatformRemove(packet.tempPath.get());
  ForgetTemporary(packet);
}
