// What the tossers do with a packet, predicted from the table
// (tosser_table.cpp): a finding's consequence in words, each message's
// and the packet's fate in every set-up, and the lists of kinds.
#include "tossers/tosser_outcomes.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using enum PacketFate;
using enum Stored;

// What each set-up does whatever the kind: the words it logs when it
// renames a packet (.bad, .sec, .ntu), and what it adds to a message it
// stores in BAD, with the words it logs then.
struct SetUpHabits {
  const char* renamed[3];
  const char* badChange;         // to an echomail
  const char* badNetmailChange;  // to a netmail, which has no AREA line to keep
  const char* badWords;
  const char* dupeChange;  // for a set-up with a DUPE area
};
const SetUpHabits kHabits[TOSSER_SET_UPS] = {
    {{"to .bad", "to .sec", "to .ntu"},
     "with its AREA line kept and lines of crashmail's own on the packet and the error",
     "with lines of crashmail's own on the packet and the error",
     nullptr,
     nullptr},
    {{"to .bad", "to .sec", "to .ntu"},
     "with its AREA line kept and lines of crashmail's own on the packet and the error",
     "with lines of crashmail's own on the packet and the error",
     nullptr,
     nullptr},
    {{"Renaming pkt/arc to .bad", "Renaming pkt/arc to .sec", "Renaming pkt/arc to .ntu"},
     "with its AREA line kept and lines of hpt's own on the sender and the reason",
     "with lines of hpt's own on the sender and the reason",
     "Badmail reason:",
     "with its AREA line kept and its SEEN-BY lines hpt's own"},
    {{"Renaming pkt/arc to .bad", "Renaming pkt/arc to .sec", "Renaming pkt/arc to .ntu"},
     "with its AREA line kept and lines of hpt's own on the sender and the reason",
     "with lines of hpt's own on the sender and the reason",
     "Badmail reason:",
     "with its AREA line kept and its SEEN-BY lines hpt's own"},
};

// A change a kind makes that another kind of the same message undoes, in
// the set-ups marked: hpt ends a text without an origin line with a
// carriage return, an empty line after a last line that has one, the end
// of a last line that has none.
struct UndoneChange {
  FindingKind kind;
  FindingKind by;
  bool setUps[TOSSER_SET_UPS];
};
constexpr UndoneChange kUndoneChanges[] = {
    {FindingKind::NoOrigin, FindingKind::LastLineWithoutCr, {false, false, true, true}},
};

