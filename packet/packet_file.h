// Creating and publishing the packet file. A tosser or mailer may pick up
// any *.PKT the moment it appears, so the packet is written under a
// temporary name, synced, and only then linked to its .PKT name, which never
// replaces a packet already waiting there.
#pragma once

#include <cstdint>

#include "support/heap_text.h"
#include "support/output_file.h"

// How many names after the one for the calendar time are tried when it is
// taken: a burst of posts, or packets left waiting, within this many seconds.
inline constexpr std::uint32_t PACKET_NAME_ATTEMPTS = 4096;

struct PendingPacket {
  HeapText name;       // the .PKT name for the calendar time, used in messages
  HeapText tempPath;   // where the packet is being written
  HeapText published;  // the .PKT name it got, once published
  const char* directory = nullptr;
  std::uint32_t calendarTime = 0;
  OutputFile out;
};

// Creates the temporary file in directory (as stored, ending as a directory).
// On failure prints "Error creating %s\n" with the packet's name; false.
bool CreatePacketFile(PendingPacket& packet, const char* directory, std::uint32_t calendarTime);

// Flushes, syncs and closes the packet, gives it the first free name from
// its calendar time on, and syncs the directory. On failure prints its
// message, leaves no file behind and returns false.
bool PublishPacketFile(PendingPacket& packet);

// Closes and removes the unpublished packet.
void DiscardPacketFile(PendingPacket& packet);

// The name of the temporary file for attempt in directory: hidden, and not
// ending in anything a tosser takes for a packet or a bundle.
HeapText BuildTemporaryName(const char* directory, unsigned long processId, unsigned attempt);
