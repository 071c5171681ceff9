#include "tests/tossers/compare.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "tests/tossers/families.h"

namespace {

bool Contains(const std::string& text, const char* piece) {
  return text.find(piece) != std::string::npos;
}

std::string Joined(const std::vector<std::string>& parts, const char* between) {
  std::string joined;
  for (const std::string& part : parts)
    joined += (joined.empty() ? "" : between) + part;
  return joined;
}

// The text of the message whose header stands at offset: after the 14
// bytes of its header, the 20 of its date and three zero-ended fields, up
// to its zero or limit.
std::string TextAt(const std::string& bytes, std::size_t offset, std::size_t limit) {
  std::size_t at = offset + 34;
  for (int field = 0; field < 3 && at < limit; ++field) {
    const std::size_t zero = bytes.find('\0', at);
    at = zero == std::string::npos || zero >= limit ? limit : zero + 1;
  }
  if (at >= limit) return "";
  const std::size_t zero = bytes.find('\0', at);
  return bytes.substr(at, (zero == std::string::npos || zero > limit ? limit : zero) - at);
}

// A predicted message, with the bytes it stands on.
struct Planned {
  const JsonValue* message;
  int mark;
  std::string sent;  // its text
  bool endMarked;    // its text ends with its end mark
};

std::vector<Planned> Plan(const JsonValue& packet, const std::string& bytes) {
  std::vector<Planned> planned;
  const std::vector<JsonValue>& messages = packet["messages"].items;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::size_t offset = static_cast<std::size_t>(messages[i]["offset"].number);
    std::size_t limit = i + 1 < messages.size()
                            ? static_cast<std::size_t>(messages[i + 1]["offset"].number)
                            : bytes.size();
    limit = std::min(std::max(limit, offset), bytes.size());
    const std::string range = offset < bytes.size() ? bytes.substr(offset, limit - offset) : "";
    const int mark = FindStartMark(range);
    planned.push_back(Planned{&messages[i], mark, TextAt(bytes, offset, limit),
                              mark >= 0 && range.find(EndMark(mark)) != std::string::npos});
  }
  return planned;
}

// The kinds of the findings about message number (and about the packet).
std::string KindsOf(const JsonValue& packet, int number) {
  std::set<std::string> kinds;
  for (const JsonValue& finding : packet["findings"].items) {
    const int about = finding["message"].Int();
    if (number < 0 || about == number || about == 0) kinds.insert(finding["kind"].text);
  }
  return Joined(std::vector<std::string>(kinds.begin(), kinds.end()), ",");
}

// Where a copy is, in the contract's words, for a message that is (or is
// not) a netmail.
std::string StoredWord(const std::string& place, bool netmail) {
  if (place == "area") return "home";
  if (place == "netmail") return netmail ? "home" : "netmail";
  return place;  // "bad", "dupe"
}

std::string TextWord(const Planned* plan, const StoredCopy& copy) {
  if (plan != nullptr && plan->endMarked && !StoredWhole(plan->mark, copy.text)) return "cut";
  if (plan == nullptr) return "whole";
  return StoredAsSent(plan->sent, copy.text) ? "whole" : "changed";
}

// A log line's words, for a class of mismatches: without the time stamp,
// digits made '#', the first 40 characters.
std::string LogWords(const std::string& line) {
  std::size_t from = 0;
  if (line.size() > 21 && line[1] == ' ' && line[4] == '-' && line[8] == '-') {
    from = 21;  // crashmail: "= 04-Jan-27 00:25:46 "
  } else if (line.size() > 12 && line[1] == ' ' && line[4] == ':' && line[7] == ':') {
    from = 12;  // hpt: "A 00:25:46  "
  }
  std::string words;
  for (const char c : line.substr(from)) {
    if (words.size() >= 40) break;
    if (words.empty() && c == ' ') continue;
    words += (c >= '0' && c <= '9') ? '#' : c;
  }
  return words;
}

// A set-up-dependent case: what --check cannot know of the set-up.
struct Exception {
  const char* name;
  const char* reason;
  std::function<bool(const Mismatch&, const JsonValue& packet)> applies;
};

