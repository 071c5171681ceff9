// The differential tester: generates packets (families.h), tosses each
// with crashmail and hpt in the four set-ups, and holds what each did
// against skelda-view --check --json (compare.h); repairs what a set-up
// refused or changed and tosses the repair in all four, and repairs for
// each tosser the file it left renamed and tosses that again where it was.
//
//   skelda_differential --count N --seed S [--jobs J] [--out DIR] [--show I]
//
// Status 0 when nothing differs but what the exceptions excuse, every kind
// of the tossers' table was reached, and every repair was taken intact.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/driver/tossers.h"
#include "tests/tossers/compare.h"
#include "tests/tossers/families.h"
#include "tests/tossers/json.h"
#include "tossers/tosser_outcomes.h"

namespace {

struct Options {
  std::uint64_t count = 200;
  std::uint64_t seed = 1;
  int jobs = 4;
  std::string out;  // where mismatches are written; none when empty
  bool show = false;
  std::uint64_t index = 0;
  int keep = 20;  // packets kept per class of mismatch
  // The mismatches still open, by key, with their reasons; --record
  // rewrites it from this campaign.
  std::string open = std::string(SKELDA_SOURCE_DIR) + "/tests/tossers/open-mismatches.txt";
  bool record = false;
};

// The packets skelda posts for the mutations to start from: echomail and
// netmail, marked as the families mark theirs.
PostedSeeds Post() {
  PostedSeeds seeds;
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  // Each with a mark of its own (from 101), so joined ones stay apart.
  const std::vector<std::vector<std::string>> posts = {
      {"SKELDA.TEST", "Test Point", "All", " hello"},
      {"-o", "Charset=CP866", "SKELDA.TEST", "Test Point", "All", " charset"},
      {"-o", "TZUTC=yes", "SKELDA.TEST", "Test Point", "Sysop", " zone"},
      {"-n", "2:250/100", "Test Point", "Test Sysop", " netmail"},
      {"-n", "2:250/100", "--direct", "Test Point", "Test Sysop", " flags", "P"},
  };
  int mark = 100;
  for (std::vector<std::string> words : posts) {
    ++mark;
    const auto subject =
        std::find_if(words.begin(), words.end(), [](const std::string& w) { return w[0] == ' '; });
    *subject = StartMark(mark) + *subject;
    const std::string body =
        StartMark(mark) + " first line\nsecond line\n\nBye " + EndMark(mark) + "\n";
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), words.begin(), words.end());
    // The time zone the TZUTC line tells, the same on every machine.
    ToolRun run = sandbox.PostRun(args, body);
    run.environment.push_back("TZ=UTC");
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    if (result.status != 0) {
      std::fprintf(stderr, "skelda_differential: a post failed: %s", result.err.c_str());
      continue;
    }
  }
  // Their dates and serials made the same in every run, so that a seed
  // gives the same packets whenever it runs.
  int serial = 0;
  for (const std::string& path : sandbox.Packets()) {
    std::string bytes = ReadFile(sandbox.OutDir() + "/" + path);
    // 4 January 2027, 00:00:00: year, month from 0, day, hour, minute, second.
    const std::string date = Hex("eb 07 00 00 04 00 00 00 00 00 00 00");
    bytes.replace(4, date.size(), date);
    if (bytes.size() > 58 + 34) bytes.replace(58 + 14, 19, "04 Jan 27  00:00:00");
    const std::size_t msgid = bytes.find("MSGID: 2:250/100.7 ");
    char fixed[16];
    std::snprintf(fixed, sizeof fixed, "5e1f%04x", ++serial);
    if (msgid != std::string::npos && msgid + 27 <= bytes.size())
      bytes.replace(msgid + 19, 8, fixed);
    seeds.packets.push_back(bytes);
  }
  return seeds;
}

// The messages of a packet a repair wrote (Type 2+, clean): each one's
// mark and text.
struct Written {
  int mark;
  std::string text;
  bool netmail;
};
std::vector<Written> WrittenMessages(const std::string& bytes) {
  std::vector<Written> messages;
  std::size_t at = 58;
  while (at + 34 <= bytes.size() && (bytes[at] != 0 || bytes[at + 1] != 0)) {
    std::size_t field = at + 34;
    std::string subject;
    for (int i = 0; i < 3 && field < bytes.size(); ++i) {
      const std::size_t zero = bytes.find('\0', field);
      if (zero == std::string::npos) return messages;
      if (i == 2) subject = bytes.substr(field, zero - field);
      field = zero + 1;
    }
    const std::size_t zero = bytes.find('\0', field);
    if (zero == std::string::npos) return messages;
    const std::string text = bytes.substr(field, zero - field);
    int mark = FindStartMark(text);  // as the stored copies are told
    if (mark < 0) mark = FindStartMark(subject);
    messages.push_back(Written{mark, text, text.rfind("AREA:", 0) != 0});
    at = zero + 1;
  }
  return messages;
}

