/*
 * Bytes gather in one buffer and reach the file when room runs short or on a flush; written counts
 * those gone out, used those waiting. AttachOutputFile comes before any put, because it allocates
 * the buffer, and OutputFinish ends the file.
 */
#include "support/output_file.h"

#include <cstring>
#include <utility>

namespace {

void Fail(OutputFile& out, int error) {
  out.failed = true;
  out.error = error;
}

void WriteOut(OutputFile& out, const void* data, std::size_t size) {
  int error = 0;
  if (!PlatformWriteAll(out.file.fd(), data, size, &error)) {
    Fail(out, error);
    return;
  }
  out.written += size;
}

}  // namespace

void AttachOutputFile(OutputFile& out, FileHandle file) {
  out.file = std::move(file);
  out.failed = false;
  out.error = 0;
  out.used = 0;
  out.written = 0;
  if (!out.buffer) out.buffer = AllocateIoBuffer(OUTPUT_BUFFER_SIZE);
}

bool OutputFlush(OutputFile& out) {
  if (!out.failed && out.used > 0) WriteOut(out, out.buffer.get(), out.used);
  // Cleared after a failure too: the waiting bytes are dropped.
  out.used = 0;
  return !out.failed;
}

void OutputTruncate(OutputFile& out, unsigned long long size) {
  if (out.failed) return;
  // With 1000 written and 50 buffered, a size of 1020 just sets used to 20; a size of 900 empties
  // the buffer and cuts the file itself.
  if (size >= out.written) {
    out.used = static_cast<std::size_t>(size - out.written);
    return;
  }
  out.used = 0;
  int error = 0;
  if (!PlatformTruncate(out.file.fd(), static_cast<long long>(size), &error)) {
    Fail(out, error);
    return;
  }
  out.written = size;
}

void OutputPut(OutputFile& out, const void* data, std::size_t size) {
  if (out.failed) return;
  if (size > OUTPUT_BUFFER_SIZE - out.used) {
    if (!OutputFlush(out)) return;
    // A run of more than half the buffer goes straight out, not through it.
    if (size >= OUTPUT_BUFFER_SIZE / 2) {
      WriteOut(out, data, size);
      return;
    }
  }
  std::memcpy(out.buffer.get() + out.used, data, size);
  out.used += size;
}

char* OutputReserve(OutputFile& out, std::size_t want, std::size_t* room) {
  // A want above the buffer's size still gets at most the whole buffer, so callers go by *room.
  if (OUTPUT_BUFFER_SIZE - out.used < want && !OutputFlush(out)) return nullptr;
  if (out.failed) return nullptr;
  *room = OUTPUT_BUFFER_SIZE - out.used;
  return reinterpret_cast<char*>(out.buffer.get() + out.used);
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
  int error = 0;
  if (ok && !PlatformSync(out.file.fd(), &error)) Fail(out, error);
  ok = !out.failed;
  // The file is closed even after a failure, but a close error is recorded only when nothing
  // failed earlier, which keeps the first reason.
  if (!out.file.Close(&error) && ok) {
    Fail(out, error);
    ok = false;
  }
  return ok;
}
