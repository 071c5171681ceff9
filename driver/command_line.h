// Turning argv into what one run does: the options before the words, then
// the words of an echomail or of a netmail.
#pragma once

#include <string>
#include <vector>

#include "config/node_address.h"
#include "driver/post_request.h"

enum class CommandLineVerdict {
  Post,            // request is complete
  Help,            // --help: print the help text and stop
  TestConfig,      // -t: read and check the configuration, post nothing
  Version,         // --version: print the version and stop
  Usage,           // too few words, an unknown option, an option without its value
  InvalidAddress,  // -n with a text that is not a node address: *problem names it
  InvalidAreaTag,  // an empty area tag or one with a blank or control byte: *problem
};

struct RunRequest {
  PostRequest post{};
  const char* configPath = nullptr;  // -c FILE; null: looked for
  bool quiet = false;                // -q: nothing printed when the packet was written
  bool printPath = false;            // -p: the published packet's path, last on stdout
  bool testConfig = false;           // -t: the configuration checked, nothing posted
  bool testedWords = false;          // -t with a post's words: they are judged and shown
  // -o KEY=VALUE, in the order given: configuration lines after the file's.
  std::vector<const char*> settingOptions;
  // Usage: what was wrong, for the line on standard error ("unknown option
  // '-x'"); empty when only words were missing.
  std::string mistake;
  // Post: the words that mean nothing, each a warning for standard error.
  std::vector<std::string> warnings;
  // -n or an option for a netmail only was given: a mistake shows the
  // netmail's form too.
  bool netmailAsked = false;
};

// How a netmail is posted, as the help text gives it.
inline constexpr const char* NETMAIL_FORM =
    "skelda [OPTION]... -n ADDRESS FromName ToName Subj [attr] < body";

// Reads the options (the table in command_line.cpp: short forms combined as
// getopt allows, long forms with their value after a blank or "="; "--"
// ending them) and the words after them, which -t does not need but judges
// when given. A word among the post's words that is spelled as an option is
// a mistake, unless "--" came before. *problem is the offending text for
// InvalidAddress and InvalidAreaTag.
CommandLineVerdict ParseCommandLine(int argc, char** argv, RunRequest* request,
                                    const char** problem);

// An area tag a tosser can file: not empty, no byte below 0x21, no 0x7F,
// and not ending in a byte hpt cuts from a tag (0x8D, 0xA0).
bool IsValidAreaTag(const char* tag);

// An -n address: zone:net/node[.point], strictly, and an "@domain" after it,
// which is dropped (the packet has no field for it).
bool ParseNetmailAddress(NodeAddress& address, const char* text);

// The help text: both forms, every option, where the configuration is
// looked for, where the MSGID states are kept.
[[gnu::cold]] std::string HelpText(const char* sysconfdir, const char* statedir);
