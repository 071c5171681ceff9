// The settings as a post (and -t) takes them: the configuration file read,
// judged and told about, and the command line's word laid over it.
#pragma once

#include "config/settings.h"
#include "driver/command_line.h"
#include "msgid/msgid_serial.h"
#include "support/text_input.h"

// Refuses a configuration that every user may write; reads it; warns about
// what the post takes as it is but its sysop would want to hear of (a
// Password every user may read, an origin line without this station's
// address); lays the command line's attribute word over the configured one.
// False, with the failure noted, when the configuration is refused or bad.
bool LoadPostSettings(TextStream& config, const RunRequest& run, const char* configPath,
                      PostSettings& settings);

// The directory of the serial states that posts share: $SKELDA_STATE_DIR,
// else the installation's, wherever the binary runs from.
const char* SharedStateDirectory();

// Where a file sent with --attach is copied: AttachDir, else PKTdir.
const char* AttachDirectoryOf(const PostSettings& settings);

// What the post's MSGID serial is to come from, for a post or for -t.
SerialStateRequest SerialRequestFor(const PostSettings& settings, SerialStateMode mode);
