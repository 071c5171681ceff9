#include "tests/tossers/compare.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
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
std::size_t TextStart(const std::string& bytes, std::size_t offset, std::size_t limit) {
  std::size_t at = offset + 34;
  for (int field = 0; field < 3 && at < limit; ++field) {
    const std::size_t zero = bytes.find('\0', at);
    at = zero == std::string::npos || zero >= limit ? limit : zero + 1;
  }
  return std::min(at, limit);
}

std::string TextAt(const std::string& bytes, std::size_t start, std::size_t limit) {
  if (start >= limit) return "";
  const std::size_t zero = bytes.find('\0', start);
  return bytes.substr(start, (zero == std::string::npos || zero > limit ? limit : zero) - start);
}

// What the text starting at start holds after a zero byte of its own (a
// piece of it, up to its line's end), or "" when it ends at that zero: the
// bytes after it the packet's end, nothing up to limit, or a word of a
// small number (a message header of another type, a packet header
// appended), which no text holds.
std::string AfterZero(const std::string& bytes, std::size_t start, std::size_t limit,
                      const std::string& text) {
  const std::size_t after = start + text.size() + 1;
  if (start >= limit || after >= limit || bytes[after] == '\0') return "";
  if (after + 1 < limit && bytes[after + 1] == '\0') return "";
  std::string piece = bytes.substr(after, std::min<std::size_t>(12, limit - after));
  return piece.substr(0, piece.find_first_of(std::string("\r\0", 2)));
}

// Whether the text starting at start runs to the packet's end without its
// zero, stopping inside a line, or never starts, the end cutting the fields
// before it: the packet cuts it.
bool CutByEnd(const std::string& bytes, std::size_t start, const std::string& text) {
  return start + text.size() == bytes.size() && (text.empty() || text.back() != '\r');
}

// A predicted message, with the bytes it stands on.
struct Planned {
  const JsonValue* message;
  int mark;
  std::string sent;       // its text
  bool endMarked;         // its text ends with its end mark
  bool cutByEnd;          // the packet ends inside its text
  std::string afterZero;  // a piece of its text after a zero byte inside it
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
    const std::size_t start = TextStart(bytes, offset, limit);
    const std::string text = TextAt(bytes, start, limit);
    // Told by its text's mark first, as the stored copies are.
    const int mark = FindStartMark(text) >= 0 ? FindStartMark(text) : FindStartMark(range);
    planned.push_back(Planned{&messages[i], mark, text,
                              mark >= 0 && range.find(EndMark(mark)) != std::string::npos,
                              limit == bytes.size() && CutByEnd(bytes, start, text),
                              AfterZero(bytes, start, limit, text)});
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
  // All the packet held of a text its end cut is a cut copy.
  if (plan->cutByEnd) return "cut";
  // A tosser that stores a text up to a zero inside it stores it cut.
  if (!plan->afterZero.empty() && copy.text.find(plan->afterZero) == std::string::npos)
    return "cut";
  return StoredAsSent(plan->sent, copy.text) ? "whole" : "changed";
}

// The same for a copy of one of several messages of one mark (a message
// and its copy, which may differ): whole as any of them, else cut as any.
std::string TextWordOfAny(const std::vector<const Planned*>& plans, const StoredCopy& copy) {
  if (plans.empty()) return TextWord(nullptr, copy);
  std::string word = "changed";
  for (const Planned* plan : plans) {
    const std::string each = TextWord(plan, copy);
    if (each == "whole") return each;
    if (each == "cut") word = each;
  }
  return word;
}

// A log line's words without the time stamp; for a class of mismatches
// (short), digits made '#' and the first 40 characters.
std::string LogWords(const std::string& line, bool brief = true) {
  std::size_t from = 0;
  if (line.size() > 21 && line[1] == ' ' && line[4] == '-' && line[8] == '-') {
    from = 21;  // crashmail: "= 04-Jan-27 00:25:46 "
  } else if (line.size() > 12 && line[1] == ' ' && line[4] == ':' && line[7] == ':') {
    from = 12;  // hpt: "A 00:25:46  "
  }
  std::string words;
  const std::string rest = line.substr(from);
  for (std::size_t at = 0; at < rest.size(); ++at) {
    const char c = rest[at];
    const auto byte = static_cast<unsigned char>(c);
    if (brief && words.size() >= 40) break;
    if (words.empty() && c == ' ') continue;
    if (!brief) {
      words += c;
    } else if (c == '/' && (words.empty() || words.back() == ' ' || words.back() == '\'')) {
      // A path of the scratch directories: the same for every run.
      words += "PATH";
      while (at + 1 < rest.size() && rest[at + 1] != ' ' && rest[at + 1] != '\'')
        ++at;
    } else if (byte < 0x20 || byte >= 0x7F) {
      words += '?';
    } else {
      words += (c >= '0' && c <= '9') ? '#' : c;
    }
  }
  return words;
}

