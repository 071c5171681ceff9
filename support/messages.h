// Every message of the tool goes to standard output, never standard error.
#pragma once

// Prints text and a line end.
void PrintLine(const char* text);

// Prints format, a printf format with one "%s", filled with value.
void PrintMessage(const char* format, const char* value);
