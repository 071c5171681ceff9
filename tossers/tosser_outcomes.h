// What the tossers Linux nodes run do with each kind of finding, as data:
// crashmail 1.7 tossing a directory of its own (TOSSDIR ... NOSECURITY) and
// its inbound (TOSS, with security); hpt 1.9 tossing its LocalInbound and
// its ProtInbound. Every entry was seen in the tossers' logs and message
// bases, and the tests toss a packet of every kind with all four and compare
// what they did with this table (tests/driver/check_outcomes_test.cpp). The
// checker decides the kind and its facts; the sentence a finding says of
// the tossers is made from here, and so are the lists in skelda-view(1).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class FindingLevel { Note, Warning, Error };

// hpt deletes a packet of this many bytes or fewer without tossing it: a
// whole empty packet, its 58-byte header and its end.
inline constexpr std::size_t SMALLEST_TOSSED_PACKET = 60;

// crashmail reads the control lines SEEN-BY and PATH, and the AREA line,
// into a buffer that holds one fewer bytes than this: a line of this many
// bytes or more before its end is cut, its rest (its end at least, an
// empty line) a line of text.
inline constexpr std::size_t CRASHMAIL_LINE_LIMIT = 198;

// A byte at an area tag's end that hpt takes for no part of the tag, and
// so files the message in BAD: a control byte, 0x8D or 0xA0 (DEL too, which
// crashmail takes so as well).
inline constexpr bool HptCutsFromTagEnd(unsigned char byte) {
  return byte < 0x20 || byte == 0x8D || byte == 0xA0 || byte == 0x7F;
}

enum class FindingKind {
  // The packet as a whole.
  ShortPacket,
  WrongPacketType,
  CapabilityCopyZeroFromPoint,
  CapabilityCopyZeroFromNode,
  CapabilityMismatch,
  CapabilityMismatchFromNode,
  TypeTwoTwoPointLostToCrashmail,
  TypeTwoTwoCapabilityMisread,
  TypeTwoTwoPointLostToHpt,
  TypeTwoTwoDomainReadAsZone,
  TypeTwoTwoDomainReadAsPoint,
  TypeTwoTwoDomainReadAsDestinationPoint,
  DestinationFakeNet,
  OriginZonesDisagree,
  OriginZoneCrashmailMisreads,
  DestinationZonesDisagree,
  DestinationZoneCrashmailMisreads,
  MissingEnd,
  BytesAfterEnd,
  MessageAfterEnd,
  // A message's header and fields.
  CutInMessageHeader,
  CutInFields,
  DateWithoutZero,
  DateRunningIntoFields,
  FieldTooLong,
  SubjectTooLongAfterShortDate,
  WrongMessageType,
  ZeroInsideText,
  ZeroAfterLastLine,
  ShortDateEmptiesText,
  ShortDateEmptiesTextAndEndsPacket,
  ShortDateShiftsFields,
  ShortDateIntoToName,
  EmptyDate,
  // A message's text.
  TextCutByEnd,
  TextWithoutZero,
  TextCutInAreaLine,
  EmptyText,
  NetmailOfControlLinesOnly,
  ControlAreaLine,
  LowerCaseAreaKeyword,
  BlankBeforeArea,
  EmptyAreaTag,
  AreaTagWithTrailingBlank,
  AreaTagWithBlankInside,
  AreaTagWithControlByte,
  AreaTagWithDel,
  AreaRunsIntoControl,
  AreaLineEndsWithLineFeed,
  AreaLineEndsWithCrLf,
  EchomailOfAreaLineOnly,
  OnlyAreaLine,
  LineFeedsThroughout,
  LongAreaLine,
  LongSeenByOrPath,
  LastLineWithoutCr,
  CrLfLineEnds,
  LoneLineFeed,
  ControlRunsIntoAnother,
  EmptyLineAmongControlLines,
  FlagsInEchomail,
  FlagsInNetmail,
  IntlWithOneAddress,
  IntlNotAddresses,
  IntlWithExtraBlanks,
  IntlDestinationsDisagree,
  NetmailWithoutIntl,
  NetmailInMisreadZone,
  EmptyTextInMisreadZone,
  DuplicateInPacket,
  DuplicateForCrashmail,
  DuplicateForHpt,
  TwoMsgids,
  CopyWithoutMsgid,
  EmptyToName,
  EmptyFromName,
  NoMsgid,
  EightBitWithoutChrs,
  NoOrigin,
  NoOriginWithSeenBy,
  OriginWithoutAddress,
  OriginTextAfterAddress,
  OriginOfAnotherNode,
  // The file's name.
  NameCrashmailSkips,
  NameNoTosserTosses,
};

