// Buffered binary output to a file. The first write error sticks: later puts
// do nothing, and the caller asks once, at the end, whether all went out.
#pragma once

#include <cstddef>

#include "support/io_buffer.h"
#include "support/platform.h"

inline constexpr std::size_t OUTPUT_BUFFER_SIZE = 256 * 1024;

struct OutputFile {
  FileHandle file;
  bool failed = false;
  int error = 0;  // why, once failed
  std::size_t used = 0;
  unsigned long long written = 0;  // what has gone out to the file
  IoBuffer buffer;
};

// Makes out write to file, through its buffer (allocated the first time;
// std::bad_alloc when memory runs out).
void AttachOutputFile(OutputFile& out, FileHandle file);

void OutputPut(OutputFile& out, const void* data, std::size_t size);
// The free room at the end of the buffer, flushed first when fewer than want
// bytes are free; null once a write has failed. OutputCommit counts what was
// put there.
char* OutputReserve(OutputFile& out, std::size_t want, std::size_t* room);
void OutputCommit(OutputFile& out, std::size_t count);
void OutputPutText(OutputFile& out, const char* text);
void OutputPutByte(OutputFile& out, unsigned char byte);
// What has been put so far, written out or still buffered.
inline unsigned long long OutputSize(const OutputFile& out) {
  return out.written + out.used;
}

// Takes back everything put after the first size bytes (size at most
// OutputSize), so that what comes next follows them.
void OutputTruncate(OutputFile& out, unsigned long long size);

// Writes what is buffered; false once any write has failed.
bool OutputFlush(OutputFile& out);
// Flushes, syncs to the disk and closes; false if any of it, or any earlier
// write, failed.
bool OutputFinish(OutputFile& out);
