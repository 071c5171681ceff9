// skelda-view: shows what is in packet files, field by field.
#include <cstdio>
#include <string>
#include <vector>

#include "packet/packet_view.h"
#include "support/platform.h"

namespace {

constexpr int kViewed = 0;
constexpr int kBroken = 1;  // a packet was malformed or could not be read
constexpr int kUsage = 2;

bool ReadWholeFile(const char* path, std::vector<unsigned char>* bytes) {
  FileHandle file = PlatformOpenRead(path);
  if (!file.IsOpen()) return false;
  unsigned char block[65536];
  for (;;) {
    const long count = PlatformRead(file.fd(), block, sizeof block);
    if (count < 0) return false;
    if (count == 0) return true;
    bytes->insert(bytes->end(), block, block + count);
  }
}

bool ViewFile(const char* path) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    std::printf("%s: cannot be read\n", path);
    return false;
  }
  std::printf("== %s (%zu bytes)\n", path, bytes.size());
  ViewError error;
  if (ViewPacket(bytes.data(), bytes.size(), stdout, &error)) return true;
  std::printf("%s: malformed at offset %zu: %s\n", path, error.offset, error.reason.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("Usage: skelda-view PACKET...\n");
    return kUsage;
  }
  int status = kViewed;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) std::printf("\n");
    if (!ViewFile(argv[i])) status = kBroken;
  }
  return status;
}
