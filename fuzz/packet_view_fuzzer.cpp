// Arbitrary bytes as a packet file for the viewer and the checker: they
// must describe, judge or reject them, never read outside them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "packet/packet_check.h"
#include "packet/packet_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  // An exact copy, so that a read past the end is caught.
  std::vector<unsigned char> bytes(data, data + size);
  ViewError error;
  const bool whole = ViewPacket(bytes.data(), bytes.size(), sink, &error);
  if (!whole && error.offset > size) std::abort();

  // What the viewer rejects, the check calls an error; every finding lies
  // inside the packet or at its end.
  bool anyError = false;
  for (const PacketFinding& finding : CheckPacket(bytes.data(), bytes.size())) {
    if (finding.offset > size || finding.reason.empty()) std::abort();
    anyError = anyError || finding.level == FindingLevel::Error;
  }
  if (!whole && !anyError) std::abort();
  return 0;
}
