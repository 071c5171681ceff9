// skelda-view: shows what is in packet files, field by field, or (--check)
// says what a tosser would do with them.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "packet/packet_check.h"
#include "packet/packet_view.h"
#include "support/build_info.h"
#include "support/platform.h"
#include "support/visible_text.h"

namespace {

constexpr int kViewed = 0;
constexpr int kBroken = 1;      // viewing: malformed; checking: an error found
constexpr int kUnreadable = 2;  // a file could not be read, or usage

constexpr const char* kUsage =
    "Usage: skelda-view [--check [-q]] [--show-password] [--raw] PACKET...";

// No packet is this large (a mailer splits long before); a file or a pipe
// that is must not be read until memory runs out.
constexpr std::size_t kLargestPacket = 256u * 1024 * 1024;

constexpr const char* kTooLarge = "too large to be a packet";

// Why a packet could not be read, for its line on standard error.
struct ReadOutcome {
  bool read = false;
  const char* reason = nullptr;
};

ReadOutcome Failed(const char* reason) {
  return ReadOutcome{false, reason};
}

// Reads the rest of fd into bytes; more than kLargestPacket is refused. A
// file's size is taken at once, so that it is read with no copy.
ReadOutcome ReadAll(int fd, std::vector<unsigned char>* bytes) {
  const long long size = PlatformFileSize(fd);
  if (size > static_cast<long long>(kLargestPacket)) return Failed(kTooLarge);
  if (size > 0) bytes->resize(static_cast<std::size_t>(size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes->size()) {
      if (bytes->size() > kLargestPacket) return Failed(kTooLarge);
      // A pipe's size is not known: grow in steps, never more than the
      // largest packet and a block.
      std::size_t grown = bytes->size() < 65536 ? 65536 : bytes->size() + bytes->size() / 2;
      if (grown > kLargestPacket + 1) grown = kLargestPacket + 1;
      bytes->resize(grown);
    }
    int error = 0;
    const long count = PlatformRead(fd, bytes->data() + used, bytes->size() - used, &error);
    if (count < 0) return Failed(PlatformErrorText(error));
    if (count == 0) break;
    used += static_cast<std::size_t>(count);
  }
  if (used > kLargestPacket) return Failed(kTooLarge);
  bytes->resize(used);
  return ReadOutcome{true, nullptr};
}

// "-" is standard input; anything else must be a regular file, so that a
// FIFO or a device named like a packet can neither hang the run nor fill
// the memory.
ReadOutcome ReadPacketFile(const char* path, std::vector<unsigned char>* bytes) {
  if (std::strcmp(path, "-") == 0) return ReadAll(PlatformStandardInput().fd(), bytes);
  int error = 0;
  FileHandle file = PlatformOpenRegularFile(path, &error);
  if (!file.IsOpen()) return Failed(PlatformErrorText(error));
  return ReadAll(file.fd(), bytes);
}

// The name a packet goes by in the output, harmless on a terminal.
std::string ShownName(const char* path) {
  if (std::strcmp(path, "-") == 0) return "standard input";
  return VisibleCopy(path, kViewerVisibility);
}

// "skelda-view: <text>" on standard error, after what standard output
// holds so far.
void SayOnError(const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "skelda-view: %s\n", text);
}

// Reads the packet or says why not; false when it could not be read.
bool ReadOrSay(const char* path, std::vector<unsigned char>* bytes) {
  const ReadOutcome outcome = ReadPacketFile(path, bytes);
  if (outcome.read) return true;
  SayOnError((ShownName(path) + ": cannot be read: " + outcome.reason).c_str());
  return false;
}

// Runs one packet's view or check; running out of memory is that packet's
// failure to be read, never a crash.
template <class Work>
int Guarded(const char* path, Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    // Nothing more may be allocated: the name escaped as it is written.
    std::fflush(stdout);
    std::fputs("skelda-view: ", stderr);
    PutVisible(stderr, std::strcmp(path, "-") == 0 ? "standard input" : path);
    std::fputs(": cannot be read: out of memory\n", stderr);
    return kUnreadable;
  }
}

int ViewFile(const char* path, const ViewOptions& options) {
  std::vector<unsigned char> bytes;
  if (!ReadOrSay(path, &bytes)) return kUnreadable;
  const std::string name = ShownName(path);
  std::printf("== %s (%zu bytes)\n", name.c_str(), bytes.size());
  ViewError error;
  if (ViewPacket(bytes.data(), bytes.size(), stdout, &error, options)) return kViewed;
  std::printf("%s: malformed at offset %zu: %s\n", name.c_str(), error.offset,
              error.reason.c_str());
  return kBroken;
}

