#include "support/text_input.h"

#include <utility>

#include "support/byte_runs.h"

namespace {

constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kEndOfText = 0x1A;

// Makes sure unread bytes are in the buffer; false at the end or an error,
// which then is the stream's state.
bool Refill(TextStream& stream) {
  if (stream.next < stream.filled) return true;
  if (stream.state != TextStatus::Ok) return false;
  const long count = PlatformRead(stream.file.fd(), stream.buffer, sizeof stream.buffer);
  stream.next = 0;
  stream.filled = count > 0 ? static_cast<std::size_t>(count) : 0;
  if (count > 0) return true;
  stream.state = count == 0 ? TextStatus::End : TextStatus::Error;
  return false;
}

void MeetEndOfText(TextStream& stream) {
  stream.state = TextStatus::End;
  stream.next = stream.filled = 0;
}

}  // namespace

void AttachTextStream(TextStream& stream, FileHandle file) {
  stream.file = std::move(file);
  stream.state = TextStatus::Ok;
  stream.next = stream.filled = 0;
}

bool OpenTextFile(TextStream& stream, const char* path) {
  FileHandle file = PlatformOpenRead(path);
  if (!file.IsOpen()) return false;
  AttachTextStream(stream, std::move(file));
  return true;
}

void CloseTextStream(TextStream& stream) {
  stream.file.Close();
}

int ReadTextByte(TextStream& stream) {
  for (;;) {
    if (!Refill(stream)) return stream.state == TextStatus::Error ? TEXT_ERROR : TEXT_END;
    const unsigned char byte = stream.buffer[stream.next++];
    if (byte == kCarriageReturn) continue;
    if (byte == kEndOfText) {
      MeetEndOfText(stream);
      return TEXT_END;
    }
    return byte;
  }
}

TextStatus ReadTextPiece(TextStream& stream, char (&room)[TEXT_PIECE_ROOM], std::size_t* length) {
  std::size_t stored = 0;
  while (stored < TEXT_PIECE_ROOM - 1) {
    const int byte = ReadTextByte(stream);
    if (byte == TEXT_ERROR) {
      stored = 0;
      break;
    }
    if (byte == TEXT_END) break;
    room[stored++] = static_cast<char>(byte);
    if (byte == '\n') break;
  }
  room[stored] = '\0';
  *length = stored;
  if (stream.state == TextStatus::Error) return TextStatus::Error;
  return stored > 0 ? TextStatus::Ok : TextStatus::End;
}

TextStatus ReadTextInto(TextStream& stream, const TextRewrite& rule, char* out, std::size_t room,
                        std::size_t* produced) {
  *produced = 0;
  if (room <= REWRITE_SLACK) return TextStatus::Ok;
  if (!Refill(stream)) return stream.state;
  std::size_t length = stream.filled - stream.next;
  if (length > room - REWRITE_SLACK) length = room - REWRITE_SLACK;
  const RewriteResult result =
      RewriteTextRun(reinterpret_cast<const char*>(stream.buffer + stream.next), length, out, rule);
  stream.next += result.consumed;
  *produced = result.produced;
  if (result.endOfText) {
    MeetEndOfText(stream);
    if (result.produced == 0) return TextStatus::End;
  }
  return TextStatus::Ok;
}
