// What one run posts, as the command line gave it.
#pragma once

#include "config/node_address.h"
#include "support/build_info.h"

// Printed at start and carried by the message's PID line.
inline constexpr const char* BANNER_TEXT =
    "Skelda " SKELDA_VERSION " (c) 2026 the Skelda developers";

// How a netmail is to be sent: Crash and Hold are attribute bits (FTS-0001),
// direct and immediate the DIR and IMM of a FLAGS control line (FSC-0053).
struct NetmailFlags {
  bool crash = false;
  bool hold = false;
  bool direct = false;
  bool immediate = false;
};

// The command-line words, unchanged (borrowed from argv).
struct PostRequest {
  const char* areaTag;  // null for a netmail
  const char* fromName;
  const char* toName;
  const char* subject;
  const char* attributeLetters;  // null when the last, optional word was not given
  bool netmail = false;          // -n: a netmail to netmailTo instead of an echomail
  NodeAddress netmailTo{};
  NetmailFlags netmailFlags{};  // --crash, --hold, --direct, --immediate (netmail only)
  bool attach = false;          // --attach (netmail only): the subject word is a file to send
};
