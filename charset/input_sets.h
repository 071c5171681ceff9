// Which sets the tool takes text in: for posting (InputCharset), and for
// showing a packet's text (the viewer).
#pragma once

#include <cstdint>

// Whether text in the named set can be read as the tool reads text: 0 when
// the converter knows it, it writes ASCII (and so the line ends, 0x1A and
// NUL) as ASCII does, and no other byte or pair of bytes decodes to a control
// character (which would reach the packet after the text rules have run);
// EINVAL when not; otherwise the system's reason why the converter could
// not be loaded (EIO, EMFILE). Running out of memory throws std::bad_alloc.
int InputCharsetProblem(const char* iconvName);

// What each byte of a set decodes to on its own (a code point, or -1 for a
// byte the set does not define), for showing text in that set. False when
// the converter does not know the set, or when it is not a set of single,
// self-contained bytes (some byte leads a longer sequence, or is held back).
// Running out of memory throws std::bad_alloc.
bool DecodeEveryByte(const char* iconvName, std::int32_t (&codes)[256]);