// One packet's run, as the worker reports it.
struct Report {
  std::vector<Mismatch> mismatches;
  std::vector<std::string> repairProblems;           // "class\tdetail"
  std::map<std::string, std::string> repairExcuses;  // a class, the exception excusing it
  int repairsTossed = 0;
  int forRepairsTossed = 0;
  bool compared = false;
};

std::string Here(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}

// The line a repair said of message number (after "message N: "), or ""
// where it said none.
std::string SaidOf(const std::string& out, int number) {
  const std::string opening = "message " + std::to_string(number) + ": ";
  for (std::string line : SplitAt(out, '\n')) {
    line.erase(0, line.find_first_not_of(' '));
    if (number > 0 && line.rfind(opening, 0) == 0) return line.substr(opening.size());
  }
  return "";
}

// What a repair said, for a class: its line of message number where it
// has one, else the first of its lines "message N: ..." or "packet: ...";
// digits made '#', as " (repair: ...)"; "" when it says nothing of the
// kind.
std::string LeftOut(const std::string& out, int number = 0) {
  std::vector<std::string> lines = SplitAt(out, '\n');
  const std::string own = SaidOf(out, number);
  if (!own.empty()) lines.insert(lines.begin(), "message #: " + own);
  for (const std::string& line : lines) {
    const std::size_t colon = line.find(": ");
    const bool about = line.find("  message ") == 0 || line.find("  packet: ") == 0 ||
                       line.find("message ") == 0 || line.find("packet: ") == 0;
    if (!about || colon == std::string::npos) continue;
    std::string reason;
    for (const char c : line.substr(colon + 2)) {
      if (reason.size() >= 60) break;
      const bool digit = c >= '0' && c <= '9';
      if (digit && !reason.empty() && reason.back() == '#') continue;
      reason += digit ? '#' : c;
    }
    return " (repair: " + reason + ")";
  }
  return "";
}

// What hpt was seen to store of an echomail without an origin line: its
// text, its last line ended, and an empty line after it (an empty line for
// a text of the AREA line alone). A repair takes that away only by writing
// an origin line its author never wrote, so the proof allows it. hpt takes
// " * Origin:" anywhere for the origin (inside a tear line too), and
// writes no empty line where a SEEN-BY line ends the text instead.
std::string WithHptsEmptyLine(const std::string& text, const Station& station) {
  if (station.crashmail() || text.rfind("AREA:", 0) != 0 || text.back() != '\r' ||
      text.find(" * Origin:") != std::string::npos || text.find("SEEN-BY: ") != std::string::npos) {
    return text;
  }
  return text + "\r";
}