// The four set-ups a packet is tossed in.
enum class TosserSetUp { CrashmailOwnDirectory, CrashmailInbound, HptLocalInbound, HptProtInbound };
inline constexpr int TOSSER_SET_UPS = 4;

// What becomes of the packet file.
enum class PacketFate { Tossed, RenamedBad, RenamedSec, RenamedNtu, Left };

// Whether the tosser refused the packet and left it renamed, for its sysop.
inline bool IsRenamed(PacketFate fate) {
  return fate == PacketFate::RenamedBad || fate == PacketFate::RenamedSec ||
         fate == PacketFate::RenamedNtu;
}

// Where a message goes: where it belongs (its area, or NETMAIL for a
// netmail), or elsewhere.
enum class Stored { Home, Netmail, Bad, Dupe, Lost };

struct MessageFate {
  Stored where = Stored::Home;
  bool cut = false;      // stored as far as the packet went: shorter than sent
  bool changed = false;  // stored with its text changed (the kind says how)
};

// One set-up's doing with a packet of that kind. "This message" is the one
// the finding is about; for a finding about the packet, every message in it.
struct TosserOutcome {
  PacketFate packet = PacketFate::Tossed;
  Stored before = Stored::Home;  // the whole messages before this one
  MessageFate message;
  Stored after = Stored::Home;  // the messages after this one
  // A piece of what the tosser logs about it; "" where what it logs differs
  // from packet to packet; null: it logs nothing (kSilent), a claim the
  // tests hold to the log like any word.
  const char* words = nullptr;
  // What the packet cannot show and this outcome needs ("a copy of it was
  // tossed before"): without it, the message is stored as it is.
  const char* condition = nullptr;
  // What "changed" means in this set-up, where it is not the kind's own.
  const char* change = nullptr;
  // A second piece of what it logs, or null.
  const char* moreWords = nullptr;
  // A finding about the packet whose outcome reaches its echomails only:
  // its netmails are stored as they are.
  bool echomailOnly = false;
  // With echomailOnly and a rename: the tosser drops each echomail and
  // reads on, storing the netmails after it, and renames the packet at its
  // end (where it stops at the first echomail without).
  bool readsOn = false;
  // The tosser reads the packet as addressed to another node: it makes no
  // check of its sender (an outcome that is one, ofSender, does not hold).
  bool elsewhere = false;
  bool ofSender = false;
};

// What a tosser logs of a kind it says nothing about.
inline constexpr const char* kSilent = nullptr;

struct KindEntry {
  FindingKind kind;
  // Warning or Note, for a kind that no tosser refuses, loses, cuts or
  // misfiles; the level is Error whenever one does (FindingLevelOf).
  FindingLevel level;
  bool aboutPacket;  // the finding is about the packet, not one message
  // The fact, as the documentation lists it ("a to name over 35 bytes").
  const char* summary;
  // What "changed" means, after "stored ..." ("with its line feeds taken out").
  const char* change;
  TosserOutcome outcomes[TOSSER_SET_UPS];
  // Why the tossers part ways over it, said after the checker's fact
  // ("hpt reads the first, crashmail the second"); "" for none.
  const char* why = "";
};

// The entry of a kind (every kind has one).
const KindEntry& KindOf(FindingKind kind);

// A kind's name in lower-case words joined by '-': "zero-inside-text".
const char* KindName(FindingKind kind);

// Every kind, in the order of the enumeration.
const KindEntry* KindEntries(std::size_t* count);

// Error when a tosser refuses the packet, or loses, cuts or misfiles a
// message of this kind; else the kind's own level.
FindingLevel FindingLevelOf(FindingKind kind);

// The facts a sentence about the tossers needs: how many whole messages
// stand before this one (-1: "the messages before it", for the lists).
struct OutcomeFacts {
  int before = -1;
  bool netmail = false;  // the message is a netmail: its home is NETMAIL
};

// What the tossers do, in one sentence made from the table: each tosser
// once where its two set-ups agree, each set-up where they do not.
std::string RenderConsequence(FindingKind kind, const OutcomeFacts& facts);

// The checker's fact with the kind's reason clause after it.
std::string FactWithWhy(FindingKind kind, const std::string& fact);

// The names of the set-ups in the JSON and the tests: "crashmail-own",
// "crashmail-inbound", "hpt-local", "hpt-prot".
const char* SetUpName(TosserSetUp setUp);

