// What the tool prints: the banner, a failed run's one message on standard
// output, and on standard error "skelda: ..." lines only, the reason after
// a failure and warnings.
#pragma once

#include <string_view>

// Prints the banner now, or, when quiet, holds it back: it is printed only
// ahead of a failure's message, so that a failure reads the same either way.
void PrintBanner(const char* banner, bool quiet);

// A warning or a named mistake: "skelda: <text>" on standard error, after
// what standard output holds so far, its control bytes shown as "\xNN".
// Holds the banner back as it is.
[[gnu::cold]] void PrintWarning(const char* text);

// The same from pieces, allocating nothing: "skelda: <lead><middle><tail>".
[[gnu::cold]] void PrintWarningParts(const char* lead, const char* middle, const char* tail);

// Prints text as it is on standard output, without releasing a held banner
// (help, version, the packet's path); false when it could not be written.
bool PrintOutput(const char* text);

// A failed run's message, lead then subject then tail, and a line end (the
// subject's control bytes shown as "\xNN"); the same words after "skelda: "
// on standard error; then, when reasonPath is given, "skelda: <reasonPath>:
// <reasonText>" there, made as harmless. Allocates nothing, so that it
// serves when memory has run out too.
[[gnu::cold]] void PrintStageMessage(const char* lead, std::string_view subject, const char* tail,
                                     const char* reasonPath, const char* reasonText);
