#include "support/text_input.h"

#include <cstring>
#include <utility>

#include "support/byte_runs.h"

namespace {

constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kEndOfText = 0x1A;

void FailStream(TextStream& stream, int error) {
  stream.state = TextStatus::Error;
  stream.error = error;
  stream.next = stream.filled = 0;
}

// Makes sure unread bytes are in the buffer; false at the end or an error,
// which then is the stream's state.
bool Refill(TextStream& stream) {
  if (stream.next < stream.filled) return true;
  if (stream.state != TextStatus::Ok) return false;
  int error = 0;
  const long count = PlatformRead(stream.file.fd(), stream.buffer.get(), stream.capacity, &error);
  stream.next = 0;
  stream.filled = count > 0 ? static_cast<std::size_t>(count) : 0;
  if (count > 0) return true;
  if (count == 0) {
    stream.state = TextStatus::End;
  } else {
    FailStream(stream, error);
  }
  return false;
}

void MeetEndOfText(TextStream& stream) {
  stream.state = TextStatus::End;
  stream.next = stream.filled = 0;
}

// Carriage returns held back at the end of the last block: dropped when a
// line feed comes next, written as line ends otherwise (also at the end of
// the text). Ok with the line ends written, or the stream's state when
// nothing was written and reading must go on (Ok) or stop (Error).
TextStatus SettleCarriageReturns(TextStream& stream, const TextRewrite& rule, char* out,
                                 std::size_t room, std::size_t* produced, bool* settled) {
  *settled = false;
  bool more = Refill(stream);
  // The run may go on in the next block: take it whole first.
  while (more && stream.buffer[stream.next] == kCarriageReturn) {
    while (stream.next < stream.filled && stream.buffer[stream.next] == kCarriageReturn) {
      ++stream.next;
      ++stream.pendingCarriageReturns;
    }
    more = Refill(stream);
  }
  if (!more && stream.state == TextStatus::Error) return TextStatus::Error;
  if (more && stream.buffer[stream.next] == '\n') {
    stream.pendingCarriageReturns = 0;
    return TextStatus::Ok;
  }
  const std::size_t count =
      stream.pendingCarriageReturns < room ? stream.pendingCarriageReturns : room;
  std::memset(out, rule.lineFeedAs, count);
  stream.pendingCarriageReturns -= count;
  *produced = count;
  *settled = true;
  return TextStatus::Ok;
}

}  // namespace

void AttachTextStream(TextStream& stream, FileHandle file, std::size_t capacity) {
  stream.file = std::move(file);
  stream.state = TextStatus::Ok;
  stream.error = 0;
  stream.next = stream.filled = 0;
  stream.pendingCarriageReturns = 0;
  if (!stream.buffer || stream.capacity != capacity) {
    stream.buffer = AllocateIoBuffer(capacity);
    stream.capacity = capacity;
  }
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
  if (stream.pendingCarriageReturns > 0) {
    bool settled = false;
    const TextStatus status =
        SettleCarriageReturns(stream, rule, out, room - REWRITE_SLACK, produced, &settled);
    if (status != TextStatus::Ok || settled) return status;
  }
  if (!Refill(stream)) return stream.state;
  std::size_t length = stream.filled - stream.next;
  if (length > room - REWRITE_SLACK) length = room - REWRITE_SLACK;
  const RewriteResult result = RewriteTextRun(
      reinterpret_cast<const char*>(stream.buffer.get() + stream.next), length, out, rule);
  stream.next += result.consumed;
  stream.pendingCarriageReturns = result.trailingCarriageReturns;
  *produced = result.produced;
  if (result.endOfText) {
    MeetEndOfText(stream);
    if (result.produced == 0) return TextStatus::End;
  }
  return TextStatus::Ok;
}