const std::vector<Exception>& Exceptions() {
  static const std::vector<Exception> exceptions = {
      {"another-area",
       "an echomail of an area the set-up does not carry goes to BAD: which areas a node carries "
       "is its own",
       [](const Mismatch& m, const JsonValue& packet) {
         if (m.field != "message" || m.message <= 0) return false;
         const JsonValue& messages = packet["messages"];
         if (static_cast<std::size_t>(m.message) > messages.items.size()) return false;
         const JsonValue& message = messages.items[static_cast<std::size_t>(m.message - 1)];
         return !message["netmail"].boolean && message["area"].text != "SKELDA.TEST" &&
                Contains(m.observed, "bad");
       }},
  };
  return exceptions;
}

void Excuse(Mismatch* m, const JsonValue& packet) {
  for (const Exception& exception : Exceptions()) {
    if (exception.applies(*m, packet)) {
      m->excuse = exception.name;
      return;
    }
  }
}

}  // namespace

std::string Mismatch::Class() const {
  return setUp + " " + field + ": predicted " + predicted + ", observed " + observed + " [" +
         kinds + "]";
}

bool RoutineLogLine(bool crashmail, const std::string& line) {
  static const char* const kCrashmail[] = {
      "Creating new dupe file",
      "CrashMail II",
      "CrashMail end",
      "tossed without security",
      "Tossing files in",
      "Tossing ",
      "Is in HandleMessage()",
      "Area ",
      "Total ->",
      "Imported ->",
      "Bad ->",
      "Scanning for",
      "unpacked to",
      "Updating configuration file",
  };
  static const char* const kHpt[] = {
      "----------",
      "Start",
      "Statistics:",
      "arc:",
      "pkt's:",
      "msgs:",
      "Input:",
      "kb/sec",
      "kb total",
      "Areas summary:",
      "End",
      "echo area ",
      "netmail area ",
      "bad area ",
      "dupe area ",
      "Reading dupes of",
      "pkt: ",
      "Leave non-packed mail",
      "Wrote Netmail",
      "Netmail from",
      "pktFile ",
      "packFile ",
      "Process incoming file",
  };
  std::string rest = line;
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r'))
    rest.pop_back();
  if (rest.find_first_not_of(' ') == std::string::npos) return true;
  if (!crashmail) {
    // "L hh:mm:ss  words": the debug levels U, Z and O are the tosser's own.
    if (rest.size() > 2 && (rest[0] == 'U' || rest[0] == 'Z' || rest[0] == 'O') && rest[1] == ' ')
      return true;
    for (const char* routine : kHpt) {
      if (Contains(rest, routine)) return true;
    }
    return false;
  }
  for (const char* routine : kCrashmail) {
    if (Contains(rest, routine)) return true;
  }
  return false;
}

std::string ExceptionList() {
  std::string list;
  for (const Exception& exception : Exceptions())
    list += std::string(exception.name) + ": " + exception.reason + "\n";
  return list;
}

