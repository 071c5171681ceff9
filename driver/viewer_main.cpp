// skelda-view: shows what is in packet files, field by field, or (--check)
// says what a tosser would do with them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/check_report.h"
#include "driver/option_table.h"
#include "inspect/packet_check.h"
#include "inspect/packet_source.h"
#include "inspect/packet_view.h"
#include "packet/packet_file.h"
#include "packet/packet_format.h"
#include "repair/packet_repair.h"
#include "support/ascii_case.h"
#include "support/build_info.h"
#include "support/failure.h"
#include "support/format_text.h"
#include "support/platform.h"
#include "support/visible_text.h"
#include "tossers/tosser_outcomes.h"

namespace {

constexpr int kViewed = 0;
constexpr int kBroken = 1;      // viewing: malformed; checking: an error found
constexpr int kUnreadable = 2;  // a file could not be read, or usage

constexpr const char* kUsage =
    "Usage: skelda-view [--check [-q | --json]] [--show-password] [--raw] PACKET|DIRECTORY... | "
    "--findings | --repair [--for hpt|crashmail] PACKET... -o OUT|DIRECTORY";

// "-" is standard input; anything else must be a regular file, so that a
// FIFO or a device named like a packet cannot hang the run. Packets are
// read as they stream, so no size is too large. A name found in a
// directory is never followed as a link: others write into an inbound.
FileHandle OpenPacket(const char* path, int* error, bool followLink, long long* size) {
  if (std::strcmp(path, "-") == 0) return PlatformStandardInput();
  return PlatformOpenRegularFile(path, error, followLink, size);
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

// Says why a packet could not be read.
void SayUnreadable(const char* path, int error) {
  SayOnError((ShownName(path) + ": cannot be read: " + PlatformErrorText(error)).c_str());
}

// Opens the packet or says why not; *size, when given, is a file's size
// as it was opened (-1 for standard input).
bool OpenOrSay(const char* path, FileHandle* file, bool followLink = true,
               long long* size = nullptr) {
  int error = 0;
  *file = OpenPacket(path, &error, followLink, size);
  if (file->IsOpen()) return true;
  SayUnreadable(path, error);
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
  FileHandle file;
  if (!OpenOrSay(path, &file)) return kUnreadable;
  const std::string name = ShownName(path);
  // A pipe's size is known only at its end.
  const long long size = PlatformFileSize(file.fd());
  if (size >= 0) {
    std::printf("== %s (%lld bytes)\n", name.c_str(), size);
  } else {
    std::printf("== %s\n", name.c_str());
  }
  PacketSource source(file.fd());
  ViewError error;
  const bool whole = ViewPacket(source, stdout, &error, options);
  if (source.error() != 0) {
    SayUnreadable(path, source.error());
    return kUnreadable;
  }
  if (whole) return kViewed;
  std::printf("%s: malformed at offset %zu: %s\n", name.c_str(), error.offset,
              error.reason.c_str());
  return kBroken;
}

const char* Plural(std::size_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

// The names --check takes from a directory, by their extension in any
// case: packets, and the packets a tosser refused and renamed for its
// sysop (crashmail adds ".bad" to the name, hpt puts its extension in
// place of ".pkt"). (hpt numbers one whose new name is taken, .b00 on; those names
// are left out, as an arcmail bundle of a Saturday, .sa0, would read as
// one.)
constexpr const char* kListedExtensions[] = {"pkt", "bad", "sec", "ntu"};
constexpr int kListedKinds = sizeof kListedExtensions / sizeof kListedExtensions[0];

// What --check found over all the packets named.
struct CheckTotals {
  std::size_t checked = 0;
  std::size_t withErrors = 0;
  std::size_t warningsOnly = 0;
  std::size_t unreadable = 0;
  std::size_t gone = 0;                // listed, and taken before it was read
  std::size_t byKind[kListedKinds]{};  // checked, found in a directory, by extension
};

// How --check speaks: lines of text (quiet: only of the packets with
// findings, and the total), or one JSON document.
struct CheckStyle {
  bool quiet = false;
  bool json = false;
  bool first = true;  // no packet's object written yet
};

// The JSON document's separator before a packet's object.
void NextJsonPacket(CheckStyle& style) {
  std::fputs(style.first ? "\n  " : ",\n  ", stdout);
  style.first = false;
}

// A packet that could not be read, in the JSON document too.
void UnreadableJson(CheckStyle& style, const char* path, int error) {
  if (!style.json) return;
  NextJsonPacket(style);
  WriteUnreadableJson(stdout, path, std::string("cannot be read: ") + PlatformErrorText(error));
}

// The findings and each message's fate (check_report.h), then a summary.
// listed: the name was found in a directory, not given.
int CheckFile(const char* path, bool listed, CheckStyle& style, CheckTotals& totals) {
  int openError = 0;
  long long size = -1;
  FileHandle file = OpenPacket(path, &openError, !listed, &size);
  if (!file.IsOpen()) {
    // A tosser took it since the directory was listed: no fault.
    if (listed && openError == ENOENT) {
      ++totals.gone;
      return kViewed;
    }
    SayUnreadable(path, openError);
    UnreadableJson(style, path, openError);
    ++totals.unreadable;
    return kUnreadable;
  }
  PacketSource source(file.fd(), size);
  const std::string name = ShownName(path);
  // Standard input has no name for a tosser to skip.
  const std::string_view given = std::strcmp(path, "-") == 0 ? "" : path;
  CheckCounts counts;
  bool faulty = false;
  if (style.json) {
    JsonReport report(std::strcmp(path, "-") == 0 ? "-" : path, name);
    const CheckResult result = CheckPacket(source, report, given);
    if (source.error() != 0) {
      SayUnreadable(path, source.error());
      UnreadableJson(style, path, source.error());
      ++totals.unreadable;
      return kUnreadable;
    }
    NextJsonPacket(style);
    report.End(stdout, result);
    counts = report.counts();
  } else {
    TextReport report(name, style.quiet);
    const CheckResult result = CheckPacket(source, report, given);
    if (source.error() != 0) {
      SayUnreadable(path, source.error());
      ++totals.unreadable;
      return kUnreadable;
    }
    faulty = report.End(result);
    counts = report.counts();
  }
  static_cast<void>(faulty);
  ++totals.checked;
  if (counts.errors > 0) ++totals.withErrors;
  if (counts.errors == 0 && counts.warnings > 0) ++totals.warningsOnly;
  return counts.errors > 0 ? kBroken : kViewed;
}

// "3 packets checked: 1 with errors, 1 with warnings only", how many of
// them a tosser had renamed, how many could not be read, and how many a
// tosser took before they were read.
void PrintTotals(const CheckTotals& totals, const CheckStyle& style) {
  if (style.json) {
    std::printf(
        "%s],\n \"totals\": {\"checked\": %zu, \"with_errors\": %zu, "
        "\"warnings_only\": %zu, \"unreadable\": %zu, \"taken\": %zu, \"renamed\": {",
        style.first ? "" : "\n ", totals.checked, totals.withErrors, totals.warningsOnly,
        totals.unreadable, totals.gone);
    for (int kind = 1; kind < kListedKinds; ++kind) {
      std::printf("%s\"%s\": %zu", kind == 1 ? "" : ", ", kListedExtensions[kind],
                  totals.byKind[kind]);
    }
    std::printf("}}}\n");
    return;
  }
  std::printf("%zu %s checked: %zu with errors, %zu with warnings only", totals.checked,
              Plural(totals.checked, "packet", "packets"), totals.withErrors, totals.warningsOnly);
  std::size_t renamed = 0;
  std::string kinds;
  for (int kind = 1; kind < kListedKinds; ++kind) {
    if (totals.byKind[kind] == 0) continue;
    renamed += totals.byKind[kind];
    kinds += (kinds.empty() ? "" : ", ") + std::to_string(totals.byKind[kind]) + " ." +
             kListedExtensions[kind];
  }
  if (renamed > 0) {
    std::printf("; %zu of them refused and renamed by a tosser (%s)", renamed, kinds.c_str());
  }
  if (totals.unreadable > 0) std::printf("; %zu could not be read", totals.unreadable);
  if (totals.gone > 0) {
    std::printf("; %zu taken by a tosser since the directory was listed", totals.gone);
  }
  std::printf("\n");
}

// The row of kListedExtensions a name found in a directory belongs to, or
// -1 for a name --check leaves alone.
int ListedKind(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return -1;
  for (int kind = 0; kind < kListedKinds; ++kind) {
    if (SameWordIgnoringCase(name.c_str() + dot + 1, kListedExtensions[kind])) return kind;
  }
  return -1;
}

// Every packet, and every packet a tosser refused (kListedExtensions), in a
// directory named for --check, in the order of their names; anything else
// as it was named. False when a directory could not be read: said here,
// and left in the list for the check to count and, in JSON, to name.
struct CheckedPath {
  std::string path;
  int kind = -1;      // found in a directory: its row of kListedExtensions
  int listError = 0;  // a directory that could not be listed: why
};

bool ExpandDirectories(const std::vector<const char*>& named, std::vector<CheckedPath>* paths) {
  bool all = true;
  for (const char* path : named) {
    if (std::strcmp(path, "-") == 0 || !PlatformIsDirectory(path)) {
      paths->push_back(CheckedPath{path, -1});
      continue;
    }
    std::vector<std::string> names;
    int error = 0;
    if (!PlatformListDirectory(path, &names, &error)) {
      SayOnError((ShownName(path) + ": cannot be read: " + PlatformErrorText(error)).c_str());
      // Counted, and in the JSON document named, where the check goes.
      paths->push_back(CheckedPath{path, -1, error});
      all = false;
      continue;
    }
    std::sort(names.begin(), names.end());
    std::string directory = path;
    if (directory.back() != '/') directory += '/';
    for (const std::string& name : names) {
      const int kind = ListedKind(name);
      if (kind >= 0) paths->push_back(CheckedPath{directory + name, kind});
    }
  }
  return all;
}

// Checks each packet, then prints the total; the exit status.
int RunChecks(const std::vector<CheckedPath>& packets, CheckStyle& style, CheckTotals& totals,
              int status) {
  if (style.json) std::fputs("{\"packets\": [", stdout);
  for (const CheckedPath& packet : packets) {
    const char* path = packet.path.c_str();
    if (packet.listError != 0) {
      UnreadableJson(style, path, packet.listError);
      ++totals.unreadable;
      continue;
    }
    const std::size_t checked = totals.checked;
    const std::size_t counted = checked + totals.unreadable + totals.gone;
    const int result =
        Guarded(path, [&] { return CheckFile(path, packet.kind >= 0, style, totals); });
    // Memory ran out on the way: that packet could not be read either.
    if (totals.checked + totals.unreadable + totals.gone == counted) ++totals.unreadable;
    if (totals.checked > checked && packet.kind >= 0) ++totals.byKind[packet.kind];
    if (result > status) status = result;
  }
  PrintTotals(totals, style);
  // A full disk or a closed pipe: what was shown is not all there.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kUnreadable;
  return status;
}

// Every kind of finding, by level, with what the tossers do with it.
void ListFindings() {
  for (const auto& [level, name] :
       {std::pair{FindingLevel::Error, "error"}, std::pair{FindingLevel::Warning, "warning"},
        std::pair{FindingLevel::Note, "note"}}) {
    const std::string list = DescribeKinds(level);
    for (std::size_t at = 0; at < list.size();) {
      const std::size_t end = list.find('\n', at);
      std::printf("%s: %s\n", name, list.substr(at, end - at).c_str());
      at = end + 1;
    }
  }
}

// What --repair was asked for.
struct RepairRequest {
  bool asked = false;
  std::optional<RepairTosser> tosser;
  const char* output = nullptr;
};

// Whether a packet header holds a password: the new packet keeps it, and
// is kept from other users as a post that holds one is.
bool HoldsPassword(PacketSource& source) {
  if (source.Want(PACKET_HEADER_SIZE) < PACKET_HEADER_SIZE) return false;
  for (std::size_t i = 0; i < PACKET_PASSWORD_SIZE; ++i) {
    if (source.data()[packet_offset::PASSWORD + i] != 0) return true;
  }
  return false;
}

// Whether a file a tosser left ends in this extension.
bool LeftAs(const char* path, const char* extension) {
  const std::size_t length = std::strlen(path);
  return length >= 4 && StartsWithIgnoringCase(path + length - 4, 4, extension, 4);
}

// Whether the file a tosser left is one it read messages of: a packet it
// renamed .bad, or .ntu (hpt stores the netmails before the first
// echomail, then renames it). One it renamed before reading a message
// (hpt's .sec) or left as it was holds none it stored.
bool ReadByTosser(const char* path) {
  return LeftAs(path, ".bad") || LeftAs(path, ".ntu");
}

// A file a run has repaired, by its identity, and the name it was given by.
struct RepairedFile {
  FileIdentity identity;
  std::string shown;
};

// What the repairs of one run did, file by file and in all.
struct RepairRun {
  std::optional<RepairTosser> tosser;
  int files = 0;
  int packets = 0;  // written
  RepairTotals all;
  std::vector<RepairedFile> repaired;
};

// The file repaired earlier in the run that file is (named twice, or
// under another name), or null.
const RepairedFile* RepairedBefore(const RepairRun& run, int fd) {
  const FileIdentity identity = PlatformIdentify(fd);
  if (identity.device == 0 && identity.inode == 0) return nullptr;
  for (const RepairedFile& earlier : run.repaired) {
    if (earlier.identity.device == identity.device && earlier.identity.inode == identity.inode) {
      return &earlier;
    }
  }
  return nullptr;
}

void AddTotals(RepairTotals& all, const RepairTotals& one) {
  all.messages += one.messages;
  all.kept += one.kept;
  all.mended += one.mended;
  all.leftOut += one.leftOut;
  all.copies += one.copies;
  all.stored += one.stored;
  for (const LeftOutCount& counted : one.leftOutBy) {
    bool found = false;
    for (LeftOutCount& have : all.leftOutBy) {
      if (have.reason == counted.reason) {
        have.count += counted.count;
        found = true;
      }
    }
    if (!found) all.leftOutBy.push_back(counted);
  }
}

// "; 2 left out (1 a message type other than 2, 1 a copy of ...)" and
// "; 1 already stored by hpt", as far as there are any.
std::string LeftAndStored(const RepairTotals& totals, std::optional<RepairTosser> tosser) {
  std::string text;
  if (totals.leftOut + totals.copies > 0) {
    text += FormatText("; %d left out (", totals.leftOut + totals.copies);
    for (std::size_t i = 0; i < totals.leftOutBy.size(); ++i) {
      text += (i > 0 ? ", " : "") + std::to_string(totals.leftOutBy[i].count) + " " +
              totals.leftOutBy[i].reason;
    }
    text += ")";
  }
  if (totals.stored > 0 && tosser) {
    text += FormatText("; %d already stored by %s", totals.stored, RepairTosserName(*tosser));
  }
  return text;
}

// Where a repair is written: the name OUT gives, or, into a directory, a
// fresh packet name of its own.
struct RepairTarget {
  const char* path = nullptr;       // the file's name, or null
  const char* directory = nullptr;  // or the directory
};

// Writes the repair of path as a new packet, never over a file; a line
// for each message, then the file's total. 0 when every message the packet
// holds whole was written or already stored; 1 when one could not be
// saved, or nothing of the packet could; 2 when the packet could not be
// read or the repair not written.
int RepairFile(const char* path, const RepairRequest& request, const RepairTarget& target,
               RepairRun& run) {
  ++run.files;
  std::string out = ShownName(target.path != nullptr ? target.path : target.directory);
  const auto cannotWrite = [&](int error) {
    SayOnError((out + ": cannot be written: " + PlatformErrorText(error)).c_str());
    return kUnreadable;
  };
  if (target.path != nullptr && PlatformExists(target.path)) {
    SayOnError((out + ": exists already; the repair writes a new file only").c_str());
    return kUnreadable;
  }
  FileHandle file;
  if (!OpenOrSay(path, &file)) return kUnreadable;
  // A second repair of one file would hand the tosser each of its messages
  // again, which it files as a dupe.
  if (const RepairedFile* earlier = RepairedBefore(run, file.fd())) {
    std::printf("%s: not written: the same file as %s, repaired once\n", ShownName(path).c_str(),
                earlier->shown.c_str());
    return kViewed;
  }
  run.repaired.push_back(RepairedFile{PlatformIdentify(file.fd()), ShownName(path)});
  PacketSource source(file.fd());
  PendingPacket packet;
  int error = 0;
  const bool password = HoldsPassword(source);
  if (target.path != nullptr) {
    if (!CreatePacketFileFor(packet, target.path, password, &error)) return cannotWrite(error);
  } else if (!CreatePacketFile(packet, target.directory, PlatformCalendarTime(), password)) {
    const NotedFailure& noted = RunFailure();
    SayOnError((out + ": cannot be written: " + (noted.hasReason ? noted.reasonText : "")).c_str());
    return kUnreadable;
  }
  const RepairFor repairFor{request.tosser, request.tosser && !ReadByTosser(path),
                            request.tosser && LeftAs(path, ".ntu")};
  const RepairTotals totals =
      RepairPacket(source, repairFor, packet.out, [](const std::string& line) {
        std::fputs(VisibleCopy(line, kViewerVisibility).c_str(), stdout);
        std::fputc('\n', stdout);
      });
  if (source.error() != 0) {
    SayUnreadable(path, source.error());
    return kUnreadable;
  }
  AddTotals(run.all, totals);
  const std::string rest = LeftAndStored(totals, request.tosser);
  if (!totals.written) {
    // Nothing to save but what the tosser stored already is no fault.
    const bool stored = totals.stored > 0 && totals.leftOut == 0;
    std::printf(
        "%s: not written: %s%s\n", ShownName(path).c_str(),
        stored ? "every message it holds is stored already" : "nothing of the packet can be saved",
        rest.c_str());
    return stored ? kViewed : kBroken;
  }
  if (target.path != nullptr) {
    const PublishResult published = PublishPacketFileAs(packet, target.path, &error);
    if (published == PublishResult::NameTaken) {
      SayOnError((out + ": exists already; the repair writes a new file only").c_str());
      return kUnreadable;
    }
    if (published == PublishResult::Failed) return cannotWrite(error);
  } else {
    if (!PublishPacketFile(packet)) {
      const NotedFailure& noted = RunFailure();
      SayOnError(
          (out + ": cannot be written: " + (noted.hasReason ? noted.reasonText : "")).c_str());
      return kUnreadable;
    }
    out = ShownName(packet.published.get());
  }
  ++run.packets;
  const int written = totals.kept + totals.mended;
  std::printf("%s: %s written (%d kept, %d mended)%s\n", out.c_str(),
              CountOf(static_cast<std::size_t>(written), "message").c_str(), totals.kept,
              totals.mended, rest.c_str());
  return totals.leftOut > 0 ? kBroken : kViewed;
}

// Repairs each file named, into the directory OUT names (or, for one
// file, as OUT itself), then says the total over them all; the exit
// status, the worst of the files'.
int RepairFiles(const std::vector<const char*>& paths, const RepairRequest& request) {
  RepairTarget target;
  std::string directory;
  if (PlatformIsDirectory(request.output)) {
    directory = request.output;
    if (directory.back() != '/') directory += '/';
    target.directory = directory.c_str();
  } else {
    target.path = request.output;
  }
  RepairRun run;
  run.tosser = request.tosser;
  int status = kViewed;
  for (const char* path : paths) {
    if (paths.size() > 1) std::printf("== %s\n", ShownName(path).c_str());
    const int result = Guarded(path, [&] { return RepairFile(path, request, target, run); });
    if (result > status) status = result;
  }
  if (paths.size() > 1) {
    const int written = run.all.kept + run.all.mended;
    std::printf("%d files repaired: %s written (%d kept, %d mended) in %s%s\n", run.files,
                CountOf(static_cast<std::size_t>(written), "message").c_str(), run.all.kept,
                run.all.mended, CountOf(static_cast<std::size_t>(run.packets), "packet").c_str(),
                LeftAndStored(run.all, request.tosser).c_str());
  }
  return status;
}

enum class ViewerOption {
  Check,
  Quiet,
  Json,
  Findings,
  Repair,
  For,
  Output,
  ShowPassword,
  Raw,
  Help,
  Version,
};

// Every option, once: the parser, the help text and (through the help text)
// the bash completion read this table. restricted: goes with --repair.
constexpr OptionSpec kViewerOptions[] = {
    {int(ViewerOption::Check), '\0', "check", nullptr,
     "the errors and warnings a tosser would act on, then a\ntotal over the packets", false},
    {int(ViewerOption::Quiet), 'q', "quiet", nullptr,
     "with --check: only the packets with findings, and the\ntotal", false},
    {int(ViewerOption::Json), '\0', "json", nullptr,
     "with --check: one JSON document of the findings and\neach message's fate in each tosser",
     false},
    {int(ViewerOption::Findings), '\0', "findings", nullptr,
     "every kind of finding --check knows, with what\ncrashmail and hpt do with it", false},
    {int(ViewerOption::Repair), '\0', "repair", nullptr,
     "write a new packet (-o) of every message of each PACKET\nthat can be saved, mended where a "
     "tosser refuses or\nchanges it",
     false},
    {int(ViewerOption::For), '\0', "for", "TOSSER",
     "with --repair: PACKET is what TOSSER (hpt or crashmail)\nleft, by the name it gave it; only "
     "the messages it did\nnot store are written",
     true},
    {int(ViewerOption::Output), 'o', "output", "OUT",
     "with --repair: the new packet, or a directory\n(the inbound, say) to write each under a "
     "fresh "
     "packet name",
     true},
    {int(ViewerOption::ShowPassword), '\0', "show-password", nullptr,
     "show the packet password itself", false},
    {int(ViewerOption::Raw), '\0', "raw", nullptr, "show text bytes as they are, not decoded",
     false},
    {int(ViewerOption::Help), 'h', "help", nullptr, "print this help and exit", false},
    {int(ViewerOption::Version), 'V', "version", nullptr, "print the version and exit", false},
};

std::string ViewerHelp() {
  std::string tossers;
  for (const RepairTosser tosser : kRepairTossers) {
    tossers += std::string(" ") + RepairTosserName(tosser);
  }
  return "Usage: skelda-view [OPTION]... PACKET...\n"
         "Shows FidoNet packets field by field, text decoded through their CHRS line\n"
         "into UTF-8; or, with --check, says what a tosser would do with them.\n"
         "A PACKET of - is read from standard input; with --check, a DIRECTORY stands\n"
         "for every file in it named *.pkt, and every packet a tosser refused and\n"
         "renamed *.bad, *.sec or *.ntu, in any case, in the order of their names.\n"
         "\n" +
         OptionHelpLines(kViewerOptions, 24) +
         "  --                    end the options\n"
         "\n"
         "Exit status: 0 fine, 1 malformed (or an error found, or a message the repair\n"
         "could not save), 2 unreadable, not written, or usage.\n"
         "See skelda-view(1).\n"
         "\n"
         "Tossers for --for:" +
         tossers + "\n";
}

// What the command line asks of the viewer.
struct ViewerRequest {
  bool check = false;
  bool findings = false;
  bool quiet = false;
  bool json = false;
  bool help = false;
  bool version = false;
  RepairRequest repair;
  ViewOptions options;
  std::vector<const char*> packets;
};

bool ApplyViewerOption(ViewerRequest& request, const OptionSpec& option, const char* value) {
  switch (static_cast<ViewerOption>(option.id)) {
    case ViewerOption::Check:
      request.check = true;
      break;
    case ViewerOption::Quiet:
      request.quiet = true;
      break;
    case ViewerOption::Json:
      request.json = true;
      break;
    case ViewerOption::Findings:
      request.findings = true;
      break;
    case ViewerOption::Repair:
      request.repair.asked = true;
      break;
    case ViewerOption::For: {
      std::optional<RepairTosser> named;
      for (const RepairTosser tosser : kRepairTossers) {
        if (std::strcmp(value, RepairTosserName(tosser)) == 0) named = tosser;
      }
      request.repair.tosser = named;
      if (!named) {
        SayOnError(
            ("--for takes hpt or crashmail, not '" + VisibleCopy(value, kViewerVisibility) + "'")
                .c_str());
        return false;
      }
      break;
    }
    case ViewerOption::Output:
      request.repair.output = value;
      break;
    case ViewerOption::ShowPassword:
      request.options.showPassword = true;
      break;
    case ViewerOption::Raw:
      request.options.raw = true;
      break;
    case ViewerOption::Help:
      request.help = true;
      break;
    case ViewerOption::Version:
      request.version = true;
      break;
  }
  return true;
}

// Options may stand anywhere; "--" ends them, and "-" alone is a packet.
// False when the command line is a mistake, said on standard error.
bool ParseViewerCommandLine(int argc, char** argv, ViewerRequest& request) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (optionsEnded || word[0] != '-' || std::strcmp(word, "-") == 0) {
      request.packets.push_back(word);
      continue;
    }
    if (std::strcmp(word, "--") == 0) {
      optionsEnded = true;
      continue;
    }
    OptionProblem problem;
    const bool read = ReadOptionWord(
        kViewerOptions, argc, argv, &i,
        [&](const OptionSpec& option, const char* value) {
          return ApplyViewerOption(request, option, value);
        },
        &problem);
    if (read) continue;
    std::string text = OptionProblemText(problem, VisibleCopy(problem.option, kViewerVisibility));
    if (problem.mistake == OptionMistake::Unknown) text += " (skelda-view --help lists them)";
    if (!text.empty()) SayOnError(text.c_str());
    return false;
  }
  return true;
}

}  // namespace

