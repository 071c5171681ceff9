#include "repair/tosser_reading.h"

namespace {

const TosserOutcome& OutcomeIn(FindingKind kind, TosserSetUp setUp) {
  return KindOf(kind).outcomes[static_cast<int>(setUp)];
}

const TosserSetUp* SetUpsOf(RepairTosser tosser) {
  return SET_UPS_OF[tosser == RepairTosser::Crashmail ? 0 : 1];
}

// Where the message's own findings, and the packet's, put it in a set-up.
MessageFate OwnFate(const TosserReading& reading, const ReadMessage& message, TosserSetUp setUp) {
  MessageFate fate;
  // True once a kind loses it.
  const auto judge = [&](FindingKind kind) {
    const TosserOutcome& outcome = OutcomeIn(kind, setUp);
    // Stored as it is unless what the packet cannot show holds.
    if (outcome.condition != nullptr) return false;
    // Kinds add up: a copy one files in BAD stays there when another
    // cuts it (crashmail's BAD holds the cut copy).
    const MessageFate& found = outcome.message;
    if (found.where != Stored::Home) fate.where = found.where;
    fate.cut = fate.cut || found.cut;
    fate.changed = fate.changed || found.changed;
    return found.where == Stored::Lost;
  };
  for (const FindingKind kind : reading.packetKinds) {
    // What the packet's header does to an echomail only; one that renames
    // the packet is where the tosser stopped, or did not happen.
    const TosserOutcome& outcome = OutcomeIn(kind, setUp);
    if ((outcome.echomailOnly && !message.echomail) || IsRenamed(outcome.packet)) continue;
    if (judge(kind)) return fate;
  }
  if (message.findings != nullptr) {
    for (const PacketFinding& finding : *message.findings) {
      if (judge(finding.kind)) return fate;
    }
  }
  return fate;
}

// Whether a kind of the packet has this set-up rename it .sec as it reads
// on (hpt's "No Link for", processing only netmail): the file it left
// was read through, every netmail of it stored.
bool SecReadThrough(const TosserReading& reading, TosserSetUp setUp) {
  for (const FindingKind kind : reading.packetKinds) {
    const TosserOutcome& outcome = OutcomeIn(kind, setUp);
    if (outcome.packet == PacketFate::RenamedSec && outcome.readsOn) return true;
  }
  return false;
}

// The set-up that read through the file it left unread-looking, if one
// did.
std::optional<TosserSetUp> SetUpReadThrough(const TosserReading& reading) {
  for (int i = 0; i < 2; ++i) {
    const TosserSetUp setUp = SetUpsOf(reading.tosser)[i];
    if (SecReadThrough(reading, setUp)) return setUp;
  }
  return std::nullopt;
}

}  // namespace

TosserSetUp SetUpLeft(const TosserReading& reading) {
  const TosserSetUp* setUps = SetUpsOf(reading.tosser);
  if (reading.stop && OutcomeIn(*reading.stop, setUps[0]).packet != reading.leftAs) {
    return setUps[1];
  }
  return setUps[0];
}

// A file the tosser left as it was (or renamed before reading a message)
// holds none it stored, nor does a packet appended to the one it read
// (both stop at the first end).
MessageFate StoredIn(const TosserReading& reading, const ReadMessage& message, TosserSetUp setUp) {
  const MessageFate lost{Stored::Lost, false, false};
  if (reading.appendedFrom != 0 && message.offset > reading.appendedFrom) return lost;
  if (reading.unread) {
    if (!SecReadThrough(reading, setUp) || message.echomail) return lost;
    return OwnFate(reading, message, setUp);
  }
  if (reading.renamedAtEchomail && (message.echomailMet || message.echomail)) return lost;
  if (!reading.stop) return OwnFate(reading, message, setUp);
  const TosserOutcome& outcome = OutcomeIn(*reading.stop, setUp);
  const bool aboutPacket = KindOf(*reading.stop).aboutPacket;
  if (!aboutPacket && message.number < reading.stopMessage) {
    return outcome.before == Stored::Lost ? lost : OwnFate(reading, message, setUp);
  }
  // A packet the tosser renames at its first echomail: the netmails
  // before it were stored (hpt-prot writes them, then renames .ntu).
  if (aboutPacket && outcome.echomailOnly && outcome.packet != PacketFate::Tossed) {
    if (!message.echomailMet && !message.echomail) return OwnFate(reading, message, setUp);
    return lost;
  }
  if (aboutPacket) return outcome.message;
  if (message.number == reading.stopMessage) {
    // Where the packet sends it stays so, cut where the kind stopped it.
    MessageFate fate = outcome.message;
    const MessageFate own = OwnFate(reading, message, setUp);
    if (fate.where == Stored::Home && own.where != Stored::Lost) fate.where = own.where;
    return fate;
  }
  return MessageFate{outcome.after, false, false};
}

MessageFate StoredByTosser(const TosserReading& reading, const ReadMessage& message) {
  if (reading.stop) return StoredIn(reading, message, SetUpLeft(reading));
  if (reading.unread) {
    const std::optional<TosserSetUp> through = SetUpReadThrough(reading);
    if (!through) return MessageFate{Stored::Lost, false, false};
    return StoredIn(reading, message, *through);
  }
  const TosserSetUp* setUps = SetUpsOf(reading.tosser);
  const MessageFate first = StoredIn(reading, message, setUps[0]);
  return first.where == Stored::Lost ? first : StoredIn(reading, message, setUps[1]);
}

TosserSetUp SetUpAsked(const TosserReading& reading) {
  return reading.stop ? SetUpLeft(reading) : SetUpsOf(reading.tosser)[0];
}

std::optional<TosserSetUp> OtherSetUpAlike(const TosserReading& reading) {
  // Only one set-up leaves a .sec.
  if (reading.unread) return std::nullopt;
  const TosserSetUp* setUps = SetUpsOf(reading.tosser);
  const TosserSetUp left = SetUpAsked(reading);
  const TosserSetUp other = setUps[0] == left ? setUps[1] : setUps[0];
  if (reading.stop && OutcomeIn(*reading.stop, other).packet != reading.leftAs) {
    return std::nullopt;
  }
  return other;
}

// crashmail with security files a point's echomail of a Type 2.2 packet
// in BAD, without it at home, and renames the file alike where a later
// message stops it.
std::optional<TosserSetUp> SetUpDisagreeing(const TosserReading& reading,
                                            const ReadMessage& message) {
  const std::optional<TosserSetUp> other = OtherSetUpAlike(reading);
  if (!other) return std::nullopt;
  const bool here = CountsAsStored(StoredIn(reading, message, SetUpAsked(reading)));
  if (here == CountsAsStored(StoredIn(reading, message, *other))) return std::nullopt;
  return other;
}

bool CountsAsStored(const MessageFate& fate) {
  return fate.where == Stored::Dupe || (fate.where == Stored::Home && !fate.cut);
}

bool RenamedAs(RepairTosser tosser, FindingKind kind, PacketFate fate) {
  for (int i = 0; i < 2; ++i) {
    if (OutcomeIn(kind, SetUpsOf(tosser)[i]).packet == fate) return true;
  }
  return false;
}

const char* WhereStored(const MessageFate& fate) {
  switch (fate.where) {
    case Stored::Home:
      return fate.cut ? "cut where it belongs" : "where it belongs";
    case Stored::Netmail:
      return "in NETMAIL";
    case Stored::Bad:
      return "in BAD";
    case Stored::Dupe:
      return "in DUPE";
    case Stored::Lost:
      break;
  }
  return "nowhere";
}
