// Creating and publishing the packet file. A tosser or mailer may pick up
// any *.PKT the moment it appears, so the packet is written under a
// temporary name, synced, and only then linked to its .PKT name, which never
// replaces a packet already waiting there.
#pragma once

#include <cstdint>

#include "support/heap_text.h"
#include "support/output_file.h"
#include "support/platform.h"

// How many names after the one for the calendar time are tried when it is
// taken: a burst of posts, or packets left waiting, within this many seconds.
inline constexpr std::uint32_t PACKET_NAME_ATTEMPTS = 4096;

// A temporary file whose writer is gone is removed by a later post once it
// has not changed for this long.
inline constexpr long STALE_TEMPORARY_SECONDS = 10 * 60;

// About one post in this many sweeps the directory for stale temporaries:
// an inbound can hold thousands of files, and listing it on every post would
// make each post's cost grow with it.
inline constexpr std::uint32_t SWEEP_EVERY_SERIALS = 16;

struct PendingPacket {
  HeapText name;       // the .PKT name for the calendar time, used in messages
  HeapText tempPath;   // where the packet is being written
  HeapText published;  // the .PKT name it got, once published
  HeapText host;       // this host's name, encoded as it stands in temporary names
  const char* directory = nullptr;
  HeapText directoryPath;  // the directory, where it is not the caller's
  std::uint32_t calendarTime = 0;
  std::uint32_t firstNameTime = 0;  // where the search for a free name starts
  FileHandle directoryHandle;       // opened first: its sync must not fail late
  FileIdentity identity;            // the temporary file's
  int terminationSlot = -1;         // the temporary's, removed should a signal end the run
  OutputFile out;

  PendingPacket() = default;
  PendingPacket(const PendingPacket&) = delete;
  PendingPacket& operator=(const PendingPacket&) = delete;
  // A packet never published leaves no file behind, however the run ends
  // (running out of memory unwinds through here).
  ~PendingPacket();
};

// Opens directory (as stored, ending as a directory) and creates the
// temporary file in it; one that will hold a packet password is made
// readable by the directory's owner and group only (PlatformKeepFromOthers)
// before anything is written into it. On failure notes "Error creating %s"
// with the packet's name; false.
bool CreatePacketFile(PendingPacket& packet, const char* directory, std::uint32_t calendarTime,
                      bool holdsPassword = false);

// In a burst of posts the MSGID serial runs ahead of the clock, one a post,
// and the names of the seconds before it are taken by the burst's earlier
// packets: the search for a free name starts at the serial instead of trying
// each of them.
void StartNameSearchAt(PendingPacket& packet, std::uint32_t serial);

// Opens the directory path names a file in (as stored: empty for the
// current one, else ending in "/") and creates the temporary file there,
// for a packet that is to get exactly the name path. False, with *error.
bool CreatePacketFileFor(PendingPacket& packet, const char* path, bool holdsPassword, int* error);

// Flushes, syncs and closes the packet and gives it the name path, never
// replacing a file of that name (NameTaken), then syncs the directory. On
// failure leaves no file behind, with *error.
PublishResult PublishPacketFileAs(PendingPacket& packet, const char* path, int* error);

// Flushes, syncs and closes the packet, gives it the first free name from
// its calendar time (or the serial) on, and syncs the directory. On failure prints its
// message (naming the packet that failed), leaves no file behind and
// returns false.
bool PublishPacketFile(PendingPacket& packet);

// Closes and removes the unpublished packet.
void DiscardPacketFile(PendingPacket& packet);

// The name of the temporary file for attempt in directory: hidden, not
// ending in anything a tosser takes for a packet or a bundle, and telling
// which host's which process writes it.
HeapText BuildTemporaryName(const char* directory, const char* host, unsigned long processId,
                            unsigned attempt);

// A host name as it can stand in a file name, different names never giving
// the same text: letters, digits and "." as they are, every other byte
// (the "_" of the encoding too) as "_" and two upper-case hex digits.
HeapText EncodeHostName(const char* host);

// Whether name is a temporary file of host's (encoded), and by which process.
bool IsTemporaryNameOf(const char* name, const char* host, unsigned long* processId);

// Whether the post that got this MSGID serial sweeps its directory.
inline bool IsSweepDue(std::uint32_t serial) {
  return serial % SWEEP_EVERY_SERIALS == 0;
}

// Removes the temporary files this host's dead writers left in the packet's
// directory, once they are older than STALE_TEMPORARY_SECONDS.
void SweepStaleTemporaries(PendingPacket& packet);

// The same for another directory the run writes into (as stored, ending as
// a directory): where attached files are copied, when that is not PKTdir.
// Allocates nothing: it runs once the packet is published.
void SweepStaleTemporariesIn(const PendingPacket& packet, const char* directory);
