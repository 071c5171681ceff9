// skelda-view: shows what is in packet files, field by field, or (--check)
// says what a tosser would do with them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "packet/packet_check.h"
#include "packet/packet_view.h"
#include "support/platform.h"

namespace {

constexpr int kViewed = 0;
constexpr int kBroken = 1;      // viewing: malformed or unreadable; checking: an error found
constexpr int kUnreadable = 2;  // checking: a file could not be read; either: usage

constexpr const char* kUsage = "Usage: skelda-view [--check] [--show-password] PACKET...";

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

int ViewFile(const char* path, const ViewOptions& options) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    std::printf("%s: cannot be read\n", path);
    return kBroken;
  }
  std::printf("== %s (%zu bytes)\n", path, bytes.size());
  ViewError error;
  if (ViewPacket(bytes.data(), bytes.size(), stdout, &error, options)) return kViewed;
  std::printf("%s: malformed at offset %zu: %s\n", path, error.offset, error.reason.c_str());
  return kBroken;
}

const char* Plural(std::size_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

// One line a finding, "PATH:OFFSET: message N: error: reason", then a summary.
int CheckFile(const char* path) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    std::printf("%s: cannot be read\n", path);
    return kUnreadable;
  }
  std::size_t errors = 0, warnings = 0;
  for (const PacketFinding& finding : CheckPacket(bytes.data(), bytes.size())) {
    const bool error = finding.level == FindingLevel::Error;
    (error ? errors : warnings) += 1;
    std::printf("%s:%zu: ", path, finding.offset);
    if (finding.message > 0) std::printf("message %d: ", finding.message);
    std::printf("%s: %s\n", error ? "error" : "warning", finding.reason.c_str());
  }
  std::printf("%s: %zu %s, %zu %s: %s\n", path, errors, Plural(errors, "error", "errors"), warnings,
              Plural(warnings, "warning", "warnings"),
              errors > 0 ? "a tosser files this packet as bad" : "tossers take this packet");
  return errors > 0 ? kBroken : kViewed;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  ViewOptions options;
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    if (std::strcmp(argv[first], "--") == 0) {
      ++first;
      break;
    }
    if (std::strcmp(argv[first], "--check") == 0) {
      check = true;
    } else if (std::strcmp(argv[first], "--show-password") == 0) {
      options.showPassword = true;
    } else {
      std::printf("%s\n", kUsage);
      return kUnreadable;
    }
  }
  if (first >= argc) {
    std::printf("%s\n", kUsage);
    return kUnreadable;
  }
  int status = kViewed;
  for (int i = first; i < argc; ++i) {
    if (!check && i > first) std::printf("\n");
    const int result = check ? CheckFile(argv[i]) : ViewFile(argv[i], options);
    if (result > status) status = result;
  }
  return status;
}
