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

enum class FindingLevel { Note, Warning, Error };

enum class FindingKind {
  // The packet as a whole.
  ShortPacket,
  WrongPacketType,
  CapabilityCopyZeroFromPoint,
  CapabilityCopyZeroFromNode,
  CapabilityMismatch,
  OriginZonesDisagree,
  DestinationZonesDisagree,
  MissingEnd,
  BytesAfterEnd,
  MessageAfterEnd,
  // A message's header and fields.
  CutInMessageHeader,
  CutInFields,
  DateWithoutZero,
  DateRunningIntoFields,
  FieldTooLong,
  WrongMessageType,
  ZeroInsideText,
  ShortDateEmptiesText,
  ShortDateEmptiesTextAndEndsPacket,
  ShortDateShiftsFields,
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
  AreaRunsIntoControl,
  AreaLineEndsWithLineFeed,
  OnlyAreaLine,
  LineFeedsThroughout,
  LongAreaLine,
  LongSeenByOrPath,
  LastLineWithoutCr,
  CrLfLineEnds,
  ControlRunsIntoAnother,
  FlagsInEchomail,
  FlagsInNetmail,
  IntlWithOneAddress,
  IntlWithExtraBlanks,
  NoMsgid,
  EightBitWithoutChrs,
  NoOrigin,
  OriginWithoutAddress,
  OriginTextAfterAddress,
  OriginOfAnotherNode,
  // The file's name.
  NameCrashmailSkips,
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
  // from packet to packet; null: it logs nothing.
  const char* words = nullptr;
};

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
};

// The entry of a kind (every kind has one).
const KindEntry& KindOf(FindingKind kind);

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

// "summary: consequence", for the documentation's lists.
std::string DescribeKind(FindingKind kind);

// Every kind of that level (FindingLevelOf), described, one a line, in the
// order of the enumeration: what skelda-view --findings prints, and what
// skelda-view(1)'s lists hold.
std::string DescribeKinds(FindingLevel level);
