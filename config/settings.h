// The configuration file beside the executable: two node addresses, the
// packet directory, the origin text and a default attribute word.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "charset/charset_table.h"
#include "config/attribute_letters.h"
#include "config/node_address.h"
#include "support/path.h"
#include "support/string_slot.h"
#include "support/text_input.h"

inline constexpr std::size_t CONFIGURATION_KEY_COUNT = 12;

struct PostSettings {
  NodeAddress destination;  // "Address "
  bool hasDestination = false;
  NodeAddress origin;  // "AddressFrom "
  bool hasOrigin = false;
  StringSlot packetDirectory;             // "PKTdir ", always ending as a directory once stored
  StringSlot originText;                  // "Origin "
  AttributeWord attributes = 0;           // "Attr ", each line adding its bits
  StringSlot serialFile;                  // "SerialFile ": the MSGID serial state; null: in PKTdir
  StringSlot password;                    // "Password ": the packet password, 1 to 8 characters
  const CharsetEntry* charset = nullptr;  // "Charset ": the packet's set; null: bytes as given
  StringSlot inputCharset;                // "InputCharset ": what the caller writes in; null: UTF-8
  bool utcOffsetLine = false;             // "TZUTC ": yes for a TZUTC control line
  StringSlot logFile;                     // "LogFile ": one line appended per run; null: none
  // "AttachDir ": where a file sent with a netmail is copied, the directory
  // its tosser takes attached files from; null: PKTdir. Ends as a directory.
  StringSlot attachDirectory;
  // Where each key was given last, in the order of the key table: its line
  // in the file, or the -o that gave it. Kept as numbers while the file is
  // read; the words are made only for a message that names the place.
  struct KeyGiven {
    const char* path = nullptr;  // the file's; null: not from the file
    int line = 0;                // from 1; 0: not given in the file
    std::string option;          // "-o KEY=VALUE"; empty: not from an -o
  };
  KeyGiven places[CONFIGURATION_KEY_COUNT];
};

// Where the key (as a user writes it) was given last, "FILE:LINE" or
// "-o KEY=VALUE"; empty when it was not.
std::string KeyPlace(const PostSettings& settings, std::string_view key);

// The longest packet password: its header field has eight bytes.
inline constexpr std::size_t PACKET_PASSWORD_LIMIT = 8;

// The set the caller's text is in when the configuration names none.
inline constexpr const char* DEFAULT_INPUT_CHARSET = "UTF-8";

// Reads the whole configuration file into settings, closes it and checks that
// every required line was there. False, with the failure noted for the
// driver to print (support/failure.h), when a line is bad, the file cannot be
// read, or a required line is missing. configPath names the file in
// messages. Each of options ("KEY=VALUE", from -o) then counts as a line
// "KEY VALUE" after the file's, in the order given, named as the option in
// messages; the required lines are looked for after them.
bool LoadSettings(TextStream& file, const char* configPath, PostSettings& settings,
                  std::span<const char* const> options = {});

// Every key there is, as a user writes it, blank-separated: "Address
// AddressFrom PKTdir ...".
std::string ConfigurationKeys();

// Configuration text as messages and the log may echo it: whatever follows
// a word that names a password ("Password", "PktPassword", "Pass", "pw",
// in any case, after any separator) is shown as " ********", up to the next
// line end of any kind.
[[gnu::cold]] std::string MaskConfigText(std::string_view text);

// Whether a key, as an -o gives it, names a password by the rule above: its
// value would then stand in the process list for every local user to read.
bool KeyNamesPassword(std::string_view key);

// Makes a packet directory text end as a directory: in the given style's
// syntax, a text that does not already end in its separator (or, for DOS, a
// drive colon) gets the separator appended.
void TerminatePacketDirectory(StringSlot& directory, PathStyle style);