const char* Plural(std::size_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

// What --check found over all the packets named.
struct CheckTotals {
  std::size_t checked = 0;
  std::size_t withErrors = 0;
  std::size_t warningsOnly = 0;
  std::size_t unreadable = 0;
};

// One line a finding, "PATH:OFFSET: message N: error: reason", then a
// summary; quiet: nothing for a packet without findings.
int CheckFile(const char* path, bool quiet, CheckTotals& totals) {
  std::vector<unsigned char> bytes;
  if (!ReadOrSay(path, &bytes)) {
    ++totals.unreadable;
    return kUnreadable;
  }
  const std::string name = ShownName(path);
  std::size_t errors = 0, warnings = 0;
  CheckPacket(bytes.data(), bytes.size(), [&](const PacketFinding& finding) {
    const bool error = finding.level == FindingLevel::Error;
    (error ? errors : warnings) += 1;
    std::printf("%s:%zu: ", name.c_str(), finding.offset);
    if (finding.message > 0) std::printf("message %d: ", finding.message);
    std::printf("%s: %s\n", error ? "error" : "warning", finding.reason.c_str());
  });
  ++totals.checked;
  if (errors > 0) ++totals.withErrors;
  if (errors == 0 && warnings > 0) ++totals.warningsOnly;
  if (quiet && errors == 0 && warnings == 0) return kViewed;
  // Standard input has no name for a tosser to skip.
  const std::string note = std::strcmp(path, "-") == 0 ? "" : PacketNameNote(path);
  if (!note.empty()) std::printf("note: %s: %s\n", name.c_str(), note.c_str());
  std::printf(
      "%s: %zu %s, %zu %s: %s\n", name.c_str(), errors, Plural(errors, "error", "errors"), warnings,
      Plural(warnings, "warning", "warnings"),
      errors > 0 ? "a tosser does not take this packet as it is" : "tossers take this packet");
  return errors > 0 ? kBroken : kViewed;
}

// "3 packets checked: 1 with errors, 1 with warnings only", and how many
// could not be read.
void PrintTotals(const CheckTotals& totals) {
  std::printf("%zu %s checked: %zu with errors, %zu with warnings only", totals.checked,
              Plural(totals.checked, "packet", "packets"), totals.withErrors, totals.warningsOnly);
  if (totals.unreadable > 0) std::printf("; %zu could not be read", totals.unreadable);
  std::printf("\n");
}

constexpr const char* kHelp =
    "Usage: skelda-view [OPTION]... PACKET...\n"
    "Shows FidoNet packets field by field, text decoded through their CHRS line\n"
    "into UTF-8; or, with --check, says what a tosser would do with them.\n"
    "A PACKET of - is read from standard input.\n"
    "\n"
    "  --check           the errors and warnings a tosser would act on, then a\n"
    "                    total over the packets\n"
    "  -q, --quiet       with --check: only the packets with findings, and the total\n"
    "  --show-password   show the packet password itself\n"
    "  --raw             show text bytes as they are, not decoded\n"
    "  -h, --help        print this help and exit\n"
    "  -V, --version     print the version and exit\n"
    "  --                end the options\n"
    "\n"
    "Exit status: 0 fine, 1 malformed (or an error found), 2 unreadable or usage.\n"
    "See skelda-view(1).\n";

}  // namespace

int ViewerMain(int argc, char** argv) {
  bool check = false;
  bool quiet = false;
  ViewOptions options;
  std::vector<const char*> packets;
  bool optionsEnded = false;
  // Options may stand anywhere; "--" ends them, and "-" alone is a packet.
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (optionsEnded || word[0] != '-' || std::strcmp(word, "-") == 0) {
      packets.push_back(word);
    } else if (std::strcmp(word, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(word, "--check") == 0) {
      check = true;
    } else if (std::strcmp(word, "--quiet") == 0 || std::strcmp(word, "-q") == 0) {
      quiet = true;
    } else if (std::strcmp(word, "--show-password") == 0) {
      options.showPassword = true;
    } else if (std::strcmp(word, "--raw") == 0) {
      options.raw = true;
    } else if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? kViewed : kUnreadable;
    } else if (std::strcmp(word, "--version") == 0 || std::strcmp(word, "-V") == 0) {
      std::fputs("skelda-view " SKELDA_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? kViewed : kUnreadable;
    } else {
      std::fprintf(stderr, "skelda-view: unknown option '%s' (skelda-view --help lists them)\n",
                   VisibleCopy(word, kViewerVisibility).c_str());
      SayOnError(kUsage);
      return kUnreadable;
    }
  }
  if (packets.empty() || (quiet && !check)) {
    if (quiet && !check) SayOnError("-q goes with --check");
    SayOnError(kUsage);
    return kUnreadable;
  }
  int status = kViewed;
  CheckTotals totals;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (!check && i > 0) std::printf("\n");
    const char* path = packets[i];
    const std::size_t counted = totals.checked + totals.unreadable;
    const int result = Guarded(
        path, [&] { return check ? CheckFile(path, quiet, totals) : ViewFile(path, options); });
    // Memory ran out on the way: that packet could not be read either.
    if (check && totals.checked + totals.unreadable == counted) ++totals.unreadable;
    if (result > status) status = result;
  }
  if (check) PrintTotals(totals);
  // A full disk or a closed pipe: what was shown is not all there.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kUnreadable;
  return status;
}

int main(int argc, char** argv) {
  // A closed pipe shows as a failed write (status 2), not as a signal.
  PlatformPrepareSignals();
  try {
    return ViewerMain(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("skelda-view: out of memory\n", stderr);
    return kUnreadable;
  }
}