int ViewerMain(int argc, char** argv) {
  ViewerRequest request;
  if (!ParseViewerCommandLine(argc, argv, request)) {
    SayOnError(kUsage);
    return kUnreadable;
  }
  if (request.help) {
    std::fputs(ViewerHelp().c_str(), stdout);
    return std::fflush(stdout) == 0 ? kViewed : kUnreadable;
  }
  if (request.version) {
    std::fputs("skelda-view " SKELDA_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? kViewed : kUnreadable;
  }
  const bool check = request.check;
  const bool quiet = request.quiet;
  const RepairRequest& repair = request.repair;
  const std::vector<const char*>& packets = request.packets;
  const ViewOptions& options = request.options;
  if (request.findings) {
    ListFindings();
    return std::fflush(stdout) == 0 ? kViewed : kUnreadable;
  }
  if (repair.asked || repair.tosser || repair.output != nullptr) {
    // Packets in, a new packet for each out, and nothing of the other modes.
    const bool intoDirectory = repair.output != nullptr && PlatformIsDirectory(repair.output);
    // With --for, the name the tosser gave the file says what it stored
    // (.bad, hpt's .sec and .ntu); standard input has none, and taking it
    // for a .bad would count a .sec's messages as stored and drop them.
    const bool fromInput = std::any_of(packets.begin(), packets.end(), [](const char* packet) {
      return std::strcmp(packet, "-") == 0;
    });
    const char* wrong = !repair.asked     ? "--for and -o go with --repair"
                        : packets.empty() ? "--repair takes a packet"
                        : repair.tosser && fromInput
                            ? "--repair --for reads the file by the name the tosser gave it, not "
                              "standard input"
                        : repair.output == nullptr || !*repair.output ? "--repair needs -o OUT"
                        : packets.size() > 1 && !intoDirectory
                            ? "--repair of several packets needs -o DIRECTORY"
                        : check || quiet || request.json ? "--repair goes without --check"
                                                         : nullptr;
    if (wrong != nullptr) {
      SayOnError(wrong);
      SayOnError(kUsage);
      return kUnreadable;
    }
    const int status = RepairFiles(packets, repair);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kUnreadable;
    return status;
  }
  if (packets.empty() || (quiet && !check) || (request.json && !check) || (request.json && quiet)) {
    if (quiet && !check) SayOnError("-q goes with --check");
    if (request.json && !check) SayOnError("--json goes with --check");
    if (request.json && quiet) SayOnError("--json goes without -q");
    SayOnError(kUsage);
    return kUnreadable;
  }
  int status = kViewed;
  CheckTotals totals;
  if (check) {
    std::vector<CheckedPath> listed;
    if (!ExpandDirectories(packets, &listed)) status = kUnreadable;
    CheckStyle style{quiet, request.json};
    return RunChecks(listed, style, totals, status);
  }
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (i > 0) std::printf("\n");
    const char* path = packets[i];
    const int result = Guarded(path, [&] { return ViewFile(path, options); });
    if (result > status) status = result;
  }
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