// An area tag as the tossers read it: without the blanks, tabs and line
// ends around it, in capitals.
std::string TagRead(std::string tag) {
  const char* const around = " \t\x8d\r\n";
  tag.erase(0, tag.find_first_not_of(around) == std::string::npos ? tag.size()
                                                                  : tag.find_first_not_of(around));
  tag.erase(tag.find_last_not_of(around) + 1);
  for (char& c : tag)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tag;
}

bool OtherArea(const std::string& tag) {
  return !tag.empty() && tag != "SKELDA.TEST";
}

// Whether the message is an echomail of an area other than the one the
// set-ups carry: its tag, blanks and tabs around it taken off, another.
bool AnotherArea(const JsonValue& message) {
  if (message["netmail"].boolean || message["area"].IsNull()) return false;
  return OtherArea(TagRead(message["area"].text));
}

// Whether an echomail text a repair wrote is of another area.
bool OfAnotherArea(const std::string& text) {
  return text.rfind("AREA:", 0) == 0 && OtherArea(TagRead(text.substr(5, text.find('\r') - 5)));
}

// The address a line of crashmail's BAD copy names ("DEST:2:250/100.3"),
// "" when it has no such line.
std::string BadLine(const std::string& stored, const std::string& key) {
  for (const std::string& line : SplitAt(stored, '\r')) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return "";
}

// A set-up-dependent case: what --check cannot know of the set-up, held
// against the check's mismatches and against the copies of a repair.
struct Exception {
  const char* name;
  const char* reason;
  std::function<bool(const Mismatch&, const JsonValue& packet)> applies;
  std::function<bool(const RepairCopy&)> appliesToRepair;
};

// A repair --for a tosser that kept a whole message 0 times, its line of
// the message saying words.
std::function<bool(const Mismatch&, const JsonValue&)> RepairSays(const char* words) {
  return [words](const Mismatch& m, const JsonValue&) {
    return m.field == "repair --for" && m.observed == "kept 0 times" &&
           Contains(m.predicted, words);
  };
}

