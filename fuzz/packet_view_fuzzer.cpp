// Arbitrary bytes as a packet file for the viewer, the checker and the
// repair: they must describe, judge, mend or reject them, never read
// outside them; and what the repair writes, the check finds no error in
// (for one tosser: none that tosser refuses).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "inspect/packet_check.h"
#include "inspect/packet_view.h"
#include "repair/packet_repair.h"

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

  for (const std::optional<RepairTosser> tosser :
       {std::optional<RepairTosser>(), std::optional<RepairTosser>(RepairTosser::Hpt),
        std::optional<RepairTosser>(RepairTosser::Crashmail)}) {
    OutputFile out;
    AttachOutputFile(out, FileHandle(memfd_create("repaired", 0)));
    PacketSource source(bytes.data(), bytes.size());
    const RepairTotals totals =
        RepairPacket(source, RepairFor{tosser, false}, out, [](const std::string&) {});
    if (!OutputFlush(out)) std::abort();
    const off_t length = lseek(out.file.fd(), 0, SEEK_CUR);
    std::vector<unsigned char> repaired(static_cast<std::size_t>(length));
    if (pread(out.file.fd(), repaired.data(), repaired.size(), 0) != length) std::abort();
    if (!totals.written) {
      if (length != 0) std::abort();
      continue;
    }
    // A repair for one tosser may keep what only the other refuses.
    for (const PacketFinding& finding : CheckPacket(repaired.data(), repaired.size())) {
      if (finding.level != FindingLevel::Error) continue;
      if (!tosser || !StoredWholeBy(*tosser, finding.kind)) std::abort();
    }
  }
  return 0;
}
