// Arbitrary bytes as a packet file for the viewer: it must describe or reject
// them, never read outside them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "packet/packet_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  // An exact copy, so that a read past the end is caught.
  std::vector<unsigned char> bytes(data, data + size);
  ViewError error;
  if (!ViewPacket(bytes.data(), bytes.size(), sink, &error) && error.offset > size) std::abort();
  return 0;
}