// The repair of the packet for no tosser in particular, tossed in all four
// set-ups: every message it holds stored intact exactly once, at home.
void ProveRepair(const std::string& path, Report* report) {
  ScratchDir scratch;
  const std::string out = scratch / "repaired.pkt";
  const ToolResult repair = RunProgram(kBuiltViewer, RunWithArgs({"--repair", path, "-o", out}));
  if (!FileExists(out)) return;
  const std::string repaired = ReadFile(out);
  // Refused for its sender, as the comparison's exceptions say, or
  // addressed to another node: no proof of the repair either way.
  if (FromNoLink(repaired) || ToAnotherNode(repaired)) return;
  const std::vector<Written> written = WrittenMessages(repaired);
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    Station station("SKELDA.TEST", static_cast<TosserSetUp>(at));
    const SetUpSeen seen = TossAndSee(station, "0000feed.pkt", repaired);
    ++report->repairsTossed;
    const std::string id = SetUpName(static_cast<TosserSetUp>(at));
    if (seen.file != "tossed") {
      report->repairProblems.push_back("repair " + id + ": the repair's file " + seen.file + "\t" +
                                       seen.log);
    }
    // Two messages a repair writes may carry one mark (a mutation copies
    // it, or a message has none): a copy is held against each of them.
    std::map<int, int> copies, sentWith;
    for (const Written& w : written)
      ++sentWith[w.mark];
    for (const StoredCopy& copy : seen.copies) {
      ++copies[copy.mark];
      bool sent = false, excused = false, filed = false, intact = false;
      for (const Written& w : written) {
        if (w.mark != copy.mark) continue;
        sent = true;
        excused =
            excused || !RepairExcuse({station.crashmail(), copy.place, copy.text, w.text}).empty();
        if ((copy.place == "netmail") != w.netmail) continue;
        filed = true;
        intact = intact || StoredAsSent(WithHptsEmptyLine(w.text, station), copy.text);
      }
      std::string problem;
      if (excused) {
        // The set-up's own: the areas it carries, the nodes it routes to.
      } else if (copy.place == "bad" || copy.place == "dupe") {
        problem = "a message of the repair in " + copy.place;
      } else if (sent && !filed) {
        problem = "a message of the repair misfiled in " + copy.place;
      } else if (sent && !intact) {
        problem = "a message of the repair stored changed";
      }
      if (!problem.empty()) {
        report->repairProblems.push_back("repair " + id + ": " + problem + "\t" +
                                         JsonQuoted(copy.text));
      }
    }
    for (const auto& [mark, count] : sentWith) {
      if (copies[mark] != count) {
        report->repairProblems.push_back(
            "repair " + id + ": a message of the repair stored " + std::to_string(copies[mark]) +
            " times" + (count > 1 ? " (" + std::to_string(count) + " of its mark written)" : "") +
            "\t" + repair.out + seen.log);
      }
    }
  }
}

// The number --check gave the message that holds a mark's start (the
// last that begins before it), or 0 where it is not known.
int MessageOfMark(const JsonValue* packet, const std::string& bytes, int mark) {
  const std::size_t at = bytes.find(StartMark(mark));
  if (packet == nullptr || at == std::string::npos) return 0;
  int number = 0;
  for (const JsonValue& message : (*packet)["messages"].items) {
    if (message["offset"].number <= static_cast<double>(at)) number = message["number"].Int();
  }
  return number;
}

// The file a set-up left renamed, repaired for that tosser and tossed
// again in the same set-up: every message the original held whole stored
// whole at home exactly once in the two tosses. A message is held whole
// where its end mark stands and a zero after it ends its text: one the
// packet ends inside is cut, whatever of it is left.
void ProveRepairFor(Station& station, const SetUpSeen& first, const std::string& bytes,
                    const JsonValue* predicted, Report* report) {
  ScratchDir scratch;
  const std::string out = scratch / "repaired.pkt";
  const ToolResult repair = RunProgram(
      kBuiltViewer, RunWithArgs({"--repair", "--for", station.crashmail() ? "crashmail" : "hpt",
                                 first.renamed, "-o", out}));
  SetUpSeen again;
  if (FileExists(out)) {
    const std::string repaired = ReadFile(out);
    // Refused for its sender again: no proof of the repair either way.
    if (FromNoLink(repaired)) return;
    again = TossAndSee(station, "0000feee.pkt", repaired);
    ++report->forRepairsTossed;
  }
  const std::string id = SetUpName(station.setUp());
  // The marks whose messages the original holds whole.
  std::set<int> whole;
  for (std::size_t at = bytes.find('#'); at != std::string::npos; at = bytes.find('#', at + 1)) {
    const int mark = FindStartMark(bytes.substr(at, 6));
    const std::size_t end = mark >= 0 ? bytes.find(EndMark(mark), at) : std::string::npos;
    if (end != std::string::npos && bytes.find('\0', end) != std::string::npos) whole.insert(mark);
  }
  for (const int mark : whole) {
    int kept = 0;
    for (const SetUpSeen* seen : {&first, static_cast<const SetUpSeen*>(&again)}) {
      for (const StoredCopy& copy : seen->copies) {
        if (copy.mark != mark || copy.place == "bad" || copy.place == "dupe") continue;
        if (StoredWhole(mark, copy.text)) ++kept;
      }
    }
    if (kept != 1) {
      const int number = MessageOfMark(predicted, bytes, mark);
      const std::string what = "repair --for " + id + ": a whole message kept " +
                               std::to_string(kept) + " times in the two tosses" +
                               LeftOut(repair.out, number);
      std::string excuse = RepairExcuse(id, kept, SaidOf(repair.out, number), predicted, number);
      // The repair's word that the tosser stored it cut holds only where
      // the first toss shows a cut copy of it where it belongs.
      const bool storedCut = std::any_of(first.copies.begin(), first.copies.end(), [&](auto& c) {
        return c.mark == mark && c.place != "bad" && c.place != "dupe" &&
               !StoredWhole(mark, c.text);
      });
      if (excuse == "stored-cut" && !storedCut) excuse.clear();
      if (!excuse.empty()) report->repairExcuses[what] = excuse;
      report->repairProblems.push_back(what + "\t" + repair.out + repair.err);
    }
  }
}