// Whether kind's change is undone in a set-up by one of the message's kinds.
bool ChangeUndone(FindingKind kind, const std::vector<FindingKind>& kinds, int setUp) {
  for (const UndoneChange& undone : kUndoneChanges) {
    if (undone.kind == kind && undone.setUps[setUp] &&
        std::find(kinds.begin(), kinds.end(), undone.by) != kinds.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace {

// Kinds where nothing can follow the message: the packet ends in it.
bool EndsThePacket(FindingKind kind) {
  switch (kind) {
    case FindingKind::CutInMessageHeader:
    case FindingKind::CutInFields:
    case FindingKind::TextCutByEnd:
    case FindingKind::TextWithoutZero:
    case FindingKind::TextCutInAreaLine:
    case FindingKind::MessageAfterEnd:
      return true;
    default:
      return false;
  }
}

bool Misplaced(Stored where) {
  return where != Home && where != Dupe;
}

// Whether a set-up refuses the packet, or loses, cuts or misfiles one of
// its messages.
bool Harms(const KindEntry& entry, const TosserOutcome& outcome) {
  // A file left as it was waits for someone to look: nothing of it is lost.
  if (outcome.packet == Left) return false;
  const bool follows = !entry.aboutPacket && !EndsThePacket(entry.kind);
  return IsRenamed(outcome.packet) || Misplaced(outcome.before) ||
         Misplaced(outcome.message.where) || outcome.message.cut ||
         (follows && Misplaced(outcome.after));
}

const char* PlaceName(Stored where, bool netmail) {
  switch (where) {
    case Home:
      return netmail ? "NETMAIL" : "the area";
    case Netmail:
      return "NETMAIL";
    case Bad:
      return "BAD";
    case Dupe:
      return "DUPE";
    case Lost:
      break;
  }
  return "";
}

std::string Messages(int count) {
  return count == 1 ? "1 message" : std::to_string(count) + " messages";
}

// "the 2 messages before it", or for the lists "the messages before it".
std::string BeforeIt(int before) {
  return before < 0 ? "the messages before it" : "the " + Messages(before) + " before it";
}

std::string JoinAnd(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += i + 1 == parts.size() ? " and " : ", ";
    joined += parts[i];
  }
  return joined;
}

// Whether a set-up logs words of its own whatever the kind: renaming a
// packet, filing a message in BAD.
bool LogsOfItsOwn(const TosserOutcome& outcome, int setUp) {
  return IsRenamed(outcome.packet) ||
         (outcome.message.where == Bad && kHabits[setUp].badWords != nullptr);
}

// What one set-up does, without the tosser's name: "stores the 1 message
// before it and a cut copy of this one in NETMAIL, and deletes the packet".
std::string Doing(const KindEntry& entry, const TosserOutcome& outcome, const OutcomeFacts& facts,
                  int setUp, bool plural = false) {
  // The verbs, for one tosser or for both.
  const auto verb = [plural](const char* one) {
    std::string word = one;
    if (plural) word.pop_back();
    return word;
  };
  const auto where = [&](Stored place) {
    return place == Home ? std::string() : std::string(" in ") + PlaceName(place, facts.netmail);
  };
  const MessageFate& message = outcome.message;
  const bool messageLevel = !entry.aboutPacket;
  const bool follows = messageLevel && !EndsThePacket(entry.kind);
  // Taken as it came: nothing more to say.
  if (outcome.packet == Tossed && message.where == Home && !message.cut && !message.changed &&
      !(follows && outcome.after == Lost)) {
    return verb("stores") + (messageLevel ? " it as it is" : " its messages");
  }
  std::vector<std::string> stored;
  // The messages before it are worth naming where the tosser stops here.
  const bool stops = outcome.packet != Tossed || message.where == Lost || EndsThePacket(entry.kind);
  if (messageLevel && facts.before != 0 && outcome.before != Lost && stops) {
    stored.push_back(BeforeIt(facts.before) + where(outcome.before));
  }
  if (message.where != Lost) {
    std::string it = !stored.empty() ? "this one" : messageLevel ? "this message" : "its messages";
    if (message.cut) it = (messageLevel ? "a cut copy of " : "cut copies of ") + it;
    it += where(message.where);
    if (message.changed && *entry.change != '\0') it += std::string(" ") + entry.change;
    stored.push_back(it);
  }
  if (follows && outcome.after != Lost && outcome.packet != Tossed) {
    stored.push_back("the messages after it" + where(outcome.after));
  }
  std::vector<std::string> clauses;
  if (!stored.empty()) {
    clauses.push_back(verb("stores") + " " + JoinAnd(stored));
  } else if (outcome.packet != Tossed && outcome.packet != Left) {
    clauses.push_back(verb("stores") + " nothing of it");
  }
  if (message.where == Lost && messageLevel && outcome.packet != Left) {
    clauses.push_back(verb("drops") + " this message");
  }
  if (follows && outcome.after == Lost) {
    clauses.push_back(verb("loses") + " every message after it");
  }
  switch (outcome.packet) {
    case Tossed:
      if (Harms(entry, outcome)) clauses.push_back(verb("deletes") + " the packet");
      break;
    case RenamedBad:
    case RenamedSec:
    case RenamedNtu:
      clauses.push_back(verb("renames") + " the packet " +
                        (outcome.packet == RenamedBad   ? ".bad"
                         : outcome.packet == RenamedSec ? ".sec"
                                                        : ".ntu"));
      break;
    case Left:
      clauses.push_back(verb("leaves") + " the packet in " + (plural ? "their" : "its") +
                        " inbound");
      break;
  }
  // A clause with commas of its own is set off by one.
  std::string doing;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (i > 0) {
      const bool last = i + 1 == clauses.size();
      const bool commas = clauses[i - 1].find(',') != std::string::npos;
      doing += last ? (commas || clauses.size() > 2 ? ", and " : " and ") : ", ";
    }
    doing += clauses[i];
  }
  // Its words where it logs the same ones each time; silence said where it
  // loses or changes something without a word.
  if (outcome.words != nullptr && *outcome.words != '\0') {
    doing += std::string(" (\"") + outcome.words + "\")";
  } else if (outcome.words == nullptr && !LogsOfItsOwn(outcome, setUp) &&
             (Harms(entry, outcome) || message.changed || outcome.packet == Left)) {
    doing += ", without a word";
  }
  // What it does only on a condition the packet cannot show says so.
  if (outcome.condition != nullptr) doing += std::string(", if ") + outcome.condition;
  return doing;
}

bool Same(const TosserOutcome& a, const TosserOutcome& b) {
  return a.packet == b.packet && a.before == b.before && a.message.where == b.message.where &&
         a.message.cut == b.message.cut && a.message.changed == b.message.changed &&
         a.after == b.after &&
         (a.words == b.words ||
          (a.words != nullptr && b.words != nullptr && std::string(a.words) == b.words));
}

// One tosser's part of the sentence, its set-ups told apart where they
// differ.
std::string TosserPart(const KindEntry& entry, const char* name, const char* first,
                       const char* second, int at, const OutcomeFacts& facts) {
  const TosserOutcome& a = entry.outcomes[at];
  const TosserOutcome& b = entry.outcomes[at + 1];
  if (Same(a, b)) return std::string(name) + " " + Doing(entry, a, facts, at);
  return std::string(name) + " " + first + " " + Doing(entry, a, facts, at) + ", but " + second +
         " " + Doing(entry, b, facts, at + 1);
}

}  // namespace

FindingLevel FindingLevelOf(FindingKind kind) {
  const KindEntry& entry = KindOf(kind);
  for (const TosserOutcome& outcome : entry.outcomes) {
    if (Harms(entry, outcome)) return FindingLevel::Error;
  }
  return entry.level;
}

std::string RenderConsequence(FindingKind kind, const OutcomeFacts& facts) {
  const KindEntry& entry = KindOf(kind);
  const TosserOutcome* all = entry.outcomes;
  if (Same(all[0], all[1]) && Same(all[0], all[2]) && Same(all[0], all[3])) {
    return "crashmail and hpt " + Doing(entry, all[0], facts, 0, true);
  }
  const std::string crashmail =
      TosserPart(entry, "crashmail", "without security", "with security", 0, facts);
  const std::string hpt =
      TosserPart(entry, "hpt", "from LocalInbound", "from ProtInbound", 2, facts);
  // A tosser that loses or cuts without a word is named first.
  const auto silentLoss = [&](int at) {
    for (int i = at; i < at + 2; ++i) {
      const TosserOutcome& outcome = entry.outcomes[i];
      if (outcome.words == nullptr &&
          (outcome.message.where == Lost || outcome.message.cut || outcome.packet == Tossed) &&
          Harms(entry, outcome)) {
        return true;
      }
    }
    return false;
  };
  if (silentLoss(2) && !silentLoss(0)) return hpt + "; " + crashmail;
  return crashmail + "; " + hpt;
}

std::string FactWithWhy(FindingKind kind, const std::string& fact) {
  const char* why = KindOf(kind).why;
  return *why == '\0' ? fact : fact + ": " + why;
}

const char* SetUpName(TosserSetUp setUp) {
  switch (setUp) {
    case TosserSetUp::CrashmailOwnDirectory:
      return "crashmail-own";
    case TosserSetUp::CrashmailInbound:
      return "crashmail-inbound";
    case TosserSetUp::HptLocalInbound:
      return "hpt-local";
    case TosserSetUp::HptProtInbound:
      break;
  }
  return "hpt-prot";
}

const char* StoredName(Stored where) {
  switch (where) {
    case Home:
      return "home";
    case Netmail:
      return "netmail";
    case Bad:
      return "bad";
    case Dupe:
      return "dupe";
    case Lost:
      break;
  }
  return "lost";
}

const char* FateName(PacketFate fate) {
  switch (fate) {
    case Tossed:
      return "tossed";
    case RenamedBad:
      return "bad";
    case RenamedSec:
      return "sec";
    case RenamedNtu:
      return "ntu";
    case Left:
      break;
  }
  return "left";
}

namespace {

// Of two places a message's findings send it, the one it ends in: not
// stored over any place, BAD over NETMAIL, either over DUPE and home.
int Rank(Stored where) {
  switch (where) {
    case Home:
      return 0;
    case Dupe:
      return 1;
    case Netmail:
      return 2;
    case Bad:
      return 3;
    case Lost:
      break;
  }
  return 4;
}

void Once(std::vector<const char*>& pieces, const char* piece) {
  for (const char* had : pieces) {
    if (std::string_view(had) == piece) return;
  }
  pieces.push_back(piece);
}

// What a set-up's words add to what it logs: null says nothing.
void Words(const char* words, std::vector<const char*>& logged, bool& other) {
  if (words == nullptr) return;
  if (*words == '\0') {
    other = true;
  } else {
    Once(logged, words);
  }
}

// Both pieces of what an outcome logs.
void Words(const TosserOutcome& outcome, std::vector<const char*>& logged, bool& other) {
  Words(outcome.words, logged, other);
  Words(outcome.moreWords, logged, other);
}

void Place(MessageOutcome& outcome, Stored where) {
  if (Rank(where) > Rank(outcome.stored)) outcome.stored = where;
}

// A packet's fate set where none was yet, with the words a rename logs.
void SetFate(PacketOutcome& packet, PacketFate fate, int setUp) {
  if (packet.fate != Tossed) return;
  packet.fate = fate;
  if (IsRenamed(fate)) {
    const int which = fate == RenamedBad ? 0 : fate == RenamedSec ? 1 : 2;
    Once(packet.logged, kHabits[setUp].renamed[which]);
  }
}

// Whether a message's kind has the set-up drop it as it reads it, and
// read no further.
bool DropsAsRead(FindingKind kind, int setUp) {
  const KindEntry& entry = KindOf(kind);
  const TosserOutcome& outcome = entry.outcomes[setUp];
  return !entry.aboutPacket && outcome.condition == nullptr && outcome.message.where == Lost &&
         outcome.after == Lost;
}

// The change a kind makes in a set-up.
const char* ChangeOf(const KindEntry& entry, const TosserOutcome& outcome) {
  return outcome.change != nullptr ? outcome.change : entry.change;
}

}  // namespace

namespace {

// Whether a kind's outcome harms a message where it applies: a netmail
// filed in NETMAIL is at home.
bool HarmsMessage(const KindEntry& entry, const TosserOutcome& outcome, bool netmail) {
  if (!netmail || outcome.message.where != Netmail) return Harms(entry, outcome);
  TosserOutcome home = outcome;
  home.message.where = Home;
  return Harms(entry, home);
}

void Note(std::vector<FindingKind>* kinds, FindingKind kind) {
  if (kinds != nullptr && std::find(kinds->begin(), kinds->end(), kind) == kinds->end())
    kinds->push_back(kind);
}

}  // namespace

FindingLevel OutcomePredictor::PacketLevel(FindingKind kind) const {
  const bool harmful = std::find(harmfulPacketKinds_.begin(), harmfulPacketKinds_.end(), kind) !=
                       harmfulPacketKinds_.end();
  return harmful ? FindingLevel::Error : KindOf(kind).level;
}

bool OutcomePredictor::Settled(FindingKind kind) const {
  if (PacketLevel(kind) == FindingLevel::Error) return true;
  const KindEntry& entry = KindOf(kind);
  for (const TosserOutcome& outcome : entry.outcomes) {
    if (outcome.echomailOnly && entry.aboutPacket && Harms(entry, outcome)) return false;
  }
  return true;
}

void OutcomePredictor::Apply(const KindEntry& entry, int at) {
  if (stopped_[at]) return;
  const TosserOutcome& outcome = entry.outcomes[at];
  if (outcome.ofSender && elsewhere_[at]) return;
  // Told with the echomail it stops at.
  if (outcome.echomailOnly && entry.aboutPacket) return;
  if (Harms(entry, outcome)) Note(&harmfulPacketKinds_, entry.kind);
  PacketOutcome& packet = packet_[at];
  SetFate(packet, outcome.packet, at);
  Words(outcome, packet.logged, packet.logsOther);
  // A tosser that stores none of the packet's messages reads nothing past
  // its header: what its end holds goes unsaid.
  if (entry.aboutPacket && outcome.message.where == Lost) stopped_[at] = true;
}

PacketOutcome OutcomePredictor::Fate(int setUp) const {
  PacketOutcome packet = packet_[setUp];
  if (renameAtEnd_[setUp] != Tossed) SetFate(packet, renameAtEnd_[setUp], setUp);
  return packet;
}

void OutcomePredictor::Packet(FindingKind kind) {
  const KindEntry& entry = KindOf(kind);
  if (entry.aboutPacket) {
    for (FindingKind had : packetKinds_) {
      if (had == kind) return;
    }
    packetKinds_.push_back(kind);
  }
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    if (!entry.outcomes[at].elsewhere || elsewhere_[at]) {
      Apply(entry, at);
      continue;
    }
    // Read as addressed to another node, the packet meets none of the
    // checks of its sender told before: the header's kinds (all of them
    // come before any message) are told again without those.
    elsewhere_[at] = true;
    packet_[at] = PacketOutcome{};
    stopped_[at] = false;
    for (FindingKind had : packetKinds_)
      Apply(KindOf(had), at);
  }
}

