#include "support/output_file.h"

#include <cstring>

bool OutputFlush(OutputFile& out) {
  if (!out.failed && out.used > 0) {
    out.failed = !PlatformWriteAll(out.file.fd(), out.buffer, out.used);
  }
  out.used = 0;
  return !out.failed;
}

void OutputPut(OutputFile& out, const void* data, std::size_t size) {
  if (out.failed) return;
  if (size > sizeof out.buffer - out.used) {
    if (!OutputFlush(out)) return;
    // A run of more than half the buffer goes straight out, not through it.
    if (size >= sizeof out.buffer / 2) {
      out.failed = !PlatformWriteAll(out.file.fd(), data, size);
      return;
    }
  }
  std::memcpy(out.buffer + out.used, data, size);
  out.used += size;
}

char* OutputReserve(OutputFile& out, std::size_t want, std::size_t* room) {
  if (sizeof out.buffer - out.used < want && !OutputFlush(out)) return nullptr;
  if (out.failed) return nullptr;
  *room = sizeof out.buffer - out.used;
  return reinterpret_cast<char*>(out.buffer + out.used);
}

void OutputCommit(OutputFile& out, std::size_t count) {
  out.used += count;
}

void OutputPutText(OutputFile& out, const char* text) {
  OutputPut(out, text, std::strlen(text));
}

void OutputPutByte(OutputFile& out, unsigned char byte) {
  OutputPut(out, &byte, 1);
}

bool OutputFinish(OutputFile& out) {
  bool ok = OutputFlush(out);
  ok = ok && PlatformSync(out.file.fd());
  ok = out.file.Close() && ok;
  return ok;
}
