// The tossers' table: what crashmail and hpt were seen to do with each
// kind of finding, set-up by set-up, and each kind's name; the predictor
// that reads it is tosser_outcomes.cpp.
#include "tossers/tosser_outcomes.h"

namespace {

using enum PacketFate;
using enum Stored;

// The fate of a message stored in full with its text as sent, so that where is all a table row has
// to say. With no argument it is the message's own home; Whole(Bad) is a complete copy misfiled,
// and Whole(Lost) means nothing of it is stored. This and the helpers below are constexpr, so the
// table they fill is built as constant data and can be read even while other files' globals are
// being set up.
constexpr MessageFate Whole(Stored where = Home) {
  // The values go by position to where, cut and changed. The last two are both bool, so swapping
  // them, here or in the struct, would still compile and would tell a cut message as a changed
  // one.
  return MessageFate{where, false, false};
}
// The fate of a message of which only the first part is stored. The place is given apart from the
// cut, since a tosser can do both at once: for a packet cut inside an AREA line hpt gets Cut(Bad),
// a shortened message that is misfiled too.
constexpr MessageFate Cut(Stored where = Home) {
  // Changed stays false, because a cut needs no words of its own: the rows that use this helper
  // leave their change text empty. No helper here sets both flags, so an outcome that did both
  // would need its own initializer and a change text.
  return MessageFate{where, true, false};
}
// The fate of a message stored complete but with its text altered. The flag says only that
// something changed; what changed is the row's change text, so a row that uses this helper must
// fill that in. CrLfLineEnds, for example, pairs it with "with its line feeds taken out" for hpt,
// while crashmail's Takes() in the same row leaves the flag off and the text does not apply to it.
constexpr MessageFate Changed(Stored where = Home) {
  // The rows call this without an argument, so where is Home: an altered message still reaches its
  // area, or NETMAIL for a netmail. That is why such a row can keep the level written in it, where
  // a misfiled or cut message makes the finding an error.
  return MessageFate{where, false, true};
}

// Tossed, this message stored as given; the messages before and after it home.
constexpr TosserOutcome Takes(MessageFate message = Whole(), const char* words = nullptr) {
  // Both neighbours are Home, so the trouble stays with this one message. Takes(Whole(Bad)), hpt's
  // outcome for AreaTagWithTrailingBlank, reads: packet tossed, the messages around it stored
  // where they belong, this one in BAD. Leaving words out is itself a statement, that the tosser
  // logs nothing, and the tests check it; where it logs something that varies, pass "" instead.
  // The fields after words keep their defaults: no condition, no second piece and all flags off.
  return TosserOutcome{Tossed, Home, message, Home, words};
}

// The packet renamed (or, with Tossed, deleted) having stored what came
// whole before this message, and this one as given; none after it.
constexpr TosserOutcome Stops(PacketFate packet, MessageFate message = Whole(Lost),
                              const char* words = nullptr) {
  // The Lost in the after position is what sets this apart from Takes. For ZeroInsideText in the
  // third of five messages, Stops(RenamedBad, Cut(), ...) gives: the first two stored at home, the
  // third stored cut, the fourth and fifth lost. A renamed packet may thus have been stored in
  // part already. Pass Whole() as the message where the tosser stops only after storing this one,
  // as for ZeroAfterLastLine. In a row about the packet, "this message" stands for every message
  // in it, so the default Whole(Lost) loses them all.
  return TosserOutcome{packet, Home, message, Lost, words};
}

// Stored as it is, but where a copy of it was tossed before: stored there.
// hpt and crashmail look for copies among echomails only.
constexpr TosserOutcome IfTossedBefore(Stored where,
                                       const char* condition = "a copy of it was tossed before") {
  // The place given is where the message goes if the condition holds; if it does not, the message
  // is stored as it is. NoMsgid uses Home for crashmail, so even a second copy lands in its area,
  // and Dupe for hpt. TwoMsgids passes a condition of its own, because crashmail compares the last
  // MSGID there and not the whole message. The nullptr before the condition is the words field: it
  // must be written to reach the next position, and it also claims that nothing is logged.
  TosserOutcome outcome{Tossed, Home, Whole(where), Home, nullptr, condition};
  outcome.echomailOnly = true;
  return outcome;
}

// The reasons the tossers part ways, after the checker's fact.
constexpr const char* kHptFirstCrashmailSecond = "hpt reads the first, crashmail the second";
// Shared by the rows where a short date makes crashmail start the names too early. Take an
// 18-character date in the 20-byte field: its zero is at offset 18 and one padding zero at 19.
// Crashmail goes on at 19, reads that padding as an empty to name, and so takes the to name for
// the from name, the from name for the subject and the subject for the text. The real text then
// stands where the next message should begin, hence "Unknown message type" in
// ShortDateShiftsFields. These reasons are joined to the checker's fact, so keep them as clauses
// without a capital or a full stop.
constexpr const char* kShortDate =
    "crashmail reads the date only up to its first zero, so the fields after it shift";
// For the rows in which all four set-ups have Whole(Netmail): the message was meant as an
// echomail, but its AREA line is not recognised. Netmail is used there and not Home, since Home
// would mean the area, and it makes the finding an error whatever level the row gives.
// EmptyAreaTag does not share this text, because hpt files that message in BAD and only crashmail
// takes it for a netmail.
constexpr const char* kReadAsNetmail =
    "both tossers read the message as a netmail (filed in NETMAIL when it is addressed to them)";

// Tossed, its echomails filed in BAD, its netmails stored as they are.
constexpr TosserOutcome EchoToBad(const char* words) {
  // Before and after are Home because the packet is read to its end; in these rows about the
  // packet, the Bad applies to each echomail wherever it stands. A packet of two netmails and
  // three echomails ends with the netmails stored as they are, three messages in BAD and the file
  // tossed. The flag is set on a local copy, since it lies several fields beyond words and a
  // positional initializer would have to spell out all those between. Without it the netmails
  // would be told as misfiled too.
  TosserOutcome outcome{Tossed, Home, Whole(Bad), Home, words};
  outcome.echomailOnly = true;
  return outcome;
}

// At the packet's first echomail, the packet renamed: what came before it
// stored, nothing from it on.
constexpr TosserOutcome EchoStops(PacketFate packet, const char* words) {
  // With a netmail, an echomail and another netmail in that order, the first is stored and the
  // other two are lost, the last only because it stands after the echomail. The order of the
  // messages therefore matters here, as it does not with EchoToBad. The rows do not call this
  // directly: EchoDropped and NotForUs start from it and set what differs. readsOn stays false,
  // which is what marks the stop at the first echomail.
  TosserOutcome outcome{packet, Home, Whole(Lost), Lost, words};
  outcome.echomailOnly = true;
  return outcome;
}

// hpt from ProtInbound, of a packet from a node that is no link of its:
// it stores the netmails, drops every echomail and renames the packet.
constexpr TosserOutcome EchoDropped(PacketFate packet, const char* words) {
  // For the same netmail, echomail, netmail packet, both netmails are now stored and only the
  // echomail is lost, with the rename coming once the packet has been read. The two fields set
  // below belong together: after tells that later netmails reach their home, and readsOn that the
  // rename waits for the end. Setting one without the other would describe a tosser that both
  // stops and goes on.
  TosserOutcome outcome = EchoStops(packet, words);
  outcome.after = Home;
  outcome.readsOn = true;
  return outcome;
}

// hpt from ProtInbound, of a packet addressed to a node neither its own nor
// a link's: it stores the netmails up to the first echomail and renames
// the packet there, checking nothing of its sender.
constexpr TosserOutcome NotForUs() {
  // Takes no arguments because the rows that use it, all of them in hpt's ProtInbound place, share
  // the same rename and the same two pieces of log. The elsewhere flag works across findings: if a
  // packet has both DestinationZonesDisagree and OriginZonesDisagree, this outcome holds and the
  // other one, wrapped in OfSender, does not. The file is then told as renamed for not being ours,
  // and not for an unknown link.
  TosserOutcome outcome = EchoStops(RenamedNtu, "is not for us or our links");
  outcome.moreWords = "addressed to";
  outcome.elsewhere = true;
  return outcome;
}

// A check of the packet's sender, which hpt makes only of a packet
// addressed to it.
constexpr TosserOutcome OfSender(TosserOutcome outcome) {
  // Works on its own copy of the outcome, so it can wrap any helper's result: Stops for
  // TypeTwoTwoPointLostToHpt, EchoDropped for OriginZonesDisagree. The mark changes nothing by
  // itself; it counts only when another finding of the same packet has elsewhere set in that
  // set-up. The LocalInbound outcomes beside it need no mark, as NotForUs stands only in the
  // ProtInbound place.
  outcome.ofSender = true;
  return outcome;
}

// An outcome whose tosser logs a second piece too.
constexpr TosserOutcome AndLogs(TosserOutcome outcome, const char* words) {
  // Fills moreWords, which lies beyond condition and change, without a row having to write nulls
  // for those two. For WrongPacketType, hpt's outcome then holds "Invalid pkt version" in words
  // and "wrong pkt-file" in moreWords. There is room for one second piece: wrapping an outcome
  // twice, or wrapping NotForUs, which sets its own, would replace the earlier one.
  outcome.moreWords = words;
  return outcome;
}

// The same outcome in both set-ups of a tosser.
#define BOTH(outcome) outcome, outcome

// What crashmail 1.7 (its own directory; its inbound with security) and hpt
// 1.9 (LocalInbound; ProtInbound) were seen to do, kind by kind. The words
// are a piece of what each logs (crashmail at LOGLEVEL 6); "" where it logs
// something that differs from packet to packet.
// clang-format off
const KindEntry kKinds[] = {
    // The packet as a whole.
    {FindingKind::ShortPacket, FindingLevel::Warning, true,
     "a packet of 60 bytes or less that is not a whole empty packet", "",
     {BOTH(Stops(RenamedBad, Whole(Lost), "")), BOTH(Stops(Tossed))}},
    {FindingKind::WrongPacketType, FindingLevel::Warning, true, "a packet type other than 2", "",
     {BOTH(Stops(RenamedBad, Whole(Lost), "is not a Type-2 packet")),
      BOTH(AndLogs(Stops(RenamedBad, Whole(Lost), "Invalid pkt version"), "wrong pkt-file"))}},
    {FindingKind::CapabilityCopyZeroFromPoint, FindingLevel::Warning, true,
     "a capability word's validation copy of 0 from a point", "",
     {Takes(), EchoToBad("doesn't receive"), BOTH(Takes())}},
    {FindingKind::CapabilityCopyZeroFromNode, FindingLevel::Warning, true,
     "a capability word's validation copy of 0 from a node", "", {BOTH(Takes()), BOTH(Takes())}},
    {FindingKind::CapabilityMismatch, FindingLevel::Warning, true,
     "a capability word whose validation copy does not agree, from a point", "",
     {Takes(), EchoToBad("doesn't receive"),
      BOTH(AndLogs(Stops(RenamedBad, Whole(Lost), "CapabilityWord error"), "wrong pkt-file"))}},
    {FindingKind::CapabilityMismatchFromNode, FindingLevel::Warning, true,
     "a capability word whose validation copy does not agree, from a node", "",
     {BOTH(Takes()), BOTH(AndLogs(Stops(RenamedBad, Whole(Lost), "CapabilityWord error"), "wrong pkt-file"))}},
    {FindingKind::TypeTwoTwoPointLostToCrashmail, FindingLevel::Warning, true,
     "a Type 2.2 header from a point, which crashmail reads as plain Type 2", "",
     {Takes(), EchoToBad("doesn't receive"), BOTH(Takes())},
     "crashmail reads no point from it, so the packet comes from the point's boss"},
    {FindingKind::TypeTwoTwoCapabilityMisread, FindingLevel::Warning, true,
     "a Type 2.2 header whose bytes at 40 and 44 hpt reads as a capability word and a copy that "
     "do not agree",
     "", {BOTH(Takes()), BOTH(AndLogs(Stops(RenamedBad, Whole(Lost), "CapabilityWord error"), "wrong pkt-file"))}},
    {FindingKind::TypeTwoTwoPointLostToHpt, FindingLevel::Warning, true,
     "a Type 2.2 header from a point, which hpt reads with no point", "",
     {BOTH(Takes()), Takes(), OfSender(Stops(RenamedSec, Whole(Lost), "Password Error for"))}},
    {FindingKind::TypeTwoTwoDomainReadAsZone, FindingLevel::Warning, true,
     "a Type 2.2 header whose destination domain crashmail reads as the origin's zone or point",
     "", {Takes(), EchoToBad("doesn't receive"), BOTH(Takes())},
     "crashmail reads a Type 2.2 header's origin zone at offset 46 and point at 50, where Type 2+ "
     "keeps them, so the packet comes from no node it knows"},
    {FindingKind::TypeTwoTwoDomainReadAsPoint, FindingLevel::Warning, true,
     "a Type 2.2 header whose destination domain hpt reads as the origin's point", "",
     {BOTH(Takes()), EchoToBad("Sender not active for this area"),
      OfSender(EchoDropped(RenamedSec, "No Link for"))},
     "hpt reads a Type 2.2 header's origin point at offset 50, where Type 2+ keeps it, so the "
     "packet comes from no node it knows"},
    {FindingKind::TypeTwoTwoDomainReadAsDestinationPoint, FindingLevel::Warning, true,
     "a Type 2.2 header whose destination domain hpt reads as the destination's point", "",
     {BOTH(Takes()), Takes(), NotForUs()},
     "hpt reads a Type 2.2 header's destination point at offset 52, where Type 2+ keeps it, so "
     "the packet is addressed to a point of the node"},
    {FindingKind::DestinationFakeNet, FindingLevel::Warning, true,
     "a destination net of 0xFFFF, a point's fake net", "",
     {BOTH(Takes()), Takes(),
      NotForUs()}},
    {FindingKind::OriginZonesDisagree, FindingLevel::Warning, true,
     "an origin zone at offset 34 other than the one at 46", "",
     {BOTH(Takes()), EchoToBad("Sender not active for this area"),
      OfSender(EchoDropped(RenamedSec, "No Link for"))},
     kHptFirstCrashmailSecond},
    {FindingKind::OriginZoneCrashmailMisreads, FindingLevel::Warning, true,
     "an origin zone at offset 46 other than the one at 34, which is the destination's", "",
     {Takes(), EchoToBad("doesn't receive"), BOTH(Takes())}, kHptFirstCrashmailSecond},
    {FindingKind::DestinationZonesDisagree, FindingLevel::Warning, true,
     "a destination zone at offset 36 other than the one at 48", "",
     {BOTH(Takes()), Takes(),
      NotForUs()},
     kHptFirstCrashmailSecond},
    {FindingKind::DestinationZoneCrashmailMisreads, FindingLevel::Warning, true,
     "a destination zone at offset 48 other than the one at 36, which is the origin's", "",
     {BOTH(Takes()), BOTH(Takes())}, kHptFirstCrashmailSecond},
    {FindingKind::MissingEnd, FindingLevel::Warning, true,
     "a packet without its final zero word, or missing its last byte", "",
     {BOTH(Stops(RenamedBad, Whole(), "Packet header too short")), BOTH(Takes())}},
    {FindingKind::BytesAfterEnd, FindingLevel::Warning, true, "bytes after the final zero word",
     "", {BOTH(Takes()), BOTH(Stops(RenamedBad, Whole(), "unknown data at the end of pkt file"))}},
    {FindingKind::MessageAfterEnd, FindingLevel::Warning, false,
     "a message after an early final zero word", "",
     {BOTH(Stops(Tossed)),
      BOTH(Stops(RenamedBad, Whole(Lost), "unknown data at the end of pkt file"))}},
    // A message's header and fields.
    {FindingKind::CutInMessageHeader, FindingLevel::Warning, false,
     "a packet cut inside a message header", "",
     {BOTH(Stops(RenamedBad, Whole(Lost), "is short")),
      // "wrong msg header", after "Msg header: toUserName is empty" and the like
      BOTH(Stops(RenamedBad, Whole(Lost), "sg header"))}},
    {FindingKind::CutInFields, FindingLevel::Warning, false,
     "a packet cut inside a name or the subject, or a date that runs to the packet's end", "",
     {BOTH(Stops(RenamedBad, Whole(Lost), "is short")),
      BOTH(Stops(Tossed, Cut(Netmail), "Mail without INTL-Kludge"))}},
    {FindingKind::DateWithoutZero, FindingLevel::Warning, false,
     "a message date of 20 characters, no zero among them", "with its date cut to 19 characters",
     {BOTH(Stops(RenamedBad, Whole(Lost), "Header strings too long")), BOTH(Takes(Changed()))}},
    {FindingKind::DateRunningIntoFields, FindingLevel::Warning, false,
     "a message date of more than 20 characters", "",
     {BOTH(Stops(RenamedBad, Whole(Lost), "Header strings too long")),
      BOTH(AndLogs(Stops(RenamedBad, Cut(Netmail), "unknown data at the end of pkt file"),
                   "Mail without INTL-Kludge"))}},
    {FindingKind::FieldTooLong, FindingLevel::Warning, false,
     "a to or from name over 35 bytes, or a subject over 71", "",
     {BOTH(Stops(RenamedBad, Whole(Lost), "Header strings too long")),
      BOTH(Stops(RenamedBad, Whole(Lost), "sg header"))}},
    {FindingKind::SubjectTooLongAfterShortDate, FindingLevel::Warning, false,
     "a subject over 71 bytes where the names start after the date's field, after a short date "
     "crashmail reads names and a subject that fit",
     "with its names, subject and text read from the byte after the date's zero on",
     {BOTH(Takes(Changed())), BOTH(Stops(RenamedBad, Whole(Lost), "sg header"))}, kShortDate},
    {FindingKind::WrongMessageType, FindingLevel::Warning, false, "a message type other than 2",
     "",
     {BOTH(Stops(RenamedBad, Whole(Lost), "Unknown message type")),
      BOTH(Stops(RenamedBad, Whole(Lost), "unknown data at the end of pkt file"))}},
    {FindingKind::ZeroInsideText, FindingLevel::Warning, false, "a zero byte inside a text", "",
     {BOTH(Stops(RenamedBad, Cut(), "Unknown message type")),
      BOTH(Stops(RenamedBad, Cut(), "unknown data at the end of pkt file"))}},
    {FindingKind::ZeroAfterLastLine, FindingLevel::Warning, false,
     "a stray zero byte between a text's end and the next message, or its SEEN-BY and PATH "
     "lines",
     "",
     {BOTH(Stops(RenamedBad, Whole(), "Unknown message type")),
      BOTH(Stops(RenamedBad, Whole(), "unknown data at the end of pkt file"))}},
    {FindingKind::ShortDateEmptiesText, FindingLevel::Warning, false,
     "a message date shorter than 19 characters, padded with zero bytes, after which crashmail "
     "reads an empty text",
     "", {BOTH(AndLogs(Stops(RenamedBad, Whole(Lost), "Killed empty netmail"), "Unknown message type")),
         BOTH(Takes())},
     kShortDate},
    {FindingKind::ShortDateEmptiesTextAndEndsPacket, FindingLevel::Warning, false,
     "a message date shorter than 19 characters, padded with zero bytes, after which crashmail "
     "reads an empty text and the packet's end",
     "", {BOTH(Stops(Tossed, Whole(Lost), "Killed empty netmail")), BOTH(Takes())}, kShortDate},
    {FindingKind::ShortDateShiftsFields, FindingLevel::Warning, false,
     "a message date shorter than 19 characters, padded with zero bytes, after which crashmail "
     "reads the fields shifted",
     "", {BOTH(Stops(RenamedBad, Cut(Netmail), "Unknown message type")), BOTH(Takes())}, kShortDate},
    {FindingKind::ShortDateIntoToName, FindingLevel::Warning, false,
     "a message date shorter than 19 characters with bytes other than zeros after its zero, "
     "which crashmail reads as the start of the to name",
     "", {BOTH(Takes()), BOTH(Takes())},
     "crashmail reads the to name from the byte after the date's zero, hpt from the date "
     "field's end"},
    {FindingKind::EmptyDate, FindingLevel::Warning, false, "an empty message date",
     "with the date 01 Jan 80  00:00:00 in place of the empty one",
     {BOTH(Takes()), BOTH(Takes(Changed()))}},
    // A message's text.
    {FindingKind::TextCutByEnd, FindingLevel::Warning, false, "a packet cut inside a text", "",
     {BOTH(Stops(RenamedBad, Whole(Lost), "Got unexpected EOF")), BOTH(Stops(Tossed, Cut()))}},
    {FindingKind::TextWithoutZero, FindingLevel::Warning, false,
     "a text without its zero at the packet's end", "",
     {BOTH(Stops(RenamedBad, Whole(Lost), "Got unexpected EOF")), BOTH(Stops(Tossed, Whole()))}},
    {FindingKind::TextCutInAreaLine, FindingLevel::Warning, false,
     "a packet cut inside an AREA line", "",
     {BOTH(Stops(RenamedBad, Whole(Lost), "Got unexpected EOF")),
      BOTH(Stops(Tossed, Cut(Bad), "no areatag"))}},
    {FindingKind::EmptyText, FindingLevel::Warning, false, "an empty text", "",
     {BOTH(Takes(Whole(Lost), "Killed empty netmail")), BOTH(Takes())}},
    {FindingKind::NetmailOfControlLinesOnly, FindingLevel::Warning, false,
     "a netmail whose text is only control lines", "",
     {BOTH(Takes(Whole(Lost), "Killed empty netmail")), BOTH(Takes())}},
    {FindingKind::ControlAreaLine, FindingLevel::Warning, false,
     "a text that opens with a ^AAREA: control line", "",
     {BOTH(Takes(Whole(Netmail))), BOTH(Takes(Whole(Netmail)))}, kReadAsNetmail},
    {FindingKind::LowerCaseAreaKeyword, FindingLevel::Warning, false,
     "an AREA keyword not in upper case", "",
     {BOTH(Takes(Whole(Netmail))), BOTH(Takes(Whole(Netmail)))}, kReadAsNetmail},
    {FindingKind::BlankBeforeArea, FindingLevel::Warning, false, "a blank before the AREA keyword",
     "", {BOTH(Takes(Whole(Netmail))), BOTH(Takes(Whole(Netmail)))}, kReadAsNetmail},
    {FindingKind::EmptyAreaTag, FindingLevel::Warning, false, "an empty area tag", "",
     {BOTH(Takes(Whole(Netmail))), BOTH(Takes(Whole(Bad)))}},
    {FindingKind::AreaTagWithTrailingBlank, FindingLevel::Warning, false,
     "an area tag followed by a blank or a tab", "", {BOTH(Takes()), BOTH(Takes(Whole(Bad)))}},
    {FindingKind::AreaTagWithBlankInside, FindingLevel::Warning, false,
     "an area tag with a blank or a tab inside", "",
     {BOTH(Takes(Whole(Bad), "Unknown area")), BOTH(Takes(Whole(Bad)))}},
    {FindingKind::AreaTagWithControlByte, FindingLevel::Warning, false,
     "an area tag followed by a control byte, 0x8D or 0xA0", "",
     {BOTH(Takes()), BOTH(Takes(Whole(Bad)))}},
    {FindingKind::AreaTagWithDel, FindingLevel::Warning, false, "an area tag followed by DEL",
     "", {BOTH(Takes(Whole(Bad), "Unknown area")), BOTH(Takes(Whole(Bad)))}},
    {FindingKind::AreaRunsIntoControl, FindingLevel::Warning, false,
     "an AREA line running into a control line", "",
     {BOTH(Takes(Whole(Bad), "Unknown area")), BOTH(Takes(Whole(Bad)))},
     "both tossers take it all for the area's tag"},
    {FindingKind::AreaLineEndsWithLineFeed, FindingLevel::Warning, false,
     "an AREA line ended by a line feed", "", {BOTH(Takes()), BOTH(Takes(Whole(Bad)))}},
    {FindingKind::AreaLineEndsWithCrLf, FindingLevel::Warning, false,
     "an AREA line ended by a carriage return and a line feed",
     "with the AREA line's line feed left to open its text",
     {BOTH(Takes(Changed())), BOTH(Takes())}},
    {FindingKind::EchomailOfAreaLineOnly, FindingLevel::Warning, false,
     "an echomail whose text is its AREA line alone", "with an empty line for its text",
     {BOTH(Takes()), BOTH(Takes(Changed()))}},
    {FindingKind::OnlyAreaLine, FindingLevel::Warning, false, "a text of only AREA:TAG", "",
     {BOTH(Takes()), BOTH(Takes(Whole(Bad), "no areatag"))}},
    {FindingKind::LineFeedsThroughout, FindingLevel::Warning, false,
     "line feeds throughout, not carriage returns", "",
     {BOTH(Takes()), BOTH(Takes(Whole(Bad), "no areatag"))}},
    {FindingKind::LongAreaLine, FindingLevel::Warning, false, "an AREA line of 198 bytes or more before its end",
     "with the line cut and the rest of it a line of text",
     {BOTH(Takes(Changed())), BOTH(Takes())}},
    {FindingKind::LongSeenByOrPath, FindingLevel::Warning, false,
     "a SEEN-BY or PATH line of 198 bytes or more before its end",
     "with the line cut (a SEEN-BY line lost) and the rest of it a line of text",
     {BOTH(Takes(Changed())), BOTH(Takes())}},
    {FindingKind::LastLineWithoutCr, FindingLevel::Warning, false,
     "an echomail whose last line has no carriage return",
     "with its own PATH line glued to that line", {BOTH(Takes(Changed())), BOTH(Takes())}},
    {FindingKind::CrLfLineEnds, FindingLevel::Warning, false,
     "lines ended by a carriage return and a line feed", "with its line feeds taken out",
     {BOTH(Takes()), BOTH(Takes(Changed()))}},
    {FindingKind::LoneLineFeed, FindingLevel::Warning, false,
     "a line feed inside a line of a text of carriage returns", "with its lone line feeds taken out",
     {BOTH(Takes()), BOTH(Takes(Changed()))}},
    {FindingKind::ControlRunsIntoAnother, FindingLevel::Warning, false,
     "a control line running into another", "with the two made two lines",
     {BOTH(Takes()), BOTH(Takes(Changed()))}},
    {FindingKind::EmptyLineAmongControlLines, FindingLevel::Warning, false,
     "an empty line among the control lines a text opens with",
     "with the empty lines among its opening control lines taken out",
     {BOTH(Takes()), BOTH(Takes(Changed()))}},
    {FindingKind::FlagsInEchomail, FindingLevel::Warning, false, "a FLAGS line in an echomail",
     "with the FLAGS line taken out", {BOTH(Takes()), BOTH(Takes(Changed()))}},
    {FindingKind::FlagsInNetmail, FindingLevel::Note, false,
     "a FLAGS line in a netmail (an instruction to the tossers on the way)",
     "with the FLAGS line taken out", {BOTH(Takes()), BOTH(Takes(Changed()))}},
    {FindingKind::IntlWithOneAddress, FindingLevel::Warning, false,
     "an INTL line with one address", "with an INTL line of its own guess before it",
     {BOTH(Takes()), BOTH(Takes(Changed(), "Mail without INTL-Kludge"))}},
    {FindingKind::IntlNotAddresses, FindingLevel::Warning, false,
     "an INTL line without a blank after its keyword, or whose words are not two addresses",
     "with an INTL line of its own guess before it",
     {BOTH(Takes()), BOTH(Takes(Changed(), "Mail without INTL-Kludge"))}},
    {FindingKind::IntlWithExtraBlanks, FindingLevel::Warning, false,
     "an INTL line with more than one blank between its words", "",
     {BOTH(Takes(Whole(Bad), "No routing configured")), BOTH(Takes())},
     "crashmail reads an empty address from it"},
    {FindingKind::IntlDestinationsDisagree, FindingLevel::Warning, false,
     "a netmail whose last INTL line names another destination than its first, not the node "
     "the packet is addressed to",
     "",
     {BOTH(Takes(Whole(Bad), "No routing configured")), BOTH(Takes())},
     "crashmail routes it by the last INTL line (here to a node it has no route for), hpt "
     "stores it in NETMAIL"},
    {FindingKind::NetmailWithoutIntl, FindingLevel::Note, false,
     "a netmail without an INTL line (a netmail within its zone)",
     "with an INTL line of its own guess before it",
     {BOTH(Takes()), BOTH(Takes(Changed(), "Mail without INTL-Kludge"))}},
    {FindingKind::NetmailInMisreadZone, FindingLevel::Warning, false,
     "a netmail without an INTL line crashmail reads, in a Type 2.2 packet whose origin zone "
     "crashmail misreads",
     "", {BOTH(Takes(Whole(Bad), "No routing configured")), BOTH(Takes())},
     "crashmail addresses a netmail without INTL to the origin's zone, read at offset 46 where "
     "the destination domain stands, and finds no route there"},
    {FindingKind::EmptyTextInMisreadZone, FindingLevel::Warning, false,
     "an empty text in a Type 2.2 packet whose origin zone crashmail misreads", "",
     {BOTH(Takes(Whole(Bad), "No routing configured")), BOTH(Takes())},
     "crashmail routes a netmail by the origin's zone, read at offset 46, before it looks at its "
     "text"},
    {FindingKind::DuplicateInPacket, FindingLevel::Warning, false,
     "a message whose MSGID an earlier message of the packet in the same area has", "",
     {BOTH(Takes(Whole(Bad), "Duplicate message in")), BOTH(Takes(Whole(Dupe)))}},
    {FindingKind::DuplicateForCrashmail, FindingLevel::Warning, false,
     "a message whose last MSGID line names an earlier message of the packet in the same area",
     "", {BOTH(Takes(Whole(Bad), "Duplicate message in")), BOTH(Takes())}},
    {FindingKind::DuplicateForHpt, FindingLevel::Warning, false,
     "a message whose first MSGID line names an earlier message of the packet in the same area",
     "", {BOTH(Takes()), BOTH(Takes(Whole(Dupe)))}},
    {FindingKind::TwoMsgids, FindingLevel::Warning, false, "a message with two MSGID lines", "",
     {BOTH(IfTossedBefore(Bad, "a message with its last MSGID was tossed before")),
      BOTH(Takes())},
     "crashmail reads the last, hpt the first"},
    {FindingKind::CopyWithoutMsgid, FindingLevel::Warning, false,
     "a message the packet holds twice, without a MSGID", "",
     {BOTH(Takes()), BOTH(Takes(Whole(Dupe)))}},
    {FindingKind::EmptyToName, FindingLevel::Note, false, "an empty to name", "",
     {BOTH(Takes()), BOTH(Takes(Whole(), "toUserName is empty"))}},
    {FindingKind::EmptyFromName, FindingLevel::Note, false, "an empty from name", "",
     {BOTH(Takes()), BOTH(Takes(Whole(), "fromUserName is empty"))}},
    {FindingKind::NoMsgid, FindingLevel::Warning, false,
     "no MSGID line, by which a tosser tells a copy tossed before", "",
     {BOTH(IfTossedBefore(Home)), BOTH(IfTossedBefore(Dupe))}},
    {FindingKind::EightBitWithoutChrs, FindingLevel::Warning, false,
     "8-bit bytes in a message without a CHRS line", "", {BOTH(Takes()), BOTH(Takes())}},
    {FindingKind::NoOrigin, FindingLevel::Warning, false, "an echomail without an origin line",
     "with an empty line added after its text", {BOTH(Takes()), BOTH(Takes(Changed()))}},
    // hpt adds its empty line only where no SEEN-BY line ends the text.
    {FindingKind::NoOriginWithSeenBy, FindingLevel::Warning, false,
     "an echomail without an origin line, with SEEN-BY lines", "",
     {BOTH(Takes()), BOTH(Takes())}},
    {FindingKind::OriginWithoutAddress, FindingLevel::Warning, false,
     "an origin line without an address in parentheses", "", {BOTH(Takes()), BOTH(Takes())}},
    {FindingKind::OriginTextAfterAddress, FindingLevel::Warning, false,
     "an origin line with text after its address", "with the text after the address taken out",
     {BOTH(Takes()), BOTH(Takes(Changed()))}},
    {FindingKind::OriginOfAnotherNode, FindingLevel::Warning, false,
     "an origin line whose address is neither the packet's origin nor the message's", "",
     {BOTH(Takes()), BOTH(Takes())}},
    // The file's name.
    {FindingKind::NameCrashmailSkips, FindingLevel::Note, true,
     "a file name crashmail does not toss (anything but eight characters and .pkt)", "",
     {BOTH((TosserOutcome{Left, Home, Whole(Lost), Home, nullptr})), BOTH(Takes())},
     "crashmail tosses only files named with eight characters and \".pkt\""},
    {FindingKind::NameNoTosserTosses, FindingLevel::Note, true,
     "a file name neither tosser tosses (anything not ending in .pkt)", "",
     {BOTH((TosserOutcome{Left, Home, Whole(Lost), Home, nullptr})),
      BOTH((TosserOutcome{Left, Home, Whole(Lost), Home, nullptr}))},
     "crashmail and hpt toss only files whose names end in \".pkt\""},
};
// clang-format on

#undef BOTH

// Each kind's name in lower-case words joined by '-', in the order of the
// enumeration, for the machine-readable check.
const char* const kKindNames[] = {
    "short-packet",
    "wrong-packet-type",
    "capability-copy-zero-from-point",
    "capability-copy-zero-from-node",
    "capability-mismatch",
    "capability-mismatch-from-node",
    "type-two-two-point-lost-to-crashmail",
    "type-two-two-capability-misread",
    "type-two-two-point-lost-to-hpt",
    "type-two-two-domain-read-as-zone",
    "type-two-two-domain-read-as-point",
    "type-two-two-domain-read-as-destination-point",
    "destination-fake-net",
    "origin-zones-disagree",
    "origin-zone-crashmail-misreads",
    "destination-zones-disagree",
    "destination-zone-crashmail-misreads",
    "missing-end",
    "bytes-after-end",
    "message-after-end",
    "cut-in-message-header",
    "cut-in-fields",
    "date-without-zero",
    "date-running-into-fields",
    "field-too-long",
    "subject-too-long-after-short-date",
    "wrong-message-type",
    "zero-inside-text",
    "zero-after-last-line",
    "short-date-empties-text",
    "short-date-empties-text-and-ends-packet",
    "short-date-shifts-fields",
    "short-date-into-to-name",
    "empty-date",
    "text-cut-by-end",
    "text-without-zero",
    "text-cut-in-area-line",
    "empty-text",
    "netmail-of-control-lines-only",
    "control-area-line",
    "lower-case-area-keyword",
    "blank-before-area",
    "empty-area-tag",
    "area-tag-with-trailing-blank",
    "area-tag-with-blank-inside",
    "area-tag-with-control-byte",
    "area-tag-with-del",
    "area-runs-into-control",
    "area-line-ends-with-line-feed",
    "area-line-ends-with-cr-lf",
    "echomail-of-area-line-only",
    "only-area-line",
    "line-feeds-throughout",
    "long-area-line",
    "long-seen-by-or-path",
    "last-line-without-cr",
    "cr-lf-line-ends",
    "lone-line-feed",
    "control-runs-into-another",
    "empty-line-among-control-lines",
    "flags-in-echomail",
    "flags-in-netmail",
    "intl-with-one-address",
    "intl-not-addresses",
    "intl-with-extra-blanks",
    "intl-destinations-disagree",
    "netmail-without-intl",
    "netmail-in-misread-zone",
    "empty-text-in-misread-zone",
    "duplicate-in-packet",
    "duplicate-for-crashmail",
    "duplicate-for-hpt",
    "two-msgids",
    "copy-without-msgid",
    "empty-to-name",
    "empty-from-name",
    "no-msgid",
    "eight-bit-without-chrs",
    "no-origin",
    "no-origin-with-seen-by",
    "origin-without-address",
    "origin-text-after-address",
    "origin-of-another-node",
    "name-crashmail-skips",
    "name-no-tosser-tosses",
};
// Stops the build when a kind is added to one of the two arrays and not to the other. Each size is
// divided by that of its own element, as a row is far bigger than a pointer to a name. Only the
// counts are compared: two names swapped, or a kind put in a different place than in the
// enumeration, would pass. A new kind therefore needs its enumerator, its row and its name at the
// same position in all three lists.
static_assert(sizeof kKindNames / sizeof kKindNames[0] == sizeof kKinds / sizeof kKinds[0]);

}  // namespace