void OutcomePredictor::Message(const std::vector<FindingKind>& kinds, bool netmail,
                               MessageOutcome outcomes[TOSSER_SET_UPS], bool readAsNetmail,
                               std::vector<FindingKind>* harming) {
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    MessageOutcome& message = outcomes[at];
    message = MessageOutcome{};
    if (stopped_[at]) {
      message.stored = Lost;
      message.unreached = true;
      continue;
    }
    // A message the tosser cannot read whole it drops before it looks at
    // what the message is: no echomail's check reaches it.
    const bool unread = std::any_of(kinds.begin(), kinds.end(), [at](FindingKind kind) {
      const TosserOutcome& own = KindOf(kind).outcomes[at];
      return own.condition == nullptr && own.message.where == Lost;
    });
    // A message the tosser drops as it reads it (cut, too long, of a wrong
    // type) and stops there, it never handles: it logs only what dropped it.
    const bool dropped = std::any_of(kinds.begin(), kinds.end(),
                                     [at](FindingKind kind) { return DropsAsRead(kind, at); });
    // The packet's own findings reach every message in it; a packet the
    // tosser does not read past its header, it reads no message of.
    for (FindingKind kind : packetKinds_) {
      const KindEntry& entry = KindOf(kind);
      const TosserOutcome& outcome = entry.outcomes[at];
      if (outcome.ofSender && elsewhere_[at]) continue;
      if (outcome.echomailOnly && (readAsNetmail || unread)) continue;
      if (outcome.echomailOnly) Words(outcome, message.logged, message.logsOther);
      if (outcome.echomailOnly && HarmsMessage(entry, outcome, netmail))
        Note(&harmfulPacketKinds_, kind);
      if (outcome.echomailOnly && outcome.packet != Tossed && outcome.readsOn) {
        // Dropped; the tosser reads on and renames the packet at its end.
        message.stored = Lost;
        if (renameAtEnd_[at] == Tossed) renameAtEnd_[at] = outcome.packet;
        continue;
      }
      if (outcome.echomailOnly && outcome.packet != Tossed) {
        // The tosser stops at this echomail.
        if (!message.stopsHere) message.fate = outcome.packet;
        message.stopsHere = true;
        message.stored = Lost;
        continue;
      }
      if (outcome.message.where == Lost) message.unreached = true;
      Place(message, outcome.message.where);
      message.cut = message.cut || outcome.message.cut;
      if (outcome.message.changed && *ChangeOf(entry, outcome) != '\0') {
        Once(message.changes, ChangeOf(entry, outcome));
      }
    }
    if (message.unreached) {
      message = MessageOutcome{};
      message.stored = Lost;
      message.unreached = true;
      continue;
    }
    for (FindingKind kind : kinds) {
      const KindEntry& entry = KindOf(kind);
      const TosserOutcome& outcome = entry.outcomes[at];
      if (outcome.condition != nullptr) {
        if (outcome.echomailOnly && readAsNetmail) continue;
        message.condition = outcome.condition;
        message.ifStored = outcome.message.where;
        continue;
      }
      if (HarmsMessage(entry, outcome, netmail)) Note(harming, kind);
      Place(message, outcome.message.where);
      message.cut = message.cut || outcome.message.cut;
      if (outcome.message.changed && *ChangeOf(entry, outcome) != '\0' &&
          !ChangeUndone(kind, kinds, at)) {
        Once(message.changes, ChangeOf(entry, outcome));
      }
      if (!dropped || DropsAsRead(kind, at)) Words(outcome, message.logged, message.logsOther);
      if (!entry.aboutPacket && (outcome.packet != Tossed || outcome.after == Lost)) {
        if (!message.stopsHere) message.fate = outcome.packet;
        message.stopsHere = true;
      }
    }
    if (netmail && message.stored == Netmail) message.stored = Home;
    // A message filed elsewhere is not looked at as a copy.
    if (message.stored != Home) message.condition = nullptr;
    // A cut copy is told as cut: what the tosser does to its remains is
    // no part of the message as it was sent.
    if (message.stored == Lost || message.cut) message.changes.clear();
    // What a tosser adds to every message it files in BAD.
    if (message.stored == Bad) {
      message.changes.insert(message.changes.begin(),
                             netmail ? kHabits[at].badNetmailChange : kHabits[at].badChange);
      if (kHabits[at].badWords != nullptr) Once(message.logged, kHabits[at].badWords);
    }
    if (message.stored == Dupe && kHabits[at].dupeChange != nullptr) {
      message.changes.insert(message.changes.begin(), kHabits[at].dupeChange);
    }
    // A copy filed in BAD or DUPE on the condition is changed as any other
    // there.
    if (message.condition != nullptr && message.ifStored == Bad) {
      message.ifChange = netmail ? kHabits[at].badNetmailChange : kHabits[at].badChange;
    }
    if (message.condition != nullptr && message.ifStored == Dupe) {
      message.ifChange = kHabits[at].dupeChange;
    }
    if (message.stopsHere) {
      stopped_[at] = true;
      SetFate(packet_[at], message.fate, at);
    }
  }
}

