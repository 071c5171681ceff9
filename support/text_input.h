// Reading a file or standard input as text: carriage returns are dropped
// wherever they stand, a byte 0x1A ends the text, every other byte (0 and
// 0xFF included) is delivered as it is. A read error is its own result, never
// taken for the end: a truncated configuration or body must not pass as whole.
// The block reader can instead keep lone carriage returns as line ends
// (TextRewrite::carriageReturnEndsLine).
#pragma once

#include <cstddef>

#include "support/byte_runs.h"
#include "support/io_buffer.h"
#include "support/platform.h"

enum class TextStatus { Ok, End, Error };

// ReadTextByte's results besides a byte.
inline constexpr int TEXT_END = -1;
inline constexpr int TEXT_ERROR = -2;

// A piece is at most 189 characters and its zero.
inline constexpr std::size_t TEXT_PIECE_ROOM = 190;

// The body is read in large blocks; a configuration file is small.
inline constexpr std::size_t TEXT_BUFFER_SIZE = 256 * 1024;
inline constexpr std::size_t SMALL_TEXT_BUFFER_SIZE = 4096;

struct TextStream {
  FileHandle file;
  TextStatus state = TextStatus::Ok;       // End once the end or 0x1A was met; Error sticks
  int error = 0;                           // why reading failed, once state is Error
  std::size_t next = 0;                    // first unread byte of buffer
  std::size_t filled = 0;                  // bytes in buffer
  std::size_t pendingCarriageReturns = 0;  // read, their fate not yet known
  IoBuffer buffer;
  std::size_t capacity = 0;
};

// Makes stream read from file (which it then owns), from the start, through
// a buffer of capacity bytes.
void AttachTextStream(TextStream& stream, FileHandle file, std::size_t capacity = TEXT_BUFFER_SIZE);
// Opens path as a text stream; false when it cannot be opened.
bool OpenTextFile(TextStream& stream, const char* path);
void CloseTextStream(TextStream& stream);

// The next byte (0 to 255), TEXT_END or TEXT_ERROR.
int ReadTextByte(TextStream& stream);

// Reads up to and including the next line feed, at most 189 characters, into
// room, zero-terminated, with the count in *length. End only when the stream
// ended before a single character was stored.
TextStatus ReadTextPiece(TextStream& stream, char (&room)[TEXT_PIECE_ROOM], std::size_t* length);

// Reads the next run of text, rewritten by rule, into out, which has room
// for room bytes (REWRITE_SLACK of them as slack): Ok with *produced bytes
// (possibly 0), End, or Error.
TextStatus ReadTextInto(TextStream& stream, const TextRewrite& rule, char* out, std::size_t room,
                        std::size_t* produced);