// Whether a set-up refused the packet or changed one of its messages.
bool RefusedOrChanged(const SetUpSeen& seen, const std::string& bytes) {
  if (seen.file == "bad" || seen.file == "sec" || seen.file == "ntu") return true;
  for (const StoredCopy& copy : seen.copies) {
    if (copy.place == "bad" || copy.place == "dupe" || copy.mark < 0) return true;
    if (bytes.find(EndMark(copy.mark)) != std::string::npos && !StoredWhole(copy.mark, copy.text))
      return true;
  }
  return false;
}

// text on one line of a report: tabs and line ends as spaces, at most 300
// bytes.
std::string OneLine(std::string text) {
  if (text.size() > 300) text = text.substr(0, 300) + "...";
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Tosses packet number index and writes what was found to report (one
// line a fact) and, for a packet with mismatches, its directory under
// staging.
void RunOne(const Options& options, const PostedSeeds& posted, std::uint64_t index,
            const std::string& staging, FILE* report) {
  const GeneratedPacket packet = GeneratePacket(options.seed, index, posted);
  ScratchDir dir;
  const std::string path = Here(dir.path(), packet.name);
  WriteFile(path, packet.bytes);
  const ToolResult check = RunProgram(kBuiltViewer, RunWithArgs({"--check", "--json", path}));
  JsonValue document;
  std::string problem;
  const bool predicted =
      ParseJson(check.out, &document, &problem) && !document["packets"].items.empty();

  // The kinds the checker finds, for the table's rows reached.
  if (predicted) {
    std::size_t count = 0;
    const KindEntry* entries = KindEntries(&count);
    std::set<int> kinds;
    for (const JsonValue& finding : document["packets"].items.front()["findings"].items) {
      for (std::size_t i = 0; i < count; ++i) {
        if (finding["kind"].text == KindName(entries[i].kind))
          kinds.insert(static_cast<int>(entries[i].kind));
      }
    }
    for (const int kind : kinds)
      std::fprintf(report, "K\t%d\n", kind);
  }

  Station* stations[TOSSER_SET_UPS];
  std::vector<std::unique_ptr<Station>> owned;
  SetUpSeen seen[TOSSER_SET_UPS];
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    owned.push_back(std::make_unique<Station>("SKELDA.TEST", static_cast<TosserSetUp>(at)));
    stations[at] = owned.back().get();
    seen[at] = TossAndSee(*stations[at], packet.name, packet.bytes);
  }
  Report result;
  if (predicted) {
    const JsonValue& entry = document["packets"].items.front();
    result.compared = true;
    result.mismatches = Compare(entry, packet.bytes, seen);
    // Claims made on "a copy of it was tossed before": the same packet again.
    bool conditional = false;
    for (const JsonValue& message : entry["messages"].items) {
      for (int at = 0; at < TOSSER_SET_UPS; ++at) {
        const char* id = SetUpName(static_cast<TosserSetUp>(at));
        conditional = conditional || !message["outcomes"][id]["if"].IsNull();
      }
    }
    if (conditional) {
      SetUpSeen twice[TOSSER_SET_UPS];
      for (int at = 0; at < TOSSER_SET_UPS; ++at) {
        Station station("SKELDA.TEST", static_cast<TosserSetUp>(at));
        TossAndSee(station, packet.name, packet.bytes);
        twice[at] = TossAndSee(station, "1" + packet.name.substr(1), packet.bytes);
      }
      for (Mismatch& m : CompareConditional(entry, packet.bytes, twice))
        result.mismatches.push_back(m);
    }
  }
  bool hurt = false;
  for (int at = 0; at < TOSSER_SET_UPS; ++at)
    hurt = hurt || RefusedOrChanged(seen[at], packet.bytes);
  if (hurt) ProveRepair(path, &result);
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    if (!seen[at].renamed.empty()) {
      ProveRepairFor(*stations[at], seen[at], packet.bytes,
                     predicted ? &document["packets"].items.front() : nullptr, &result);
    }
  }

  std::fprintf(report, "P\t%d\t%d\t%d\t%s\n", result.compared ? 1 : 0, result.repairsTossed,
               result.forRepairsTossed, packet.family.c_str());
  if (!predicted) {
    // Said at once, so that a check that failed under load is found by its
    // packet rather than as a bare count.
    std::fprintf(report, "U\t%llu\t%s\t%d\t%s\t%s\n", static_cast<unsigned long long>(index),
                 packet.family.c_str(), check.status, OneLine(problem).c_str(),
                 OneLine(check.err).c_str());
  }
  if (result.mismatches.empty() && result.repairProblems.empty()) return;
  char name[64];
  std::snprintf(name, sizeof name, "%llu-%llu", static_cast<unsigned long long>(options.seed),
                static_cast<unsigned long long>(index));
  const std::string where = staging + "/" + name;
  MakeDirectory(where);
  WriteFile(where + "/" + packet.name, packet.bytes);
  WriteFile(where + "/predicted.json", check.out);
  if (predicted) {
    WriteFile(where + "/observed.json",
              ObservedJson(document["packets"].items.front(), packet.bytes, seen));
  }
  std::string said = "family " + packet.family + "\n";
  for (const Mismatch& m : result.mismatches) {
    said += (m.excuse.empty() ? "" : "excused (" + m.excuse + "): ") + m.Class() + " message " +
            std::to_string(m.message) + "\n";
    std::fprintf(report, "M\t%s\t%s\t%s\t%s\n", m.excuse.c_str(), m.Class().c_str(), name,
                 packet.family.c_str());
  }
  for (const std::string& repair : result.repairProblems) {
    const std::string what = repair.substr(0, repair.find('\t'));
    const auto excuse = result.repairExcuses.find(what);
    const std::string excused = excuse == result.repairExcuses.end() ? "" : excuse->second;
    said += (excused.empty() ? "" : "excused (" + excused + "): ") + what + "\n  " +
            repair.substr(repair.find('\t') + 1) + "\n";
    std::fprintf(report, "M\t%s\t%s\t%s\t%s\n", excused.c_str(), what.c_str(), name,
                 packet.family.c_str());
  }
  for (int at = 0; at < TOSSER_SET_UPS; ++at)
    said += std::string("== ") + SetUpName(static_cast<TosserSetUp>(at)) + " log\n" + seen[at].log;
  WriteFile(where + "/mismatches.txt", said);
}