namespace {

std::string Verb(const char* verb, bool plural) {
  std::string word = verb;
  if (plural) word.pop_back();
  return word;
}

std::string Quoted(const std::vector<const char*>& logged) {
  std::string said;
  for (const char* piece : logged) {
    said += said.empty() ? " (\"" : "\", \"";
    said += piece;
  }
  return said.empty() ? said : said + "\")";
}

const char* Suffix(PacketFate fate) {
  return fate == RenamedBad ? ".bad" : fate == RenamedSec ? ".sec" : ".ntu";
}

// What one set-up does with the packet file after a message that stops it.
std::string PacketClause(PacketFate fate, bool plural) {
  switch (fate) {
    case Tossed:
      return Verb("deletes", plural) + " the packet";
    case RenamedBad:
    case RenamedSec:
    case RenamedNtu:
      return Verb("renames", plural) + " the packet " + Suffix(fate);
    case Left:
      break;
  }
  return Verb("leaves", plural) + " the packet as it is";
}

// One set-up's doing with one message, without the tosser's name.
std::string Doing(const MessageOutcome& message, bool netmail, bool plural) {
  if (message.unreached) {
    return Verb("never reads", plural) + " it";
  }
  std::string doing;
  if (message.stored == Lost) {
    doing = Verb("drops", plural) + " it";
  } else {
    doing = Verb("stores", plural) + " it";
    if (message.cut) doing += " cut";
    if (message.stored != Home) doing += std::string(" in ") + PlaceName(message.stored, netmail);
    if (message.stored == Home && !message.cut && message.changes.empty()) doing += " as it is";
    for (std::size_t i = 0; i < message.changes.size(); ++i) {
      doing += i == 0 ? " " : " and ";
      doing += message.changes[i];
    }
  }
  if (message.stopsHere) {
    doing += ", " + PacketClause(message.fate, plural) + " and " + Verb("loses", plural) +
             " any message after it";
  }
  const bool hurt = message.stored != Home || message.cut || !message.changes.empty() ||
                    (message.stopsHere && !IsRenamed(message.fate));
  if (!message.logged.empty()) {
    doing += Quoted(message.logged);
  } else if (hurt && !message.logsOther) {
    doing += ", without a word";
  }
  if (message.condition != nullptr) {
    doing += std::string("; if ") + message.condition + ", " + Verb("stores", plural) + " it in " +
             PlaceName(message.ifStored, netmail);
    if (message.ifChange != nullptr) doing += std::string(" ") + message.ifChange;
  }
  return doing;
}

std::string SetUpsPart(const std::string& name, const char* first, const char* second,
                       const std::string& a, const std::string& b) {
  if (a == b) return name + " " + a;
  return name + " " + first + " " + a + ", but " + second + " " + b;
}

}  // namespace

