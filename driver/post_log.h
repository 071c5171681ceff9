// The optional log: one line a run, appended the way tossers log, so that a
// sysop can see what was posted and what failed.
#pragma once

#include <cstdint>
#include <string>

#include "driver/post_request.h"
#include "support/platform.h"

// What a run that read its configuration did.
struct PostRecord {
  bool posted = false;
  // Posted: the packet and what went into it.
  std::string packetPath;
  unsigned long long packetSize = 0;
  std::uint32_t msgidSerial = 0;
  // Failed: the message that was printed.
  std::string message;
};

// "= 24-Dec-26 00:21:36 posted ..." or "! 24-Dec-26 00:21:36 failed ...",
// with its line end; names and texts with control bytes made harmless.
std::string FormatLogLine(const ClockReading& clock, const PostRequest& post,
                          const PostRecord& record);

// Appends the line to the log at path in one write. A log that cannot be
// written never fails the post: standard error names it and the reason.
void AppendToLog(const char* path, const std::string& line);