void Show(const Options& options, const PostedSeeds& posted) {
  const GeneratedPacket packet = GeneratePacket(options.seed, options.index, posted);
  std::printf("%s %s\n%s\n", packet.family.c_str(), packet.name.c_str(),
              ToHex(packet.bytes).c_str());
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    Station station("SKELDA.TEST", static_cast<TosserSetUp>(at));
    const SetUpSeen seen = TossAndSee(station, packet.name, packet.bytes);
    std::printf("== %s: %s\n%s", SetUpName(static_cast<TosserSetUp>(at)), seen.file.c_str(),
                seen.log.c_str());
    for (const StoredCopy& copy : seen.copies) {
      std::printf("-- %s, mark %d, subject %s, date %s\n%s\n", copy.place.c_str(), copy.mark,
                  copy.subject.c_str(), JsonQuoted(copy.date).c_str(),
                  JsonQuoted(copy.text).c_str());
    }
  }
}

bool ReadOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool value = i + 1 < argc;
    if (word == "--count" && value) {
      options->count = std::strtoull(argv[++i], nullptr, 10);
    } else if (word == "--seed" && value) {
      options->seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (word == "--jobs" && value) {
      options->jobs = std::max(1, std::atoi(argv[++i]));
    } else if (word == "--out" && value) {
      options->out = argv[++i];
    } else if (word == "--open" && value) {
      options->open = argv[++i];
    } else if (word == "--record") {
      options->record = true;
    } else if (word == "--keep" && value) {
      options->keep = std::max(1, std::atoi(argv[++i]));
    } else if (word == "--show" && value) {
      options->show = true;
      options->index = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr,
                   "usage: skelda_differential --count N --seed S [--jobs J] [--out DIR] "
                   "[--keep K] [--open FILE] [--record] [--show INDEX]\n");
      return false;
    }
  }
  return true;
}

