#include "tests/tossers/compare.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "tests/tossers/families.h"
#include "tossers/tosser_outcomes.h"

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

// What the text starting at start holds about a zero byte of its own:
// its last bytes before the zero, then what follows up to the end of the
// first line after it that holds more than a carriage return (short
// pieces such as "$" or "H: 250/1" turn up again in lines a tosser writes
// itself). "" when it ends at that zero: the bytes after it the packet's
// end, nothing up to limit, or a word of a small number (a message header
// of another type, a packet header appended), which no text holds.
std::string AfterZero(const std::string& bytes, std::size_t start, std::size_t limit,
                      const std::string& text) {
  const std::size_t after = start + text.size() + 1;
  if (start >= limit || after >= limit || bytes[after] == '\0') return "";
  if (after + 1 < limit && bytes[after + 1] == '\0') return "";
  // A zero inside or before the closing SEEN-BY and PATH lines cuts only
  // lines the tossers write anew.
  const auto routing = [](const std::string& line) {
    return line.starts_with("SEEN-BY:") || line.starts_with("\x01PATH:");
  };
  const std::size_t lastLine = text.rfind('\r');
  const std::size_t next = after + (bytes[after] == '\r' ? 1 : 0);
  if (routing(text.substr(lastLine == std::string::npos ? 0 : lastLine + 1)) ||
      routing(bytes.substr(next, std::min<std::size_t>(8, limit - next))))
    return "";
  std::string piece = bytes.substr(after, std::min<std::size_t>(12, limit - after));
  piece = piece.substr(0, piece.find('\0'));
  // Carriage returns right after the zero show nothing: the tosser ends a
  // last line without one with its own.
  const std::size_t cr = piece.find('\r', std::min(piece.find_first_not_of('\r'), piece.size()));
  if (cr != std::string::npos) piece.resize(cr + 1);
  return text.substr(text.size() - std::min<std::size_t>(8, text.size())) + piece;
}

// Whether the text starting at start runs to the packet's end without its
// zero, stopping inside a line, or never starts, the end cutting the fields
// before it: the packet cuts it.
bool CutByEnd(const std::string& bytes, std::size_t start, const std::string& text) {
  return start + text.size() == bytes.size() && (text.empty() || text.back() != '\r');
}

// Where a set-up files an echomail tossed a second time, which the first
// toss made a copy tossed before: the table's copy within a packet, or
// without a MSGID its copy without one.
Stored CopyTossedBefore(int setUp, bool msgid) {
  const FindingKind copy = msgid ? FindingKind::DuplicateInPacket : FindingKind::NoMsgid;
  return KindOf(copy).outcomes[setUp].message.where;
}

// The date of the message whose header stands at offset: its 20 bytes at
// 14, up to a zero.
std::string DateAt(const std::string& bytes, std::size_t offset) {
  const std::string date = offset + 14 < bytes.size() ? bytes.substr(offset + 14, 20) : "";
  return date.substr(0, date.find('\0'));
}

// A predicted message, with the bytes it stands on.
struct Planned {
  const JsonValue* message;
  int mark;
  std::string sent;       // its text
  bool endMarked;         // its text ends with its end mark
  bool cutByEnd;          // the packet ends inside its text
  std::string afterZero;  // a piece of its text after a zero byte inside it
  std::string date;       // its date field, up to its zero
};

std::vector<Planned> Plan(const JsonValue& packet, const std::string& bytes) {
  std::vector<Planned> planned;
  const std::vector<JsonValue>& messages = packet["messages"].items;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::size_t offset = static_cast<std::size_t>(messages[i]["offset"].number);
    std::size_t limit = i + 1 < messages.size()
                            ? static_cast<std::size_t>(messages[i + 1]["offset"].number)
                            : bytes.size();
    // Bytes after a packet's end are no part of its last text, though they
    // may hold a message's marks that no tosser reads.
    for (const JsonValue& finding : packet["findings"].items) {
      const auto at = static_cast<std::size_t>(finding["offset"].number);
      if (finding["kind"].text == "bytes-after-end" && at > offset) limit = std::min(limit, at);
    }
    limit = std::min(std::max(limit, offset), bytes.size());
    const std::string range = offset < bytes.size() ? bytes.substr(offset, limit - offset) : "";
    const std::size_t start = TextStart(bytes, offset, limit);
    const std::string text = TextAt(bytes, start, limit);
    // Told by its text's mark first, as the stored copies are.
    const int mark = FindStartMark(text) >= 0 ? FindStartMark(text) : FindStartMark(range);
    planned.push_back(Planned{&messages[i], mark, text,
                              mark >= 0 && range.find(EndMark(mark)) != std::string::npos,
                              limit == bytes.size() && CutByEnd(bytes, start, text),
                              AfterZero(bytes, start, limit, text), DateAt(bytes, offset)});
  }
  return planned;
}

