// The bytes of a packet as the readers walk them: from front to back, a
// block at a time, from a file, a pipe or memory. Only a block is held,
// whatever the packet's size, so a packet of gigabytes reads in the same
// memory as one of a hundred bytes.
#pragma once

#include <cstddef>

#include "support/io_buffer.h"

// How much a source holds at once; what a reader may ask to see ahead.
inline constexpr std::size_t PACKET_SOURCE_BLOCK = 64 * 1024;

class PacketSource {
 public:
  // Reads the open descriptor fd (not owned) from where it stands; size,
  // where known (a regular file's, as it was opened), is how much there is
  // to read: the source stops there, without a read that finds the end.
  explicit PacketSource(int fd, long long size = -1);
  // Walks size bytes in memory, which must outlive the source; no copy.
  PacketSource(const unsigned char* data, std::size_t size);
  PacketSource(const PacketSource&) = delete;
  PacketSource& operator=(const PacketSource&) = delete;

  // Makes at least count bytes (at most PACKET_SOURCE_BLOCK) from the
  // current offset visible, unless the packet ends or a read fails first;
  // how many are visible.
  std::size_t Want(std::size_t count);
  // What is visible from the current offset, without reading more.
  const unsigned char* data() const { return data_ + start_; }
  std::size_t visible() const { return end_ - start_; }
  // Steps over count visible bytes.
  void Skip(std::size_t count) {
    start_ += count;
    offset_ += count;
  }
  // Steps over count bytes, visible or not, as far as the packet goes; how
  // many it stepped over.
  std::size_t Discard(std::size_t count);
  // The offset in the packet of data().
  std::size_t offset() const { return offset_; }
  // Whether nothing is left: the packet ended (or a read failed).
  bool AtEnd() { return Want(1) == 0; }
  // Why reading stopped short: 0 at the packet's true end, else the error.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  IoBuffer buffer_;
  const unsigned char* data_ = nullptr;
  std::size_t start_ = 0;  // the current offset's place in data_
  std::size_t end_ = 0;    // what data_ holds
  std::size_t offset_ = 0;
  long long unread_ = -1;  // what is left of a known size; -1: unknown
  bool ended_ = false;
  int error_ = 0;
};