// The table's kinds, by their place in the enumeration.
std::vector<std::string> KindList() {
  std::size_t count = 0;
  const KindEntry* entries = KindEntries(&count);
  std::vector<std::string> names(count);
  for (std::size_t i = 0; i < count; ++i)
    names[static_cast<std::size_t>(entries[i].kind)] = entries[i].summary;
  return names;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

void CopyDirectory(const std::string& from, const std::string& to) {
  MakeDirectory(to);
  for (const std::string& name : ListDirectory(from))
    WriteFile(to + "/" + name, ReadFile(from + "/" + name));
}

// Whether name is one a campaign writes: "SEED-INDEX".
bool CampaignDirectory(const std::string& name) {
  const std::size_t dash = name.find('-');
  return dash != std::string::npos && dash > 0 && dash + 1 < name.size() &&
         name.find_first_not_of("0123456789-") == std::string::npos;
}

// Where a mismatch belongs on the list of open ones: its class up to the
// colon ("hpt-prot message", "repair --for crashmail-own").
std::string KeyOf(const std::string& name) {
  return name.substr(0, name.find(':'));
}

// Why a key's mismatches are open, for a key newly recorded.
std::string ReasonFor(const std::string& key) {
  const std::size_t blank = key.find(' ');
  const std::string setUp = key.substr(key.rfind(' ') + 1);
  if (key.rfind("repair --for", 0) == 0) {
    return "open on the repair: a file " + setUp +
           " left renamed, repaired --for it and tossed again there, does not store every "
           "message of the original whole exactly once";
  }
  if (key.rfind("repair", 0) == 0) {
    return "open on the repair: the repair of a packet a set-up refused or changed is not "
           "taken intact by " +
           setUp + " (BAD, DUPE, a copy changed, twice or not at all)";
  }
  const std::string field = key.substr(blank + 1);
  const std::string who = key.substr(0, blank);
  if (key == "packet level") {
    return "open on the checker: the packet's level is not an error exactly where a set-up "
           "refuses it or loses, cuts or misfiles a message";
  }
  if (key == "packet finding") {
    return "open on the checker: a packet a set-up hurt or changed gets no finding";
  }
  if (field == "file")
    return "open on the checker: the packet file's fate it predicts for " + who + " is not what " +
           who + " does";
  if (field == "logged")
    return "open on the checker: a word it says " + who + " logs is not in its log";
  if (field == "silence") return "open on the checker: " + who + " logs words it does not predict";
  if (field == "message tossed again") {
    return "open on the checker: where it says " + who +
           " stores a message a copy of which was tossed before is not where it does";
  }
  return "open on the checker: where it says " + who +
         " stores a message, or whether whole, cut or changed, is not what " + who + " does";
}

struct OpenKey {
  int count = 0;
  unsigned long long sum = 0;  // of the key's classes and packets, in order
  std::string reason;
};

// The list of open mismatches: a first line "sample SEED COUNT" (the
// campaign whose figures it holds), then "key<TAB>count<TAB>sum<TAB>reason".
struct OpenList {
  std::uint64_t seed = 0, count = 0;
  std::map<std::string, OpenKey> keys;
};

OpenList ReadOpenList(const std::string& path) {
  OpenList list;
  if (!FileExists(path)) return list;
  const std::string text = ReadFile(path);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("sample ", 0) == 0) {
      std::sscanf(line.c_str(), "sample %llu %llu",
                  reinterpret_cast<unsigned long long*>(&list.seed),
                  reinterpret_cast<unsigned long long*>(&list.count));
      continue;
    }
    const std::vector<std::string> f = Fields(line);
    if (f.size() < 4) continue;
    list.keys[f[0]] =
        OpenKey{std::atoi(f[1].c_str()), std::strtoull(f[2].c_str(), nullptr, 16), f[3]};
  }
  return list;
}