// Uses the enumerator's value as the index, which works because the enumeration gives no explicit
// values and so counts from 0: ZeroInsideText is 27, and entry 27 is "zero-inside-text". The
// result points to a string literal, so it stays valid for the whole run and the caller must not
// free it. The names go into the machine-readable output, so rewording one changes what programs
// reading that output see.
const char* KindName(FindingKind kind) {
  // The cast is needed because an enum class does not convert to an index by itself. The kind must
  // be one of the enumerators; a number cast to the type from elsewhere could point past the
  // array.
  return kKindNames[static_cast<std::size_t>(kind)];
}

// Gives callers the whole table to walk, such as for lists of every kind. The count is written
// without a test, so the pointer must not be null. The rows stay owned by this file and are never
// freed or altered.
const KindEntry* KindEntries(std::size_t* count) {
  *count = sizeof kKinds / sizeof kKinds[0];
  // The array turns into a pointer to its first row here and loses its length, which is why the
  // count has to travel beside it.
  return kKinds;
}

// Finds the row by its kind field and not by position, so unlike KindName it would still be right
// if the rows stood in another order. The reference is to the table itself: it stays valid for the
// whole run, and callers can keep it or the strings in it.
const KindEntry& KindOf(FindingKind kind) {
  // The loop variable must be a reference. With a copy of each row, the function would return a
  // reference to a local that is gone when it ends.
  for (const KindEntry& entry : kKinds) {
    // The first match wins, so a second row for the same kind would never be read. Keep one row to
    // a kind.
    if (entry.kind == kind) return entry;
  }
  // Reached only for a kind without a row. A function that returns a reference has to refer to
  // something, so it gives the first row, ShortPacket's; such a kind would be described as a short
  // packet, with no other sign that its row is absent.
  return kKinds[0];
}