// A tosser that reads a message's fields shifted, or its text only up to
// a zero before the mark, stores a copy with no mark in its subject or
// text. When one copy bears none and exactly one marked message has no
// copy of its own (or exactly one of those is predicted stored in the
// set-up id), that copy is the message's: told as cut or changed by its
// text, like any other.
std::vector<StoredCopy> Attributed(const std::vector<Planned>& planned,
                                   const std::vector<StoredCopy>& copies, const char* id) {
  std::vector<StoredCopy> told = copies;
  const auto unmarked = [](const StoredCopy& copy) { return copy.mark < 0; };
  if (std::count_if(told.begin(), told.end(), unmarked) != 1) return told;
  std::set<int> missing, stored;
  for (const Planned& plan : planned) {
    if (plan.mark < 0) return told;  // an unmarked message claims it itself
    const bool kept = std::any_of(copies.begin(), copies.end(),
                                  [&](const StoredCopy& copy) { return copy.mark == plan.mark; });
    if (kept) continue;
    missing.insert(plan.mark);
    if ((*plan.message)["outcomes"][id]["stored"].text != "lost") stored.insert(plan.mark);
  }
  const std::set<int>& one = missing.size() == 1 ? missing : stored;
  if (one.size() == 1) std::find_if(told.begin(), told.end(), unmarked)->mark = *one.begin();
  return told;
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
  // A tosser that stores a text up to a zero inside it stores it cut: what
  // follows the zero is not found after the line the zero cuts (a piece
  // as short as "$" may stand earlier in the text, or in the line itself).
  if (!plan->afterZero.empty()) {
    const std::string tail = plan->sent.substr(plan->sent.find_last_of("\r\n") + 1);
    // SEEN-BY and PATH lines are the tossers' to write again: a zero in
    // them cuts nothing of the message.
    const bool routing = tail.rfind("SEEN-BY", 0) == 0 || tail.rfind("\x01PATH", 0) == 0;
    const std::size_t at = tail.empty() || routing ? std::string::npos : copy.text.find(tail);
    const std::size_t from = at == std::string::npos ? 0 : at + tail.size();
    if (copy.text.find(plan->afterZero, from) == std::string::npos) return "cut";
  }
  // A date stored other than it was sent is a change too.
  return StoredAsSent(plan->sent, copy.text) && copy.date == plan->date ? "whole" : "changed";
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

unsigned WordAt(const std::string& bytes, std::size_t at) {
  if (at + 1 >= bytes.size()) return 0;
  return static_cast<unsigned char>(bytes[at]) |
         static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

struct NodeSeen {
  unsigned zone = 0, net = 0, node = 0, point = 0;
};

// The sender as the tossers read the header: a Type 2+ header (its
// capability word's bit 0 and its byte-swapped copy at 40) has its point at
// 50, a point's fake net 0xFFFF standing for the net at 38 (FSC-0048); a
// Type 2.2 header (sub-version 2 at 16) has its point at 4; a plain Type 2
// header has none. The zone is the one at 34 where 46 has none.
bool TwoPlus(const std::string& bytes) {
  const unsigned word = WordAt(bytes, 44), copy = WordAt(bytes, 40);
  return (word & 1) != 0 && word == (((copy >> 8) | (copy << 8)) & 0xFFFF);
}

NodeSeen SenderRead(const std::string& bytes) {
  NodeSeen from;
  const bool twoPlus = TwoPlus(bytes);
  from.node = WordAt(bytes, 0);
  from.net = WordAt(bytes, 20);
  from.zone = WordAt(bytes, 34);
  if (twoPlus) {
    from.point = WordAt(bytes, 50);
    if (from.net == 0xFFFF && from.point != 0) from.net = WordAt(bytes, 38);
    if (WordAt(bytes, 46) != 0 && from.zone == 0) from.zone = WordAt(bytes, 46);
  } else if (WordAt(bytes, 16) == 2) {
    from.point = WordAt(bytes, 4);
  }
  return from;
}

// The set-ups' links: the point 2:250/100.7 and the boss 2:250/1.
bool FromLink(const NodeSeen& from) {
  if (from.zone != 0 && from.zone != 2) return false;
  return from.net == 250 &&
         ((from.node == 100 && from.point == 7) || (from.node == 1 && from.point == 0));
}

// A point's packet read as from its node 2:250/100 is a finding's matter,
// not the set-up's.
bool FromTheNode(const NodeSeen& from) {
  return (from.zone == 0 || from.zone == 2) && from.net == 250 && from.node == 100 &&
         from.point == 0;
}

// Whether the packet is addressed to a node other than 2:250/100, by the
// zone at 36 (0: none), the net at 22 and the node at 2, or to a point of
// it by a Type 2+ header's point at 52, with no finding that hpt reads the
// header's destination other than it stands: hpt from ProtInbound takes it
// for a packet to pass on, which the set-up's own address decides.
bool ToAnotherNode(const JsonValue& packet, const std::string& bytes) {
  for (const JsonValue& finding : packet["findings"].items) {
    for (const char* kind : {"destination-zones-disagree", "destination-fake-net",
                             "type-two-two-domain-read-as-destination-point"}) {
      if (finding["kind"].text == kind) return false;
    }
  }
  return ::ToAnotherNode(bytes);
}

// Whether the netmail whose header stands at offset is addressed to a
// point of the node (its INTL line's destination, or its header's, and
// its TOPT line's point): these set-ups route no netmail to their points.
bool ToPointOfNode(const std::string& bytes, std::size_t offset) {
  if (offset + 34 > bytes.size()) return false;
  const std::string text = TextAt(bytes, TextStart(bytes, offset, bytes.size()), bytes.size());
  unsigned net = WordAt(bytes, offset + 8), node = WordAt(bytes, offset + 4), point = 0;
  const std::size_t intl = text.find("\x01INTL ");
  unsigned zone = 0, intlNet = 0, intlNode = 0;
  if (intl != std::string::npos &&
      std::sscanf(text.c_str() + intl + 6, "%u:%u/%u", &zone, &intlNet, &intlNode) == 3) {
    net = intlNet;
    node = intlNode;
  }
  const std::size_t topt = text.find("\x01TOPT ");
  if (topt != std::string::npos && std::sscanf(text.c_str() + topt + 6, "%u", &point) != 1)
    point = 0;
  return net == 250 && node == 100 && point != 0;
}

// Whether crashmail routes the netmail whose header stands at offset to a
// node other than 2:250/100: by its last INTL line, whose words it takes
// from the sixth byte on whatever stands at the fifth (nothing, 0/0, for
// a line that short), or else by its header's net and node. It reads the
// date up to its first zero. The zone is left out: the zone crashmail
// reads is the findings' matter, the routes the set-up has are not.
bool CrashmailRoutesAway(const std::string& bytes, std::size_t offset) {
  if (offset + 14 > bytes.size()) return false;
  std::size_t at = std::min(offset + 34, bytes.size());
  const std::size_t dateZero = bytes.find('\0', offset + 14);
  if (dateZero != std::string::npos && dateZero < at) at = dateZero + 1;
  for (int field = 0; field < 3 && at < bytes.size(); ++field) {
    const std::size_t zero = bytes.find('\0', at);
    at = zero == std::string::npos ? bytes.size() : zero + 1;
  }
  const std::string text = TextAt(bytes, at, bytes.size());
  unsigned net = WordAt(bytes, offset + 8), node = WordAt(bytes, offset + 4);
  std::size_t line = 0;
  for (std::size_t next = 0; next <= text.size(); next = line + 1) {
    line = text.find('\r', next);
    if (line == std::string::npos) line = text.size();
    const std::string head = text.substr(next, line - next);
    if (head.rfind("\x01INTL", 0) != 0) continue;
    std::string words = head.size() > 6 ? head.substr(6) : "";
    words = words.substr(0, words.find(' '));
    const std::size_t colon = words.find(':');
    if (colon != std::string::npos) words = words.substr(colon + 1);
    if (std::sscanf(words.c_str(), "%u/%u", &net, &node) != 2) net = node = 0;
  }
  return net != 250 || node != 100;
}

const JsonValue* MessageOf(const Mismatch& m, const JsonValue& packet) {
  const JsonValue& messages = packet["messages"];
  if (m.message <= 0 || static_cast<std::size_t>(m.message) > messages.items.size()) return nullptr;
  return &messages.items[static_cast<std::size_t>(m.message - 1)];
}

// A mismatch over the packet as a whole that a message's case can cause: a
// level of no error where a set-up hurt it, no finding where one did.
bool HurtAsAWhole(const Mismatch& m) {
  return (m.field == "level" && m.predicted == "no error") ||
         (m.field == "finding" && m.observed == "hurt");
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
  std::function<bool(const Mismatch&, const JsonValue& packet, const std::string& bytes)> applies;
  std::function<bool(const RepairCopy&)> appliesToRepair;
};

// A repair --for a tosser that kept a whole message 0 times, its line of
// the message saying words.
std::function<bool(const Mismatch&, const JsonValue&, const std::string&)> RepairSays(
    const char* words) {
  return [words](const Mismatch& m, const JsonValue&, const std::string&) {
    return m.field == "repair --for" && m.observed == "kept 0 times" &&
           Contains(m.predicted, words);
  };
}

const std::vector<Exception>& Exceptions() {
  static const std::vector<Exception> exceptions = {
      {"another-area",
       "an echomail of an area the set-up does not carry goes to BAD: which areas a node carries "
       "is its own",
       [](const Mismatch& m, const JsonValue& packet, const std::string&) {
         const JsonValue& messages = packet["messages"];
         // What each tosser logs of it: crashmail its tag, hpt its reason.
         const bool saysArea =
             m.field == "silence" && (Contains(m.observed, "\"Unknown area ") ||
                                      Contains(m.observed, "\"Badmail reason: No reason (AREA:"));
         if (HurtAsAWhole(m) || saysArea) {
           return std::any_of(messages.items.begin(), messages.items.end(), AnotherArea);
         }
         // In the first toss and in the second alike.
         // A --for repair's message kept twice is the repair's own fault,
         // whatever its area.
         const bool again = m.field == "repair --for" && m.observed == "kept 0 times";
         if (m.field != "message" && m.field != "message tossed again" && !again) return false;
         const JsonValue* message = MessageOf(m, packet);
         // A repair --for the tosser leaves it to the tosser, which filed
         // it in BAD as an area it does not carry.
         return message != nullptr && AnotherArea(*message) &&
                (again || Contains(m.observed, "bad"));
       },
       [](const RepairCopy& copy) { return copy.place == "bad" && OfAnotherArea(copy.sent); }},
      {"no-route",
       "a netmail to a node other than the set-up's own goes to BAD in crashmail, which has no "
       "route to it (\"No routing for destination node\"): which nodes a node routes netmail to "
       "is its own",
       [](const Mismatch& m, const JsonValue& packet, const std::string& bytes) {
         const auto away = [&](const JsonValue& message) {
           return message["netmail"].boolean &&
                  CrashmailRoutesAway(bytes, static_cast<std::size_t>(message["offset"].number));
         };
         const JsonValue& messages = packet["messages"];
         if (m.setUp == "packet") {
           return HurtAsAWhole(m) && !Contains(m.observed, "hpt") &&
                  std::any_of(messages.items.begin(), messages.items.end(), away);
         }
         if (m.setUp.rfind("crashmail", 0) != 0) return false;
         if (m.field == "silence" && Contains(m.observed, "\"No routing configured for"))
           return std::any_of(messages.items.begin(), messages.items.end(), away);
         if (m.field != "message") return false;
         const JsonValue* message = MessageOf(m, packet);
         return message != nullptr && away(*message) && Contains(m.observed, "bad");
       },
       [](const RepairCopy& copy) {
         const std::string to = BadLine(copy.stored, "DEST:");
         return copy.crashmail && copy.place == "bad" && !to.empty() && to != "2:250/100.0" &&
                BadLine(copy.stored, "ERROR:") == "No routing for destination node";
       }},
      {"sender-no-link",
       "a packet from a sender that is no link of the set-up: crashmail with security and hpt "
       "file its echomails in BAD, hpt from ProtInbound renames it .sec; which nodes a set-up "
       "links with is its own",
       [](const Mismatch& m, const JsonValue& packet, const std::string& bytes) {
         const NodeSeen from = SenderRead(bytes);
         if (FromLink(from) || FromTheNode(from)) return false;
         if (HurtAsAWhole(m)) return true;
         if (m.field == "silence") {
           return Contains(m.observed, " doesn't receive ") ||
                  Contains(m.observed, "\"Badmail reason: Sender not active for") ||
                  Contains(m.observed, " No Link for ");
         }
         if (m.field == "file") return m.setUp == "hpt-prot" && m.observed == "sec";
         if (m.field != "message") return false;
         const JsonValue* message = MessageOf(m, packet);
         if (message == nullptr || (*message)["netmail"].boolean) return false;
         return m.setUp == "hpt-prot" ? m.observed == "none" : Contains(m.observed, "bad");
       },
       nullptr},
      {"addressed-elsewhere",
       "a packet addressed to a node other than the set-up's: hpt from ProtInbound stores its "
       "netmails up to the first echomail and renames it .ntu, or deletes it; which address a "
       "node has is its own",
       [](const Mismatch& m, const JsonValue& packet, const std::string& bytes) {
         const bool prot = m.setUp == "hpt-prot" || Contains(m.observed, "hurt in hpt-prot") ||
                           (m.field == "finding" && m.observed == "hurt");
         return prot && ToAnotherNode(packet, bytes);
       },
       nullptr},
      {"netmail-to-a-point",
       "a netmail to a point of the node goes where the set-up routes its points' mail: these "
       "route none, and crashmail files it in BAD (\"No routing configured\")",
       [](const Mismatch& m, const JsonValue& packet, const std::string& bytes) {
         const JsonValue& messages = packet["messages"];
         const auto toPoint = [&](const JsonValue& message) {
           return message["netmail"].boolean &&
                  ToPointOfNode(bytes, static_cast<std::size_t>(message["offset"].number));
         };
         if (m.setUp.rfind("crashmail", 0) != 0 && m.setUp != "packet") return false;
         if (HurtAsAWhole(m) ||
             (m.field == "silence" && Contains(m.observed, "\"No routing configured for"))) {
           return std::any_of(messages.items.begin(), messages.items.end(), toPoint);
         }
         if (m.field != "message") return false;
         const JsonValue* message = MessageOf(m, packet);
         return message != nullptr && toPoint(*message) && Contains(m.observed, "bad");
       },
       nullptr},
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

void Excuse(Mismatch* m, const JsonValue& packet, const std::string& bytes) {
  for (const Exception& exception : Exceptions()) {
    if (exception.applies(*m, packet, bytes)) {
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
  // The repair's line says its case; the bytes are not needed.
  Excuse(&m, packet != nullptr ? *packet : none, std::string());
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
  return packet.size() >= 58 && !FromLink(SenderRead(packet));
}

bool ToAnotherNode(const std::string& packet) {
  if (packet.size() < 58) return false;
  // Its node at 2, net at 22, zone at 36 (0: none), and a Type 2+
  // header's point at 52.
  const unsigned node = WordAt(packet, 2), net = WordAt(packet, 22), zone = WordAt(packet, 36);
  const unsigned point = TwoPlus(packet) ? WordAt(packet, 52) : 0;
  return node != 100 || net != 250 || point != 0 || (zone != 0 && zone != 2);
}

namespace {

// hpt's log lines each begin with a level and the time ("A 00:25:46 ");
// one that does not carries on the line before, broken by a line feed in
// what hpt quotes there (a subject, a kludge).
std::vector<std::string> LogLines(const std::string& log, bool crashmail) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitAt(log, '\n')) {
    const bool stamped = line.size() > 4 && line[1] == ' ' &&
                         std::isdigit(static_cast<unsigned char>(line[2])) &&
                         std::isdigit(static_cast<unsigned char>(line[3])) && line[4] == ':';
    if (!crashmail && !lines.empty() && !stamped && !line.empty() && line[0] != '-') {
      lines.back() += "\n" + line;
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace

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
void Judged(const JsonValue& packet, const std::string& bytes, const std::vector<Planned>& planned,
            const SetUpSeen seen[4], std::vector<Mismatch>* mismatches) {
  bool harmed = false, changed = false;
  std::string where;
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    const SetUpSeen& done = seen[at];
    if (done.file == "left") continue;  // waiting for its sysop: nothing lost
    bool harm = done.file != "tossed";
    std::map<int, int> copies;
    for (const StoredCopy& copy :
         Attributed(planned, done.copies, SetUpName(static_cast<TosserSetUp>(at)))) {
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
    Excuse(&m, packet, bytes);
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
      Excuse(&m, packet, bytes);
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
      for (const std::string& line : LogLines(done.log, at < 2)) {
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
    const std::vector<StoredCopy> copies = Attributed(planned, done.copies, id);
    for (const StoredCopy& copy : copies) {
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
        std::string where = again ? outcome["if_stored"].text : outcome["stored"].text;
        std::string text = again ? outcome["if_text"].text : outcome["text"].text;
        if (conditionalOnly && !onCondition && !netmail && where == "home" && text == "whole") {
          where = StoredName(CopyTossedBefore(at, !(*plan->message)["msgid"].IsNull()));
          // Both tossers add lines of their own to what they file in BAD or DUPE.
          if (where != "home") text = "changed";
        }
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
  if (!conditionalOnly) Judged(packet, bytes, planned, seen, &mismatches);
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
    for (const std::string& line : LogLines(seen[at].log, at < 2)) {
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
