// The character sets a message names in its CHRS control line (FTS-5003):
// those this tool writes, the identifiers readers meet besides, and the line
// itself.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct CharsetEntry {
  const char* identifier;  // as the CHRS line names it: "CP866"
  const char* iconvName;   // as the converter knows it: "CP866", "ISO-8859-1"
  int level;               // FTS-5003: 2 for an 8-bit set, 4 for UTF-8
  bool singleByte;         // every character one byte: a field may be cut anywhere
};

// Every set this tool writes, in the order messages list them.
std::span<const CharsetEntry> PacketCharsets();

// The entry for an FTS-5003 identifier, matched without regard to case;
// null when it is not one this tool writes.
const CharsetEntry* FindCharset(const char* identifier);

// Every identifier this tool writes, for messages: "UTF-8, CP437, ... or
// LATIN-9"; or, plain, blank-separated: "UTF-8 CP437 ... LATIN-9".
std::string CharsetIdentifiers(bool plain = false);

// The name the converter knows a CHRS identifier by: the table's, that of
// an FTS-5003 alias (IBMPC, +7_FIDO, MAC), or the identifier as it is.
std::string IconvNameForIdentifier(std::string_view identifier);

// Whether a name the converter knows stands for UTF-8: "utf-8", "UTF8" and
// "utf_8" all do.
bool NamesUtf8(const char* iconvName);

// What a CHRS line says: "\x01CHRS: CP866 2".
struct ChrsLine {
  std::string_view identifier;
  int level = 0;  // 0 when the line gives none
};

// Whether line (a control line without its carriage return) is a CHRS line;
// what it says in *chrs, when given.
bool ParseChrsLine(std::string_view line, ChrsLine* chrs = nullptr);

// The first CHRS line of a message text, whose lines end in carriage
// returns; false when it has none that names a set.
bool FindChrsLine(std::string_view text, ChrsLine* chrs);

// A CHRS line's text for a set this tool writes: "CP866 2".
std::string ChrsLineText(const CharsetEntry& entry);