const std::vector<Exception>& Exceptions() {
  static const std::vector<Exception> exceptions = {
      {"another-area",
       "an echomail of an area the set-up does not carry goes to BAD: which areas a node carries "
       "is its own",
       [](const Mismatch& m, const JsonValue& packet) {
         const JsonValue& messages = packet["messages"];
         // What each tosser logs of it: crashmail its tag, hpt its reason.
         const bool saysArea =
             m.field == "silence" && (Contains(m.observed, "\"Unknown area ") ||
                                      Contains(m.observed, "\"Badmail reason: No reason (AREA:"));
         if ((m.field == "level" && m.predicted == "no error") ||
             (m.field == "finding" && m.observed == "hurt") || saysArea) {
           return std::any_of(messages.items.begin(), messages.items.end(), AnotherArea);
         }
         const bool again = m.field == "repair --for";
         if ((m.field != "message" && !again) || m.message <= 0) return false;
         if (static_cast<std::size_t>(m.message) > messages.items.size()) return false;
         // A repair --for the tosser leaves it to the tosser, which filed
         // it in BAD as an area it does not carry.
         return AnotherArea(messages.items[static_cast<std::size_t>(m.message - 1)]) &&
                (again || Contains(m.observed, "bad"));
       },
       [](const RepairCopy& copy) { return copy.place == "bad" && OfAnotherArea(copy.sent); }},
      {"no-route",
       "a netmail to a node other than the set-up's own goes to BAD in crashmail, which has no "
       "route to it (\"No routing for destination node\"): which nodes a node routes netmail to "
       "is its own",
       [](const Mismatch&, const JsonValue&) { return false; },
       [](const RepairCopy& copy) {
         const std::string to = BadLine(copy.stored, "DEST:");
         return copy.crashmail && copy.place == "bad" && !to.empty() && to != "2:250/100.0" &&
                BadLine(copy.stored, "ERROR:") == "No routing for destination node";
       }},
      {"stored-cut",
       "an echomail a tosser stored cut with its MSGID cannot be stored whole after it: the "
       "dupe history the tosser keeps files the whole copy as a duplicate (hpt in DUPE, "
       "crashmail in BAD), and the repair says so",
       RepairSays("stored it cut, and files a whole copy of the same MSGID"), nullptr},
      {"which-set-up",
       "a message one of a tosser's set-ups stored and the other did not, without a MSGID: the "
       "file does not tell which set-up left it, and written it would be stored twice in the "
       "one, so the repair leaves it out and says where each put it",
       RepairSays("and the file does not tell which of them left it"), nullptr},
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

std::string RepairExcuse(const std::string& setUp, int kept, const std::string& said,
                         const JsonValue* packet, int message) {
  Mismatch m;
  m.setUp = setUp;
  m.field = "repair --for";
  m.predicted = said;
  m.observed = "kept " + std::to_string(kept) + " times";
  m.message = message;
  static const JsonValue none;
  Excuse(&m, packet != nullptr ? *packet : none);
  return m.excuse;
}

std::string Mismatch::Class() const {
  return setUp + " " + field + ": predicted " + predicted + ", observed " + observed + " [" +
         kinds + "]";
}

std::string RepairExcuse(const RepairCopy& copy) {
  for (const Exception& exception : Exceptions()) {
    if (exception.appliesToRepair && exception.appliesToRepair(copy)) return exception.name;
  }
  return "";
}

bool FromNoLink(const std::string& packet) {
  if (packet.size() < 58) return false;
  const auto word = [&](std::size_t at) {
    return static_cast<unsigned char>(packet[at]) |
           static_cast<unsigned>(static_cast<unsigned char>(packet[at + 1])) << 8;
  };
  // Its node at 0, net at 20, point at 50; its zone at 34 (a repair's
  // Type 2+ header holds the same at 46), where 0 stands for the link's.
  const unsigned node = word(0), net = word(20), point = word(50), zone = word(34);
  const bool point7 = net == 250 && node == 100 && point == 7;
  const bool boss = net == 250 && node == 1 && point == 0;
  return (!point7 && !boss) || (zone != 0 && zone != 2);
}

bool ToAnotherNode(const std::string& packet) {
  if (packet.size() < 58) return false;
  const auto word = [&](std::size_t at) {
    return static_cast<unsigned char>(packet[at]) |
           static_cast<unsigned>(static_cast<unsigned char>(packet[at + 1])) << 8;
  };
  // Its node at 2, net at 22, zone at 36, point at 52.
  const unsigned node = word(2), net = word(22), zone = word(36), point = word(52);
  return node != 100 || net != 250 || point != 0 || (zone != 0 && zone != 2);
}

bool RoutineLogLine(bool crashmail, const std::string& line) {
  // How each begins, after the time stamp.
  static const char* const kCrashmail[] = {
      "Creating new dupe file",
      "CrashMail II",
      "CrashMail end",
      "Packets will be tossed without",
      "Tossing files in",
      "Tossing ",
      "Area ",
      "Total ->",
      "Imported ->",
      "Bad ->",
      "Scanning for",
      "Sending ",
      "Updating configuration file",
      // The file's fate, which the comparison holds on its own.
      "Renaming ",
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
      "Leave non-packed mail",
      "Wrote Netmail",
      "Netmail from",
      "pktFile ",
      "packFile ",
      "Process incoming file",
      "Renaming pkt/arc to",
  };
  std::string rest = line;
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r'))
    rest.pop_back();
  if (rest.find_first_not_of(' ') == std::string::npos) return true;
  for (const char* anywhere : {"Is in HandleMessage()", "kb/sec", "kb total", "mails/sec"}) {
    if (Contains(rest, anywhere)) return true;
  }
  // hpt's debug levels U, Z and O are its own.
  if (!crashmail && rest.size() > 2 && (rest[0] == 'U' || rest[0] == 'Z' || rest[0] == 'O') &&
      rest[1] == ' ')
    return true;
  std::string words = LogWords(rest, false);
  // "pkt: PATH [2:250/100.7]": which packet, from whom.
  if (!crashmail && words.rfind("pkt: ", 0) == 0 && words.back() == ']') return true;
  for (const char* routine :
       crashmail ? std::vector<const char*>(std::begin(kCrashmail), std::end(kCrashmail))
                 : std::vector<const char*>(std::begin(kHpt), std::end(kHpt))) {
    if (words.rfind(routine, 0) == 0) return true;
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

// The packet's level held against what the set-ups did: an error exactly
// where one refused the packet, or lost, cut or misfiled a message; a
// finding wherever one changed a message.
void Judged(const JsonValue& packet, const std::vector<Planned>& planned, const SetUpSeen seen[4],
            std::vector<Mismatch>* mismatches) {
  bool harmed = false, changed = false;
  std::string where;
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    const SetUpSeen& done = seen[at];
    if (done.file == "left") continue;  // waiting for its sysop: nothing lost
    bool harm = done.file != "tossed";
    std::map<int, int> copies;
    for (const StoredCopy& copy : done.copies) {
      ++copies[copy.mark];
      const Planned* plan = nullptr;
      for (const Planned& p : planned) {
        if (p.mark == copy.mark && plan == nullptr) plan = &p;
      }
      const bool netmail = plan != nullptr && (*plan->message)["netmail"].boolean;
      const std::string stored = StoredWord(copy.place, netmail);
      const std::string text = TextWord(plan, copy);
      harm = harm || (stored != "home" && stored != "dupe") || text == "cut";
      changed = changed || text == "changed";
    }
    for (const Planned& plan : planned) {
      if (plan.mark >= 0 && copies[plan.mark] == 0) harm = true;  // lost
    }
    if (harm && where.empty()) where = SetUpName(static_cast<TosserSetUp>(at));
    harmed = harmed || harm;
  }
  const bool error = packet["errors"].Int() > 0;
  const bool findings = !packet["findings"].items.empty();
  const std::string kinds = KindsOf(packet, -1);
  const auto add = [&](const char* field, const char* predicted, const std::string& observed) {
    Mismatch m{"packet", field, predicted, observed, kinds, 0, ""};
    Excuse(&m, packet);
    mismatches->push_back(m);
  };
  if (harmed && !error) add("level", "no error", "hurt in " + where);
  if (!harmed && error) add("level", "an error", "no set-up hurt it");
  if ((harmed || changed) && !findings) add("finding", "none", harmed ? "hurt" : "changed");
}

std::vector<Mismatch> Held(const JsonValue& packet, const std::string& bytes,
                           const SetUpSeen seen[4], bool conditionalOnly) {
  std::vector<Mismatch> mismatches;
  const std::vector<Planned> planned = Plan(packet, bytes);
  const std::string allKinds = KindsOf(packet, -1);
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    const char* id = SetUpName(static_cast<TosserSetUp>(at));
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
      // Words that differ from packet to packet: some line must say them.
      bool otherWords = fate["logs_other_words"].boolean;
      for (const Planned& plan : planned)
        otherWords = otherWords || (*plan.message)["outcomes"][id]["logs_other_words"].boolean;
      bool untold = false;
      for (const std::string& line : SplitAt(done.log, '\n')) {
        if (RoutineLogLine(at < 2, line)) continue;
        const bool told = std::any_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
          return !piece.empty() && Contains(line, piece.c_str());
        });
        if (told) continue;
        untold = true;
        if (!otherWords) add("silence", "no word", "\"" + LogWords(line) + "\"", allKinds, 0);
      }
      if (otherWords && !untold) add("logged", "other words", "none", allKinds, 0);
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
        const bool onCondition = !outcome["if"].IsNull();
        conditional = conditional || onCondition;
        netmail = (*plan->message)["netmail"].boolean;
        if (number == 0) number = (*plan->message)["number"].Int();
        kinds = KindsOf(packet, (*plan->message)["number"].Int());
        // Where it goes in a first toss, or (a copy of it tossed before)
        // where the condition sends it.
        const bool again = conditionalOnly && onCondition;
        const std::string& where = again ? outcome["if_stored"].text : outcome["stored"].text;
        const std::string& text = again ? outcome["if_text"].text : outcome["text"].text;
        if (where != "lost") predicted.push_back(where + "/" + text);
      }
      // The second toss proves only what was said on its condition.
      if (conditionalOnly && !conditional) continue;
      for (const StoredCopy* copy : stored[mark])
        observed.push_back(StoredWord(copy->place, netmail) + "/" + TextWordOfAny(plans, *copy));
      std::sort(predicted.begin(), predicted.end());
      std::sort(observed.begin(), observed.end());
      if (predicted == observed) continue;
      if (plans.empty()) kinds = allKinds;
      add(conditionalOnly ? "message tossed again" : "message",
          predicted.empty() ? "none" : Joined(predicted, "+"),
          observed.empty() ? "none" : Joined(observed, "+"), kinds, number);
    }
  }
  if (!conditionalOnly) Judged(packet, planned, seen, &mismatches);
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
    json += std::string(at > 0 ? ",\n  " : "\n  ") +
            JsonQuoted(SetUpName(static_cast<TosserSetUp>(at))) +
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
    json += std::string(at > 0 ? ",\n  " : "\n  ") +
            JsonQuoted(SetUpName(static_cast<TosserSetUp>(at))) + ": [";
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
