#pragma once

#include "driver/post_request.h"
#include "support/string_slot.h"
#include "support/text_input.h"

// Posts the message: settings from the open configuration file, the packet
// written under a temporary name and published. Standard input is read only
// once the packet file exists. Returns the exit status.
int RunPost(TextStream& config, const PostRequest& request, const char* configPath);
