// -t: the configuration read exactly as a post would read it, every setting
// in effect shown, and the places a post writes checked for this user;
// nothing is read from standard input and no packet is written.
#pragma once

#include "driver/command_line.h"
#include "support/text_input.h"

// Returns the status: 0, or the status a post would end with, after its
// message.
[[gnu::cold]] int RunConfigurationTest(TextStream& config, const RunRequest& run,
                                       const char* configPath);
