// The tool's messages go to standard output. When a system call's failure
// caused one, a line naming the file and the system's reason follows it on
// standard error; that is all standard error ever carries.
#pragma once

// Prints the banner now, or, when quiet, holds it back: it is printed only
// ahead of the first message, so that a failure reads the same either way.
void PrintBanner(const char* banner, bool quiet);

// A warning or a named mistake: "skelda: <text>" on standard error, after
// what standard output holds so far. Holds the banner back as it is.
void PrintWarning(const char* text);

// The same from pieces, allocating nothing: "skelda: <lead><middle><tail>".
void PrintWarningParts(const char* lead, const char* middle, const char* tail);

// Prints text as it is on standard output, without releasing a held banner
// (help, version, the packet's path); false when it could not be written.
bool PrintOutput(const char* text);

// Prints text and a line end.
void PrintLine(const char* text);

// Prints the printf-formatted message; its control bytes (those of the
// values it names) shown as "\xNN", but for a final line end.
void PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints a stage's message, lead then subject ("Error creating " and the
// packet), and the reason line "skelda: <subject>: out of memory",
// allocating nothing: for when memory has run out.
void PrintWithoutMemory(const char* lead, const char* subject);

// The last message printed, without its line end; "" when none was.
const char* LastMessage();

// Remembers why the next message is printed: the file and errno's text, or
// a reason of the tool's own. The first reason noted before that message is
// kept; it goes to standard error right after the message.
void NoteSystemError(const char* path, int error);
void NoteFailureReason(const char* path, const char* reason);

// Notes why the converter for a character set could not be loaded: the
// reason line names "conversion of <set>".
void NoteConversionError(const char* charset, int error);
