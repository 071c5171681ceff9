#pragma once

#include "driver/command_line.h"
#include "support/string_slot.h"
#include "support/text_input.h"

// Posts the message: settings from the open configuration file, the packet
// written under a temporary name and published. Standard input is read only
// once the packet file exists. With -p the packet's path is printed last;
// with a LogFile the run is logged. Returns the exit status.
int RunPost(TextStream& config, const RunRequest& run, const char* configPath);
