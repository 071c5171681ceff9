// Buffers for reading and writing files, on the heap (small systems run with
// small stacks) and aligned to a cache line: the kernel copies a block into
// or out of an aligned buffer far faster than into one a few bytes off (a
// 256 MiB body took 0.17 s against 0.26 s). A whole page copies no faster,
// and the allocator would touch two more pages for each buffer to align
// it, which a short post pays for in page faults.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

struct FreeIoBuffer {
  void operator()(unsigned char* bytes) const { std::free(bytes); }
};

using IoBuffer = std::unique_ptr<unsigned char[], FreeIoBuffer>;

inline constexpr std::size_t IO_BUFFER_ALIGNMENT = 64;

// A buffer of at least size bytes. Like every allocation of the tool's, a
// failure throws std::bad_alloc, which the driver turns into the stage's
// message (driver/run_stage.h).
inline IoBuffer AllocateIoBuffer(std::size_t size) {
  const std::size_t rounded =
      (size + IO_BUFFER_ALIGNMENT - 1) / IO_BUFFER_ALIGNMENT * IO_BUFFER_ALIGNMENT;
  IoBuffer buffer(static_cast<unsigned char*>(std::aligned_alloc(IO_BUFFER_ALIGNMENT, rounded)));
  if (!buffer) throw std::bad_alloc();
  return buffer;
}