namespace {

std::vector<Mismatch> Held(const JsonValue& packet, const std::string& bytes,
                           const SetUpSeen seen[4], bool conditionalOnly) {
  std::vector<Mismatch> mismatches;
  const std::vector<Planned> planned = Plan(packet, bytes);
  const std::string allKinds = KindsOf(packet, -1);
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    const char* id = kSetUpIds[at];
    const SetUpSeen& done = seen[at];
    const JsonValue& fate = packet["fate"][id];
    const auto add = [&](const char* field, const std::string& predicted,
                         const std::string& observed, const std::string& kinds, int message) {
      Mismatch m{id, field, predicted, observed, kinds, message, ""};
      Excuse(&m, packet);
      for (const Mismatch& earlier : mismatches) {
        if (earlier.Class() == m.Class() && earlier.message == m.message) return;
      }
      mismatches.push_back(m);
    };
    if (!conditionalOnly) {
      if (fate["file"].text != done.file) add("file", fate["file"].text, done.file, allKinds, 0);
      // Every piece predicted is in the log; every line of the log but the
      // routine ones holds a piece predicted.
      std::vector<std::string> pieces;
      for (const JsonValue& piece : fate["logged"].items)
        pieces.push_back(piece.text);
      for (const Planned& plan : planned) {
        for (const JsonValue& piece : (*plan.message)["outcomes"][id]["logged"].items)
          pieces.push_back(piece.text);
      }
      for (const std::string& piece : pieces) {
        if (!piece.empty() && !Contains(done.log, piece.c_str())) {
          add("logged", "\"" + piece + "\"", "not in the log", allKinds, 0);
        }
      }
      for (const std::string& line : SplitAt(done.log, '\n')) {
        if (RoutineLogLine(at < 2, line)) continue;
        const bool told = std::any_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
          return !piece.empty() && Contains(line, piece.c_str());
        });
        if (!told) {
          add("silence", "no word", "\"" + LogWords(line) + "\"", allKinds, 0);
        }
      }
    }
    // The messages, mark by mark: the predicted copies against the stored.
    std::map<int, std::vector<const Planned*>> byMark;
    for (const Planned& plan : planned)
      byMark[plan.mark].push_back(&plan);
    std::map<int, std::vector<const StoredCopy*>> stored;
    for (const StoredCopy& copy : done.copies) {
      stored[copy.mark].push_back(&copy);
      byMark[copy.mark];
    }
    for (const auto& [mark, plans] : byMark) {
      bool conditional = false;
      std::vector<std::string> predicted, observed;
      bool netmail = false;
      int number = 0;
      std::string kinds;
      for (const Planned* plan : plans) {
        const JsonValue& outcome = (*plan->message)["outcomes"][id];
        conditional = conditional || !outcome["if"].IsNull();
        netmail = (*plan->message)["netmail"].boolean;
        if (number == 0) number = (*plan->message)["number"].Int();
        kinds = KindsOf(packet, (*plan->message)["number"].Int());
        if (outcome["stored"].text != "lost")
          predicted.push_back(outcome["stored"].text + "/" + outcome["text"].text);
      }
      // A claim on a condition a first toss does not meet is proved by a
      // second one.
      if (conditional != conditionalOnly) continue;
      const Planned* plan = plans.empty() ? nullptr : plans.front();
      for (const StoredCopy* copy : stored[mark])
        observed.push_back(StoredWord(copy->place, netmail) + "/" + TextWord(plan, *copy));
      std::sort(predicted.begin(), predicted.end());
      std::sort(observed.begin(), observed.end());
      if (predicted == observed) continue;
      if (plans.empty()) kinds = allKinds;
      add("message", predicted.empty() ? "none" : Joined(predicted, "+"),
          observed.empty() ? "none" : Joined(observed, "+"), kinds, number);
    }
  }
  return mismatches;
}

}  // namespace

std::vector<Mismatch> Compare(const JsonValue& packet, const std::string& bytes,
                              const SetUpSeen seen[4]) {
  return Held(packet, bytes, seen, false);
}

std::vector<Mismatch> CompareConditional(const JsonValue& packet, const std::string& bytes,
                                         const SetUpSeen seen[4]) {
  return Held(packet, bytes, seen, true);
}

std::string ObservedJson(const JsonValue& packet, const std::string& bytes,
                         const SetUpSeen seen[4]) {
  const std::vector<Planned> planned = Plan(packet, bytes);
  std::string json = "{\"path\": " + JsonQuoted(packet["path"].text) + ",\n \"fate\": {";
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    json += std::string(at > 0 ? ",\n  " : "\n  ") + JsonQuoted(kSetUpIds[at]) +
            ": {\"file\": " + JsonQuoted(seen[at].file) + ", \"log\": [";
    bool first = true;
    for (const std::string& line : SplitAt(seen[at].log, '\n')) {
      if (RoutineLogLine(at < 2, line)) continue;
      json += (first ? "" : ", ") + JsonQuoted(line);
      first = false;
    }
    json += "]}";
  }
  json += "},\n \"stored\": {";
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    json += std::string(at > 0 ? ",\n  " : "\n  ") + JsonQuoted(kSetUpIds[at]) + ": [";
    bool first = true;
    for (const StoredCopy& copy : seen[at].copies) {
      const Planned* plan = nullptr;
      for (const Planned& p : planned) {
        if (p.mark == copy.mark && plan == nullptr) plan = &p;
      }
      const bool netmail = plan != nullptr && (*plan->message)["netmail"].boolean;
      json +=
          std::string(first ? "" : ",\n    ") + "{\"mark\": " + std::to_string(copy.mark) +
          ", \"number\": " + (plan ? std::to_string((*plan->message)["number"].Int()) : "null") +
          ", \"stored\": " + JsonQuoted(StoredWord(copy.place, netmail)) +
          ", \"text\": " + JsonQuoted(TextWord(plan, copy)) +
          ", \"subject\": " + JsonQuoted(copy.subject) + ", \"body\": " + JsonQuoted(copy.text) +
          "}";
      first = false;
    }
    json += "]";
  }
  return json + "}}\n";
}