// One message's fate in one set-up, made from all its findings.
struct MessageOutcome {
  Stored stored = Stored::Home;
  bool cut = false;
  std::vector<const char*> changes;  // each change, in the table's words
  // A condition the packet cannot show, and where the message goes if it
  // holds; null when none.
  const char* condition = nullptr;
  Stored ifStored = Stored::Home;
  const char* ifChange = nullptr;        // what it changes in the copy filed on the condition
  std::vector<const char*> logged;       // pieces of what it logs about this message
  bool logsOther = false;                // it logs words that differ from packet to packet
  bool stopsHere = false;                // the tosser reads no message after this one
  PacketFate fate = PacketFate::Tossed;  // with stopsHere: what it then does with the packet
  bool unreached = false;                // an earlier message stopped the tosser
  bool Intact() const {
    return stored == Stored::Home && !cut && changes.empty() && condition == nullptr &&
           logged.empty() && !logsOther && !unreached;
  }
};

// The packet's fate in one set-up.
struct PacketOutcome {
  PacketFate fate = PacketFate::Tossed;
  std::vector<const char*> logged;
  bool logsOther = false;
};

// The outcome of every message and of the packet, told as the check goes:
// the findings about the packet first (header, name), then each message's
// findings as the message ends, then those of the packet's end. Holds only
// the packet's own kinds, so its memory does not grow with the packet.
class OutcomePredictor {
 public:
  // A finding about the packet as a whole, or about a message the walk
  // does not meet (one that an early end hides).
  void Packet(FindingKind kind);
  // The outcome in each set-up of the next message, from its findings'
  // kinds; a netmail's home is NETMAIL. readAsNetmail: the tossers read no
  // AREA line in it (an echomail whose AREA line they miss among them).
  // harming, when given, gets the kinds among kinds that make a set-up
  // refuse the packet, or lose, cut or misfile this message or those after
  // it: the kinds whose findings are errors here.
  void Message(const std::vector<FindingKind>& kinds, bool netmail,
               MessageOutcome outcomes[TOSSER_SET_UPS], bool readAsNetmail,
               std::vector<FindingKind>* harming = nullptr);
  void Message(const std::vector<FindingKind>& kinds, bool netmail,
               MessageOutcome outcomes[TOSSER_SET_UPS]) {
    Message(kinds, netmail, outcomes, netmail);
  }
  // The packet's fate in a set-up, once every finding is told.
  PacketOutcome Fate(int setUp) const;
  // The level of a finding about the packet, from what its kind did to
  // the packet and its messages so far: an error where a set-up refused
  // the packet or lost, cut or misfiled a message for it, else its kind's
  // own level.
  FindingLevel PacketLevel(FindingKind kind) const;
  // Whether that level is final: false for a kind that harms echomails
  // only and has harmed none yet (the packet's later messages decide).
  bool Settled(FindingKind kind) const;

 private:
  void Apply(const KindEntry& entry, int setUp);
  std::vector<FindingKind> packetKinds_;
  std::vector<FindingKind> harmfulPacketKinds_;
  PacketOutcome packet_[TOSSER_SET_UPS];
  bool stopped_[TOSSER_SET_UPS] = {};
  bool elsewhere_[TOSSER_SET_UPS] = {};
  // The rename a tosser makes at the packet's end for an echomail it
  // dropped, unless a message after it has it rename the packet otherwise.
  PacketFate renameAtEnd_[TOSSER_SET_UPS] = {};  // the set-up reads the packet as another node's
};

// The names in JSON: "home", "netmail", "bad", "dupe", "lost"; "tossed",
// "bad", "sec", "ntu", "left".
const char* StoredName(Stored where);
const char* FateName(PacketFate fate);

// What the set-ups do with one message, in one sentence, each tosser once
// where its two set-ups agree: "crashmail stores it in BAD ("Unknown
// area"); hpt stores it as it is".
std::string RenderMessageOutcome(const MessageOutcome outcomes[TOSSER_SET_UPS], bool netmail);

// What the set-ups do with the packet file, where any does other than
// toss it: "" when all four toss it.
std::string RenderPacketOutcome(const OutcomePredictor& predictor);

// "summary: consequence", for the documentation's lists.
std::string DescribeKind(FindingKind kind);

// Every kind of that level (FindingLevelOf), described, one a line, in the
// order of the enumeration: what skelda-view --findings prints, and what
// skelda-view(1)'s lists hold.
std::string DescribeKinds(FindingLevel level);
