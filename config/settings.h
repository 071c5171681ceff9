// The configuration file beside the executable: two node addresses, the
// packet directory, the origin text and a default attribute word.
#pragma once

#include "config/attribute_letters.h"
#include "config/node_address.h"
#include "support/path.h"
#include "support/string_slot.h"
#include "support/text_input.h"

struct PostSettings {
  NodeAddress destination;  // "Address "
  bool hasDestination = false;
  NodeAddress origin;  // "AddressFrom "
  bool hasOrigin = false;
  StringSlot packetDirectory;    // "PKTdir ", always ending as a directory once stored
  StringSlot originText;         // "Origin "
  AttributeWord attributes = 0;  // "Attr ", each line adding its bits
  StringSlot serialFile;         // "SerialFile ": the MSGID serial state; null: in PKTdir
};

// Reads the whole configuration file into settings, closes it and checks that
// every required line was there. On failure the message has been printed.
// configPath names the file in messages.
bool LoadSettings(TextStream& file, const char* configPath, PostSettings& settings);

// Makes a packet directory text end as a directory: in the given style's
// syntax, a text that does not already end in its separator (or, for DOS, a
// drive colon) gets the separator appended.
void TerminatePacketDirectory(StringSlot& directory, PathStyle style);