unsigned long long Fnv(unsigned long long sum, const std::string& text) {
  for (const char c : text)
    sum = (sum ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return sum;
}

// Gathers the workers' reports: the figures on stdout, the mismatches into
// options.out (SUMMARY.txt, by class, and a directory per packet kept); the
// status.
int Summarise(const Options& options, const std::string& work, bool workersFailed) {
  const std::vector<std::string> kinds = KindList();
  std::vector<int> reached(kinds.size(), 0);
  int packets = 0, compared = 0, repairs = 0, forRepairs = 0;
  std::map<std::string, int> families;
  std::string unpredicted;  // a line per packet the check gave no prediction for
  struct Class {
    std::string excuse;
    std::vector<std::pair<std::string, std::string>> packets;  // directory, family
  };
  std::map<std::string, Class> classes;
  for (const std::string& name : ListDirectory(work)) {
    if (name.rfind("report.", 0) != 0) continue;
    const std::string text = ReadFile(work + "/" + name);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::vector<std::string> f = Fields(text.substr(start, end - start));
      start = end + 1;
      if (f[0] == "K" && f.size() == 2) {
        const std::size_t kind = std::strtoul(f[1].c_str(), nullptr, 10);
        if (kind < reached.size()) ++reached[kind];
      } else if (f[0] == "P" && f.size() == 5) {
        ++packets;
        compared += std::atoi(f[1].c_str());
        repairs += std::atoi(f[2].c_str());
        forRepairs += std::atoi(f[3].c_str());
        ++families[f[4].substr(0, f[4].find('/'))];
      } else if (f[0] == "U" && f.size() == 6) {
        unpredicted += "  " + std::to_string(options.seed) + "-" + f[1] + " " + f[2] +
                       ": --check --json exited " + f[3] + (f[4].empty() ? "" : ", " + f[4]) +
                       (f[5].empty() ? "" : "; stderr: " + f[5]) + "\n";
      } else if (f[0] == "M" && f.size() == 5) {
        Class& c = classes[f[1].empty() ? f[2] : f[2] + " (excused)"];
        c.excuse = f[1];
        c.packets.emplace_back(f[3], f[4]);
      }
    }
  }
  int open = 0, excused = 0;
  std::vector<std::pair<std::string, const Class*>> order;
  std::map<std::string, OpenKey> seen;
  for (auto& [name, c] : classes) {
    (c.excuse.empty() ? open : excused) += static_cast<int>(c.packets.size());
    order.emplace_back(name, &c);
    if (!c.excuse.empty()) continue;
    std::sort(c.packets.begin(), c.packets.end());
    OpenKey& key = seen[KeyOf(name)];
    if (key.sum == 0) key.sum = 0xcbf29ce484222325ULL;
    for (const auto& [dir, family] : c.packets) {
      ++key.count;
      key.sum = Fnv(key.sum, name + "\t" + dir);
    }
  }
  // Each key's mismatches are the list's: the same figures where this is
  // the list's own sample; any number in another campaign.
  const OpenList list = ReadOpenList(options.open);
  const bool sample = list.seed == options.seed && list.count == options.count;
  std::string differences;
  for (const auto& [key, figures] : seen) {
    const auto listed = list.keys.find(key);
    if (listed == list.keys.end()) {
      differences += "  new: " + key + " (" + std::to_string(figures.count) + ")\n";
    } else if (sample &&
               (listed->second.count != figures.count || listed->second.sum != figures.sum)) {
      differences += "  changed: " + key + " (" + std::to_string(figures.count) + ", listed " +
                     std::to_string(listed->second.count) + ")\n";
    }
  }
  if (sample) {
    for (const auto& [key, figures] : list.keys) {
      if (seen.count(key) == 0) differences += "  closed, still listed: " + key + "\n";
    }
  }
  if (options.record) {
    std::string text =
        "# The mismatches the differential tester's sample still finds, by key: how many, a\n"
        "# sum of their classes and packets, and why each is open (scripts/differential\n"
        "# --record rewrites it; SUMMARY.txt of the sample holds every class).\n";
    text += "sample " + std::to_string(options.seed) + " " + std::to_string(options.count) + "\n";
    for (const auto& [key, figures] : seen) {
      const auto listed = list.keys.find(key);
      char sum[32];
      std::snprintf(sum, sizeof sum, "%016llx", figures.sum);
      text += key + "\t" + std::to_string(figures.count) + "\t" + sum + "\t" +
              (listed != list.keys.end() ? listed->second.reason : ReasonFor(key)) + "\n";
    }
    WriteFile(options.open, text);
    differences.clear();
  }
  // Open classes first, the largest first.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    if (a.second->excuse.empty() != b.second->excuse.empty()) return a.second->excuse.empty();
    if (a.second->packets.size() != b.second->packets.size())
      return a.second->packets.size() > b.second->packets.size();
    return a.first < b.first;
  });
  std::string summary = "Campaign: seed " + std::to_string(options.seed) + ", " +
                        std::to_string(packets) + " packets (" + std::to_string(compared) +
                        " compared with --check --json), " + std::to_string(repairs) +
                        " repairs tossed, " + std::to_string(forRepairs) +
                        " repairs --for a tosser tossed again\n";
  summary += std::to_string(open) + " mismatches open in " + std::to_string(classes.size()) +
             " classes (" + std::to_string(excused) + " excused)\n\n";
  std::set<std::string> kept;
  for (const auto& [name, c] : order) {
    summary += "== " + name + " (" + std::to_string(c->packets.size()) + ")" +
               (c->excuse.empty() ? "" : " excused: " + c->excuse) + "\n";
    int shown = 0;
    for (const auto& [dir, family] : c->packets) {
      if (shown++ >= options.keep) break;
      summary += "  " + dir + " " + family + "\n";
      kept.insert(dir);
    }
  }
  std::string missing;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (reached[i] == 0) missing += "  " + kinds[i] + "\n";
  }
  if (!missing.empty()) summary += "\nKinds of the table no generated packet reached:\n" + missing;
  if (!unpredicted.empty())
    summary += "\nPackets with no prediction to compare with:\n" + unpredicted;
  summary += "\nExceptions (set-up-dependent cases):\n" + ExceptionList();
  summary += "\nOpen, by key (" + options.open + "):\n";
  for (const auto& [key, figures] : list.keys)
    summary += "  " + key + " (" + std::to_string(figures.count) + "): " + figures.reason + "\n";
  if (!options.out.empty()) {
    std::filesystem::create_directories(options.out);
    for (const std::string& name : ListDirectory(options.out)) {
      if (CampaignDirectory(name)) std::filesystem::remove_all(options.out + "/" + name);
    }
    for (const std::string& dir : kept)
      CopyDirectory(work + "/staging/" + dir, options.out + "/" + dir);
    WriteFile(options.out + "/SUMMARY.txt", summary);
  }
  std::printf("%s", summary.substr(0, summary.find("\n\n") + 1).c_str());
  int listed = 0;
  for (const auto& [name, c] : order) {
    if (c->excuse.empty() && listed++ < 30)
      std::printf("  %s (%zu)\n", name.c_str(), c->packets.size());
  }
  if (listed > 30) std::printf("  ... %d classes more in SUMMARY.txt\n", listed - 30);
  std::printf("families:");
  for (const auto& [family, count] : families)
    std::printf(" %s %d", family.c_str(), count);
  std::printf("\n");
  if (!missing.empty()) std::printf("kinds no packet reached:\n%s", missing.c_str());
  if (compared < packets) {
    std::printf("%d packets had no prediction to compare with:\n%s", packets - compared,
                unpredicted.c_str());
  }
  if (!differences.empty()) {
    std::printf("mismatches other than the open ones listed in %s%s:\n%s", options.open.c_str(),
                sample ? " for this sample" : "", differences.c_str());
  }
  return workersFailed || !differences.empty() || !missing.empty() || compared < packets ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, &options)) return 2;
  if (!HaveCrashmail() || HptPath() == nullptr) {
    std::fprintf(stderr, "skelda_differential: it needs crashmail and hpt (SKELDA_HPT)\n");
    return 2;
  }
  const PostedSeeds posted = Post();
  if (options.show) {
    Show(options, posted);
    return 0;
  }
  ScratchDir work;
  const std::string staging = work / "staging";
  MakeDirectory(staging);
  std::vector<pid_t> workers;
  for (int job = 0; job < options.jobs; ++job) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      FILE* report = std::fopen((work / ("report." + std::to_string(job))).c_str(), "w");
      if (report == nullptr) _exit(3);
      for (std::uint64_t index = static_cast<std::uint64_t>(job); index < options.count;
           index += static_cast<std::uint64_t>(options.jobs))
        RunOne(options, posted, index, staging, report);
      std::fclose(report);
      _exit(0);
    }
    workers.push_back(pid);
  }
  bool workersFailed = false;
  for (const pid_t pid : workers) {
    int status = 0;
    waitpid(pid, &status, 0);
    workersFailed = workersFailed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  return Summarise(options, work.path(), workersFailed);
}
