// The optional log: one line a run, appended the way tossers log, so that a
// sysop can see what was posted and what failed.
#pragma once

#include <cstdint>
#include <string>

#include "driver/post_request.h"
#include "support/failure.h"
#include "support/platform.h"

// What a run that read its configuration did.
struct PostRecord {
  bool posted = false;
  bool newMsgidCounter = false;  // posted with the first serial of a state it made
  // Posted: the packet and what went into it.
  std::string packetPath;
  unsigned long long packetSize = 0;
  std::uint32_t msgidSerial = 0;
  // The copy of a file sent with it, under the file's name; empty: none.
  std::string attachedPath;
  // Ended by a signal before the packet was published (the line made
  // beforehand, for the signal handler to append).
  bool interrupted = false;
  // Failed: what failed, what its message named, and why ("PATH: reason").
  Failure failure = Failure::None;
  std::string message;
  std::string reason;
};

// A text that names the packet, made before the packet is published and
// finished in place once its final name is known, so that nothing after
// publishing can fail for want of memory.
struct PacketNamingText {
  std::string text;
  std::size_t nameAt = std::string::npos;  // where the packet's file name stands in text
};

// Puts the published packet's file name in place: the same length as the
// name the text was made with, since only its digits differ.
void FillPublishedName(PacketNamingText& naming, const char* publishedPath);

// "= 24-Dec-26 00:21:36 echomail in ..." or "! 24-Dec-26 00:21:36 failed:
// ...", with its line end. Every control, C1 and bidi character is escaped,
// and so are '"' and '\', so that no field can pass for another, nor a line
// for two. For a posted record, nameAt tells where the packet's file name
// stands.
PacketNamingText FormatLogLine(const ClockReading& clock, const PostRequest& post,
                               const PostRecord& record);

// The warning for a log that cannot be written: "log <path>: ", made
// beforehand like the line.
std::string LogWarningLead(const char* path);

// Appends the line to the log at path in one write. A log that cannot be
// written never fails the post: standard error says so, after lead, with the
// reason, and, for a post that was published, that the post is not affected.
// Allocates nothing unless it has to say who owns the log.
void AppendToLog(const char* path, const std::string& line, const std::string& lead,
                 bool published);
