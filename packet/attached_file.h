// A file sent with a netmail (FTS-0001's file-attach bit): the tosser that
// routes the netmail lists the file its subject names, from the directory it
// takes attached files from, in the flow file its mailer sends; the mailer
// deletes it once sent. So the post copies the file there, under its own
// name, published as a packet is (a temporary name, synced, linked, never
// over a file already there), before the packet that names it.
#pragma once

#include <string>

#include "packet/packet_file.h"
#include "support/platform.h"

struct AttachedFile {
  std::string path;  // as the post names it
  FileHandle source;
  std::string name;       // the file's own name: the netmail's subject
  std::string published;  // the copy, once published
  FileIdentity identity;
  bool kept = false;         // the packet naming it is published: the copy stays
  int terminationSlot = -1;  // the published copy's, removed should a signal end the run

  AttachedFile() = default;
  AttachedFile(const AttachedFile&) = delete;
  AttachedFile& operator=(const AttachedFile&) = delete;
  // A copy whose packet was never published is taken back.
  ~AttachedFile();
};

// Why a file's own name cannot stand in a subject for tossers and mailers
// to find it by, or "": at most 71 bytes, printable ASCII without blanks
// (a subject lists attached files separated by blanks, and no character set
// may change the bytes), no comma or backslash (tossers split a subject at
// them too), no "." or "..", and no name a tosser, a mailer or skelda itself
// acts on in the directory the copy goes into (packets, bundles, flow and
// control files, ".skelda*").
[[gnu::cold]] std::string AttachedNameProblem(const std::string& name);

// Opens path, which must be a regular file with a name AttachedNameProblem
// takes; false, with "Can not attach <path>" and its reason noted.
[[gnu::cold]] bool OpenAttachedFile(AttachedFile& file, const char* path);

// Why the copy could not be trusted to stay what the post wrote in
// directory until it is sent, or "": others could replace it (the
// directory, or one above it, is writable by every user without its sticky
// bit, or by another user or group through an ACL). The directory's owner
// and group are the tosser's and the mailer's and may differ from the
// poster's: they are not judged.
[[gnu::cold]] std::string AttachDirectoryProblem(const char* directory);

// False, with "Error creating <copy>" and the reason noted, where
// AttachDirectoryProblem finds one.
[[gnu::cold]] bool CheckAttachDirectory(const AttachedFile& file, const char* directory);

// The packet naming the copy is published: the copy stays, whatever ends
// the run now.
void KeepAttachedFile(AttachedFile& file);

// Copies the opened file into directory (ending as a directory) under its
// name, readable by the directory's owner and group only, and publishes it;
// false, with "Error creating <copy>" or "Error
// writing <copy>" and the reason noted, nothing left behind.
[[gnu::cold]] bool PublishAttachedFile(AttachedFile& file, const char* directory);
