// Turning argv into what one run does: the options before the words, then
// the words of an echomail or of a netmail.
#pragma once

#include "config/node_address.h"
#include "driver/post_request.h"

enum class CommandLineVerdict {
  Post,            // request is complete
  Usage,           // too few words, an unknown option, an option without its value
  InvalidAddress,  // -n with a text that is not a node address: *problem names it
  InvalidAreaTag,  // an empty area tag or one with a blank or control byte: *problem
};

struct RunRequest {
  PostRequest post{};
  const char* configPath = nullptr;  // -c FILE; null: beside the executable
  bool quiet = false;                // -q: nothing printed when the packet was written
};

// Reads the options (-q, -c FILE, -n ADDRESS, combined as getopt allows,
// "--" ending them) and the words after them. *problem is the offending
// text for InvalidAddress and InvalidAreaTag.
CommandLineVerdict ParseCommandLine(int argc, char** argv, RunRequest* request,
                                    const char** problem);

// An area tag a tosser can file: not empty, no byte below 0x21, no 0x7F.
bool IsValidAreaTag(const char* tag);
