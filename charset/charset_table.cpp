/*
 * Answers questions about character sets from one fixed table and takes apart the control lines
 * that name them. Lookups walk the table in order; IconvNameForIdentifier then falls back on a
 * short table of aliases. FindChrsLine cuts a message at its carriage returns and hands the pieces
 * in turn to ParseChrsLine, whose identifier points into the caller's text, so that text must
 * outlive it.
 */
#include "charset/charset_table.h"

#include <cstring>
#include <iterator>

#include "support/ascii_case.h"

namespace {

constexpr CharsetEntry kCharsets[] = {
    {"UTF-8", "UTF-8", 4, false},        {"CP437", "CP437", 2, true},
    {"CP850", "CP850", 2, true},         {"CP852", "CP852", 2, true},
    {"CP865", "CP865", 2, true},         {"CP866", "CP866", 2, true},
    {"CP1250", "CP1250", 2, true},       {"CP1251", "CP1251", 2, true},
    {"CP1252", "CP1252", 2, true},       {"LATIN-1", "ISO-8859-1", 2, true},
    {"LATIN-2", "ISO-8859-2", 2, true},  {"LATIN-5", "ISO-8859-9", 2, true},
    {"LATIN-9", "ISO-8859-15", 2, true},
};

// FTS-5003 identifiers that are not the converter's names.
struct Alias {
  const char* identifier;
  const char* iconvName;
};
constexpr Alias kAliases[] = {{"IBMPC", "CP437"}, {"+7_FIDO", "CP866"}, {"MAC", "MACINTOSH"}};

// Two literals, since a hex escape takes in every hex digit that follows: in one literal the C of
// CHRS would become part of it.
constexpr std::string_view kChrsKludge =
    "\x01"
    "CHRS:";

bool SameWord(std::string_view word, const char* name) {
  // The lengths are compared first, so that CP85 does not pass for CP850.
  return word.size() == std::char_traits<char>::length(name) &&
         StartsWithIgnoringCase(word.data(), word.size(), name, word.size());
}

}  // namespace

std::span<const CharsetEntry> PacketCharsets() {
  return kCharsets;
}

const CharsetEntry* FindCharset(const char* identifier) {
  if (identifier == nullptr) return nullptr;
  for (const CharsetEntry& entry : kCharsets) {
    if (SameWordIgnoringCase(identifier, entry.identifier)) return &entry;
  }
  return nullptr;
}

std::string CharsetIdentifiers(bool plain) {
  std::string list;
  const std::size_t count = std::size(kCharsets);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) list += plain ? " " : i + 1 == count ? " or " : ", ";
    list += kCharsets[i].identifier;
  }
  return list;
}

std::string IconvNameForIdentifier(std::string_view identifier) {
  for (const CharsetEntry& entry : kCharsets) {
    if (SameWord(identifier, entry.identifier)) return entry.iconvName;
  }
  for (const Alias& alias : kAliases) {
    if (SameWord(identifier, alias.identifier)) return alias.iconvName;
  }
  return std::string(identifier);
}

bool NamesUtf8(const char* iconvName) {
  // Room for seven kept characters and the terminator. An eighth ends the test, as in ISO-8859-1;
  // UTF-8 keeps only four.
  char folded[8];
  std::size_t length = 0;
  for (const char* p = iconvName; *p != '\0'; ++p) {
    if (*p == '-' || *p == '_') continue;
    if (length + 1 == sizeof folded) return false;
    folded[length++] = FoldAscii(*p);
  }
  folded[length] = '\0';
  return std::strcmp(folded, "UTF8") == 0;
}

bool ParseChrsLine(std::string_view line, ChrsLine* chrs) {
  if (line.substr(0, kChrsKludge.size()) != kChrsKludge) return false;
  if (chrs == nullptr) return true;
  line.remove_prefix(kChrsKludge.size());
  while (!line.empty() && line.front() == ' ')
    line.remove_prefix(1);
  const std::size_t blank = line.find(' ');
  chrs->identifier = line.substr(0, blank);
  // In "CP866 2" the blank is at 5 and the level is read at 6; the bounds are tested before that
  // character is touched.
  chrs->level =
      blank == std::string_view::npos || blank + 1 >= line.size() ? 0 : line[blank + 1] - '0';
  return true;
}

bool FindChrsLine(std::string_view text, ChrsLine* chrs) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\r', start);
    if (end == std::string_view::npos) end = text.size();
    // The first CHRS line settles the search, even with an empty identifier: no later line is
    // tried. chrs must not be null, as its identifier is read here.
    if (ParseChrsLine(text.substr(start, end - start), chrs)) return !chrs->identifier.empty();
    start = end + 1;
  }
  return false;
}

std::string ChrsLineText(const CharsetEntry& entry) {
  return std::string(entry.identifier) + " " + std::to_string(entry.level);
}
