// What one run posts, as the command line gave it, and how a run ends.
#pragma once

#include "config/node_address.h"
#include "support/build_info.h"

// Printed at start and carried by the message's PID line.
inline constexpr const char* BANNER_TEXT =
    "Skelda " SKELDA_VERSION " (c) 2026 the Skelda developers";

inline constexpr const char* USAGE_LINE =
    " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename";

// Exit statuses.
inline constexpr int EXIT_WRITTEN = 0;
inline constexpr int EXIT_USAGE = 1;
inline constexpr int EXIT_CONFIGURATION = 2;
inline constexpr int EXIT_PACKET = 3;

// The command-line words, unchanged (borrowed from argv).
struct PostRequest {
  const char* areaTag;  // null for a netmail
  const char* fromName;
  const char* toName;
  const char* subject;
  const char* attributeLetters;  // null when the last, optional word was not given
  bool netmail = false;          // -n: a netmail to netmailTo instead of an echomail
  NodeAddress netmailTo{};
};