std::string RenderMessageOutcome(const MessageOutcome outcomes[TOSSER_SET_UPS], bool netmail) {
  std::string doings[TOSSER_SET_UPS];
  for (int at = 0; at < TOSSER_SET_UPS; ++at)
    doings[at] = Doing(outcomes[at], netmail, false);
  if (doings[0] == doings[1] && doings[0] == doings[2] && doings[0] == doings[3]) {
    return "crashmail and hpt " + Doing(outcomes[0], netmail, true);
  }
  return SetUpsPart("crashmail", "without security", "with security", doings[0], doings[1]) + "; " +
         SetUpsPart("hpt", "from LocalInbound", "from ProtInbound", doings[2], doings[3]);
}

std::string RenderPacketOutcome(const OutcomePredictor& predictor) {
  std::string doings[TOSSER_SET_UPS];
  bool any = false;
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    const PacketOutcome& packet = predictor.Fate(at);
    if (packet.fate != Tossed || !packet.logged.empty()) any = true;
    doings[at] =
        packet.fate == Tossed ? std::string("tosses the packet") : PacketClause(packet.fate, false);
    doings[at] += Quoted(packet.logged);
  }
  if (!any) return "";
  return SetUpsPart("crashmail", "without security", "with security", doings[0], doings[1]) + "; " +
         SetUpsPart("hpt", "from LocalInbound", "from ProtInbound", doings[2], doings[3]);
}

std::string DescribeKind(FindingKind kind) {
  return std::string(KindOf(kind).summary) + ": " + RenderConsequence(kind, OutcomeFacts{});
}

std::string DescribeKinds(FindingLevel level) {
  std::string list;
  std::size_t count = 0;
  const KindEntry* entries = KindEntries(&count);
  for (const KindEntry& entry : std::span(entries, count)) {
    if (FindingLevelOf(entry.kind) == level) list += DescribeKind(entry.kind) + "\n";
  }
  return list;
}