/*
 * Serves a packet front to back through one sliding block: Want refills it, the caller reads at
 * data() and moves on with Skip, and Discard repeats both for longer jumps. A refill moves the
 * bytes, so a pointer from data() holds only until the next Want.
 */
#include "inspect/packet_source.h"

#include <cstring>

#include "support/platform.h"

PacketSource::PacketSource(int fd, long long size)
    : fd_(fd),
      buffer_(AllocateIoBuffer(PACKET_SOURCE_BLOCK)),
      data_(buffer_.get()),
      unread_(size) {}

// Starting as ended keeps Want from refilling, which would write through the null buffer_.
PacketSource::PacketSource(const unsigned char* data, std::size_t size)
    : data_(data), end_(size), ended_(true) {}

std::size_t PacketSource::Want(std::size_t count) {
  if (count > PACKET_SOURCE_BLOCK) count = PACKET_SOURCE_BLOCK;
  if (visible() >= count || ended_) return visible();
  // What is left moves to the front; the block fills behind it.
  unsigned char* block = buffer_.get();
  std::memmove(block, block + start_, visible());
  end_ -= start_;
  start_ = 0;
  while (end_ < count) {
    if (unread_ == 0) {
      ended_ = true;
      error_ = 0;
      break;
    }
    std::size_t room = PACKET_SOURCE_BLOCK - end_;
    if (unread_ > 0 && static_cast<unsigned long long>(unread_) < room) {
      room = static_cast<std::size_t>(unread_);
    }
    const long got = PlatformRead(fd_, block + end_, room, &error_);
    // Bytes gathered before the end or a failure stay visible; ended_ stops further reads.
    if (got <= 0) {
      ended_ = true;
      if (got == 0) error_ = 0;
      break;
    }
    end_ += static_cast<std::size_t>(got);
    if (unread_ > 0) unread_ -= got;
  }
  return visible();
}

std::size_t PacketSource::Discard(std::size_t count) {
  std::size_t done = 0;
  // Want(1) refills only once the block is used up.
  while (done < count && Want(1) > 0) {
    const std::size_t step = visible() < count - done ? visible() : count - done;
    Skip(step);
    done += step;
  }
  return done;
}
