/*
 * Tells what two mail tossers, crashmail and hpt, do with a packet when a given kind of finding is
 * in it. A table holds one row a kind with four outcomes, crashmail's two set-ups at 0 and 1 and
 * hpt's at 2 and 3, and the code below indexes by that order. For one kind, the row is looked up,
 * judged for harm to set its level, and worded as a sentence. For a whole packet, OutcomePredictor
 * merges the outcomes of many kinds: the packet's own findings go in first, then each message in
 * packet order, since a set-up that stops at one message reaches none after it. The render
 * functions then put the merged outcomes into words, telling set-ups apart only where they differ.
 */
#include "inspect/tosser_outcomes.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using enum PacketFate;
using enum Stored;

// The two flags are cut, then changed. Whole, Cut and Changed differ only in which of them they
// set, and the place is the area or NETMAIL the message was meant for unless a row says otherwise.
constexpr MessageFate Whole(Stored where = Home) {
  return MessageFate{where, false, false};
}
constexpr MessageFate Cut(Stored where = Home) {
  return MessageFate{where, true, false};
}
// Says only that the stored copy differs. How it differs stands in the row's change text or the
// outcome's own, and a row that has neither leaves the change untold.
constexpr MessageFate Changed(Stored where = Home) {
  return MessageFate{where, false, true};
}

// Tossed, this message stored as given; the messages before and after it home.
constexpr TosserOutcome Takes(MessageFate message = Whole(), const char* words = nullptr) {
  // Null words mean the tosser logs nothing about it, while "" means it logs something that has no
  // fixed wording. The renderers say "without a word" only for null, so the two must not be
  // swapped.
  return TosserOutcome{Tossed, Home, message, Home, words};
}

// The packet renamed (or, with Tossed, deleted) having stored what came
// whole before this message, and this one as given; none after it.
constexpr TosserOutcome Stops(PacketFate packet, MessageFate message = Whole(Lost),
                              const char* words = nullptr) {
  // The place for what comes after is Lost, and for a message's kind that is how Message knows the
  // set-up reads no further, even where the packet's fate is Tossed.
  return TosserOutcome{packet, Home, message, Lost, words};
}

// Stored as it is, but where a copy of it was tossed before: stored there.
// hpt and crashmail look for copies among echomails only.
constexpr TosserOutcome IfTossedBefore(Stored where) {
  // The last value is the condition under which the place in the message's fate holds. Message
  // does not apply such a place; it keeps it apart as what would happen if the condition were met.
  TosserOutcome outcome{Tossed, Home,    Whole(where),
                        Home,   nullptr, "a copy of it was tossed before"};
  outcome.echomailOnly = true;
  return outcome;
}

// The reasons the tossers part ways, after the checker's fact.
constexpr const char* kHptFirstCrashmailSecond = "hpt reads the first, crashmail the second";
constexpr const char* kShortDate =
    "crashmail reads the date only up to its first zero, so the fields after it shift";
constexpr const char* kReadAsNetmail =
    "both tossers read the message as a netmail (filed in NETMAIL when it is addressed to them)";

// Tossed, its echomails filed in BAD, its netmails stored as they are.
constexpr TosserOutcome EchoToBad(const char* words) {
  // The packet stays Tossed and what follows stays home, so the tosser goes on reading. Being for
  // echomails only, the outcome is passed over by Packet and applied by Message to each echomail
  // in turn.
  TosserOutcome outcome{Tossed, Home, Whole(Bad), Home, words};
  outcome.echomailOnly = true;
  return outcome;
}

// At the packet's first echomail, the packet renamed: what came before it
// stored, nothing from it on.
constexpr TosserOutcome EchoStops(PacketFate packet, const char* words) {
  // A fate other than Tossed together with echomailOnly is the pair by which Message knows to stop
  // a set-up at the first echomail. Netmails before it are handled as if the finding were not
  // there.
  TosserOutcome outcome{packet, Home, Whole(Lost), Lost, words};
  outcome.echomailOnly = true;
  return outcome;
}

// An outcome whose tosser logs a second piece too.
constexpr TosserOutcome AndLogs(TosserOutcome outcome, const char* words) {
  // The second piece reaches the predictor's logs through Words. The sentence for a single kind
  // quotes the first piece alone, so the more telling one belongs in words.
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
     {BOTH(Takes()), Takes(), Stops(RenamedSec, Whole(Lost), "Password Error for")}},
    {FindingKind::DestinationFakeNet, FindingLevel::Warning, true,
     "a destination net of 0xFFFF, a point's fake net", "",
     {BOTH(Takes()), Takes(),
      AndLogs(EchoStops(RenamedNtu, "is not for us or our links"), "addressed to")}},
    {FindingKind::OriginZonesDisagree, FindingLevel::Warning, true,
     "an origin zone at offset 34 other than the one at 46", "",
     {BOTH(Takes()), EchoToBad("Sender not active for this area"),
      EchoStops(RenamedSec, "No Link for")},
     kHptFirstCrashmailSecond},
    {FindingKind::OriginZoneCrashmailMisreads, FindingLevel::Warning, true,
     "an origin zone at offset 46 other than the one at 34, which is the destination's", "",
     {Takes(), EchoToBad("doesn't receive"), BOTH(Takes())}, kHptFirstCrashmailSecond},
    {FindingKind::DestinationZonesDisagree, FindingLevel::Warning, true,
     "a destination zone at offset 36 other than the one at 48", "",
     {BOTH(Takes()), Takes(), EchoStops(RenamedNtu, "is not for us or our links")},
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
    {FindingKind::WrongMessageType, FindingLevel::Warning, false, "a message type other than 2",
     "",
     {BOTH(Stops(RenamedBad, Whole(Lost), "Unknown message type")),
      BOTH(Stops(RenamedBad, Whole(Lost), "unknown data at the end of pkt file"))}},
    {FindingKind::ZeroInsideText, FindingLevel::Warning, false, "a zero byte inside a text", "",
     {BOTH(Stops(RenamedBad, Cut(), "Unknown message type")),
      BOTH(Stops(RenamedBad, Cut(), "unknown data at the end of pkt file"))}},
    {FindingKind::ZeroAfterLastLine, FindingLevel::Warning, false,
     "a stray zero byte between a text's end and the next message",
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
    {FindingKind::LongAreaLine, FindingLevel::Warning, false, "an AREA line of 198 bytes or more",
     "with the line cut and the rest of it a line of text",
     {BOTH(Takes(Changed())), BOTH(Takes())}},
    {FindingKind::LongSeenByOrPath, FindingLevel::Warning, false,
     "a SEEN-BY or PATH line of 198 bytes or more",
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
     {BOTH((TosserOutcome{Tossed, Home, Whole(Bad), Home, nullptr,
                          "a message with its last MSGID was tossed before"})),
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
    "wrong-message-type",
    "zero-inside-text",
    "zero-after-last-line",
    "short-date-empties-text",
    "short-date-empties-text-and-ends-packet",
    "short-date-shifts-fields",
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
    "flags-in-echomail",
    "flags-in-netmail",
    "intl-with-one-address",
    "intl-not-addresses",
    "intl-with-extra-blanks",
    "intl-destinations-disagree",
    "netmail-without-intl",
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
    "origin-without-address",
    "origin-text-after-address",
    "origin-of-another-node",
    "name-crashmail-skips",
    "name-no-tosser-tosses",
};
// This ties the two counts together but not the order. KindName takes a kind's number as its
// index, so a new kind's name must go in the same place here as in the enumeration; two names
// swapped would still compile.
static_assert(sizeof kKindNames / sizeof kKindNames[0] == sizeof kKinds / sizeof kKinds[0]);

// What each set-up does whatever the kind: the words it logs when it
// renames a packet (.bad, .sec, .ntu), and what it adds to a message it
// stores in BAD, with the words it logs then.
struct SetUpHabits {
  // Indexed 0 for .bad, 1 for .sec and 2 for .ntu, as SetFate works it out from the packet's fate.
  const char* renamed[3];
  // Message puts this in front of the other changes of a message that ends in BAD.
  const char* badChange;
  // Null where the set-up logs no fixed words on filing in BAD. LogsOfItsOwn relies on that to let
  // "without a word" be said of it.
  const char* badWords;
  // Null for crashmail's set-ups, which then add nothing. It also describes a copy that would go
  // to DUPE only if its condition held.
  const char* dupeChange;  // for a set-up with a DUPE area
};
// In the order of the outcome columns: crashmail without and with security, then hpt from
// LocalInbound and from ProtInbound.
const SetUpHabits kHabits[TOSSER_SET_UPS] = {
    {{"to .bad", "to .sec", "to .ntu"},
     "with its AREA line kept and lines of crashmail's own on the packet and the error",
     nullptr,
     nullptr},
    {{"to .bad", "to .sec", "to .ntu"},
     "with its AREA line kept and lines of crashmail's own on the packet and the error",
     nullptr,
     nullptr},
    {{"Renaming pkt/arc to .bad", "Renaming pkt/arc to .sec", "Renaming pkt/arc to .ntu"},
     "with its AREA line kept and lines of hpt's own on the sender and the reason",
     "Badmail reason:",
     "with its AREA line kept and its SEEN-BY lines hpt's own"},
    {{"Renaming pkt/arc to .bad", "Renaming pkt/arc to .sec", "Renaming pkt/arc to .ntu"},
     "with its AREA line kept and lines of hpt's own on the sender and the reason",
     "Badmail reason:",
     "with its AREA line kept and its SEEN-BY lines hpt's own"},
};

}  // namespace

// The kind must be one of the enumeration's own values, as its number is used directly as the
// index. The string returned is a literal that the caller does not own.
const char* KindName(FindingKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

namespace {

// Kinds where nothing can follow the message: the packet ends in it.
bool EndsThePacket(FindingKind kind) {
  // For these kinds the place given for later messages means nothing, since there are none. A text
  // without its zero shows why this matters: hpt's outcome there is Stops(Tossed, Whole()), whose
  // after is Lost, and without this list it would be told as losing messages that do not exist.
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

// DUPE is a right place for a copy, so it does no harm. NETMAIL counts as misplaced because a
// netmail in its own place is written Home in the table; Lost counts as well.
bool Misplaced(Stored where) {
  return where != Home && where != Dupe;
}

// Whether a set-up refuses the packet, or loses, cuts or misfiles one of
// its messages.
bool Harms(const KindEntry& entry, const TosserOutcome& outcome) {
  // A file left as it was waits for someone to look: nothing of it is lost.
  if (outcome.packet == Left) return false;
  // What comes after is judged only for a message's kind that leaves room for more messages. Stops
  // sets it to Lost even for kinds where nothing can follow.
  const bool follows = !entry.aboutPacket && !EndsThePacket(entry.kind);
  // A change alone is no harm: a text with CR LF line ends, which hpt stores without its line
  // feeds, keeps the level its row gives it.
  return IsRenamed(outcome.packet) || Misplaced(outcome.before) ||
         Misplaced(outcome.message.where) || outcome.message.cut ||
         (follows && Misplaced(outcome.after));
}

// The netmail flag matters for Home alone. Lost has no name and gives an empty string, so callers
// must ask only about places where something was stored.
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
  // A negative count stands for an unknown one and leaves the number out. One gives "the 1 message
  // before it" and three "the 3 messages before it"; Doing does not ask when the count is 0.
  return before < 0 ? "the messages before it" : "the " + Messages(before) + " before it";
}

// One part comes out as it is, two as "a and b", three as "a, b and c", and none as an empty
// string.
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
  // Crashmail's set-ups have no words for BAD, so this is true for them only when the packet is
  // renamed; for hpt, filing in BAD is enough.
  return IsRenamed(outcome.packet) ||
         (outcome.message.where == Bad && kHabits[setUp].badWords != nullptr);
}

// What one set-up does, without the tosser's name: "stores the 1 message
// before it and a cut copy of this one in NETMAIL, and deletes the packet".
std::string Doing(const KindEntry& entry, const TosserOutcome& outcome, const OutcomeFacts& facts,
                  int setUp, bool plural = false) {
  // The verbs, for one tosser or for both.
  const auto verb = [plural](const char* one) {
    // The plural is made by dropping the last letter, so each verb passed in must be one that only
    // adds an s, as "stores" and "loses" do.
    std::string word = one;
    if (plural) word.pop_back();
    return word;
  };
  // Home adds nothing, as the usual place needs no telling; any other place is named, as in " in
  // BAD".
  const auto where = [&](Stored place) {
    return place == Home ? std::string() : std::string(" in ") + PlaceName(place, facts.netmail);
  };
  const MessageFate& message = outcome.message;
  const bool messageLevel = !entry.aboutPacket;
  const bool follows = messageLevel && !EndsThePacket(entry.kind);
  // Taken as it came: nothing more to say.
  if (outcome.packet == Tossed && message.where == Home && !message.cut && !message.changed &&
      !(follows && outcome.after == Lost)) {
    // This returns before any logged words are added. An empty to name, which hpt logs but stores
    // untouched, is therefore told as "stores it as it is" with no quotation after it.
    return verb("stores") + (messageLevel ? " it as it is" : " its messages");
  }
  // The things stored are gathered in packet order, so that they can share one verb: "stores the 2
  // messages before it and a cut copy of this one in NETMAIL".
  std::vector<std::string> stored;
  // The messages before it are worth naming where the tosser stops here.
  const bool stops = outcome.packet != Tossed || message.where == Lost || EndsThePacket(entry.kind);
  // A count of 0 means there is nothing before this message to speak of, while a negative one, for
  // a count not known, still gets its mention.
  if (messageLevel && facts.before != 0 && outcome.before != Lost && stops) {
    stored.push_back(BeforeIt(facts.before) + where(outcome.before));
  }
  if (message.where != Lost) {
    // "This one" reads right only after the messages before it were named. A packet's kind never
    // names those, so it always gets "its messages".
    std::string it = !stored.empty() ? "this one" : messageLevel ? "this message" : "its messages";
    if (message.cut) it = (messageLevel ? "a cut copy of " : "cut copies of ") + it;
    it += where(message.where);
    // An empty change text is skipped, so the sentence does not end in a stray blank.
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
    // Said only for a renamed packet. With Tossed, the clauses on dropped and lost messages tell
    // the loss, and a packet left in place was not read at all.
    clauses.push_back(verb("stores") + " nothing of it");
  }
  if (message.where == Lost && messageLevel && outcome.packet != Left) {
    clauses.push_back(verb("drops") + " this message");
  }
  // With a wrong message type and no message before it, crashmail's clauses come to "stores
  // nothing of it", "drops this message", "loses every message after it" and "renames the packet
  // .bad".
  if (follows && outcome.after == Lost) {
    clauses.push_back(verb("loses") + " every message after it");
  }
  switch (outcome.packet) {
    case Tossed:
      // Deleting a tossed packet is the normal course and goes unsaid, unless something in it was
      // lost, cut or misfiled and the deleted file held it as it was sent.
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
  // Two clauses are joined by " and ", or by ", and " when the first has a comma inside it. Three
  // or more get commas between them and ", and " before the last.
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
    // Reached only with null words: "" fails both tests, as the tosser does log something then. A
    // rename, or hpt's filing in BAD, is not silent either, even where the row gives no words.
    doing += ", without a word";
  }
  return doing;
}

// Two outcomes that are the same here are told once, for both set-ups. The condition,
// echomailOnly, the second piece of words and the outcome's own change are not compared, so rows
// that differ in those alone are merged. A field that Doing comes to use must be added here too.
// Words are compared by their text, since equal literals need not share an address.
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
  // The index at is that of the tosser's first set-up, 0 for crashmail and 2 for hpt, and the
  // second stands right after it.
  const TosserOutcome& a = entry.outcomes[at];
  const TosserOutcome& b = entry.outcomes[at + 1];
  if (Same(a, b)) return std::string(name) + " " + Doing(entry, a, facts, at);
  // For a capability word that does not agree, from a point, this gives: crashmail without
  // security stores its messages, but with security stores its messages in BAD and deletes the
  // packet ("doesn't receive").
  return std::string(name) + " " + first + " " + Doing(entry, a, facts, at) + ", but " + second +
         " " + Doing(entry, b, facts, at + 1);
}

}  // namespace

// The pointer must not be null, as the count is written through it at once. The table is static,
// so the entries stay valid for the whole run and are not the caller's to free.
const KindEntry* KindEntries(std::size_t* count) {
  *count = sizeof kKinds / sizeof kKinds[0];
  return kKinds;
}

// Searches by the kind itself, not by its number, so the rows need not stand in the enumeration's
// order. The reference is to the static table and can be kept.
const KindEntry& KindOf(FindingKind kind) {
  for (const KindEntry& entry : kKinds) {
    if (entry.kind == kind) return entry;
  }
  // A kind without a row gets the first one, so that a reference can be returned in any case; the
  // caller cannot tell this from a true match.
  return kKinds[0];
}

FindingLevel FindingLevelOf(FindingKind kind) {
  const KindEntry& entry = KindOf(kind);
  // Harm in any one of the four set-ups is enough for an Error, whatever the row says. An empty
  // area tag is a Warning in its row but an Error here, as its message lands in NETMAIL or BAD. An
  // empty to name harms nothing and stays a Note.
  for (const TosserOutcome& outcome : entry.outcomes) {
    if (Harms(entry, outcome)) return FindingLevel::Error;
  }
  return entry.level;
}

std::string RenderConsequence(FindingKind kind, const OutcomeFacts& facts) {
  const KindEntry& entry = KindOf(kind);
  const TosserOutcome* all = entry.outcomes;
  // Comparing the other three with the first is enough, as sameness carries over between them. A
  // text that opens with ^AAREA: then reads "crashmail and hpt store this message in NETMAIL and
  // delete the packet, without a word".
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
      // Only null words count as silent here, not "". With the packet Tossed, a message merely
      // filed in the wrong place counts as well, since Harms is asked last.
      if (outcome.words == nullptr &&
          (outcome.message.where == Lost || outcome.message.cut || outcome.packet == Tossed) &&
          Harms(entry, outcome)) {
        return true;
      }
    }
    return false;
  };
  // The order changes only when hpt alone is silent. For a packet cut inside a text, hpt stores a
  // cut copy without a word while crashmail logs an error, so hpt comes first; when both or
  // neither are silent, crashmail does.
  if (silentLoss(2) && !silentLoss(0)) return hpt + "; " + crashmail;
  return crashmail + "; " + hpt;
}

// The reason must point to a string, an empty one where the row has none to give; the fact then
// comes back unchanged.
std::string FactWithWhy(FindingKind kind, const std::string& fact) {
  const char* why = KindOf(kind).why;
  return *why == '\0' ? fact : fact + ": " + why;
}

// Short fixed names for the four set-ups. The switch has no default, so a compiler that warns of
// unhandled enumerators points here when a set-up is added; until it has a case, a new one would
// be named "hpt-prot".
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

// Unlike PlaceName, this has a word for every place, Lost included, and Home reads the same for a
// netmail and an echomail.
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
  // The numbers serve only to be compared in Place. Lost must stay the highest, so that no other
  // finding brings a dropped message back.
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
  // Compares the text, not the pointer, and keeps the order in which pieces first came. Only the
  // pointers are kept, so the pieces must outlive the list, as the table's literals do.
  for (const char* had : pieces) {
    if (std::string_view(had) == piece) return;
  }
  pieces.push_back(piece);
}

// What a set-up's words add to what it logs: null says nothing.
void Words(const char* words, std::vector<const char*>& logged, bool& other) {
  // The flag is only ever set here, never cleared, so one finding with unfixed words is enough to
  // keep Doing from saying "without a word".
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
  // Only a higher rank replaces the place, so the order of the findings does not matter: DUPE and
  // then BAD gives BAD, and so does BAD and then DUPE.
  if (Rank(where) > Rank(outcome.stored)) outcome.stored = where;
}

// A packet's fate set where none was yet, with the words a rename logs.
void SetFate(PacketOutcome& packet, PacketFate fate, int setUp) {
  // The first fate other than Tossed stands, and later ones are dropped together with the words
  // their rename would log. A packet is renamed only once.
  if (packet.fate != Tossed) return;
  packet.fate = fate;
  if (IsRenamed(fate)) {
    // A packet that is left where it is does not come here, so the last choice can only be .ntu.
    const int which = fate == RenamedBad ? 0 : fate == RenamedSec ? 1 : 2;
    Once(packet.logged, kHabits[setUp].renamed[which]);
  }
}

// Whether a message's kind has the set-up drop it as it reads it, and
// read no further.
bool DropsAsRead(FindingKind kind, int setUp) {
  const KindEntry& entry = KindOf(kind);
  const TosserOutcome& outcome = entry.outcomes[setUp];
  // Both this message and those after it must be Lost. An empty text under crashmail does not
  // count: the message is killed, but the tosser handles it and reads on, so the message's other
  // findings still log their words.
  return !entry.aboutPacket && outcome.condition == nullptr && outcome.message.where == Lost &&
         outcome.after == Lost;
}

// The change a kind makes in a set-up.
const char* ChangeOf(const KindEntry& entry, const TosserOutcome& outcome) {
  // The set-up's own text goes before the one the row gives for all. The result can be empty,
  // which callers test for before they use it.
  return outcome.change != nullptr ? outcome.change : entry.change;
}

}  // namespace

// Findings about the packet as a whole are kept, because Message applies them again to each
// message. They have to be noted before the first message to reach all of them. A kind about a
// message may come here too: it is not kept, but its fate and words still count for the packet.
void OutcomePredictor::Packet(FindingKind kind) {
  const KindEntry& entry = KindOf(kind);
  if (entry.aboutPacket) {
    for (FindingKind had : packetKinds_) {
      // A packet finding noted twice is ignored the second time, before it can touch any set-up.
      if (had == kind) return;
    }
    packetKinds_.push_back(kind);
  }
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    // A set-up that stopped at an earlier message has read no further, so something found later,
    // such as bytes after the end, changes neither its fate nor its log.
    if (stopped_[at]) continue;
    const TosserOutcome& outcome = entry.outcomes[at];
    // Told with the echomail it stops at.
    if (outcome.echomailOnly && entry.aboutPacket) continue;
    PacketOutcome& packet = packet_[at];
    // With an outcome of Tossed this changes nothing, so it can be called for each finding without
    // a test.
    SetFate(packet, outcome.packet, at);
    Words(outcome, packet.logged, packet.logsOther);
  }
}

// Call it once for each message, in packet order, as stopped_ and packet_ carry over from one call
// to the next. The flag netmail makes NETMAIL the message's home, while readAsNetmail decides
// whether outcomes for echomails only pass it by; the two are separate because a tosser may take a
// message for something other than what it was meant to be.
void OutcomePredictor::Message(const std::vector<FindingKind>& kinds, bool netmail,
                               MessageOutcome outcomes[TOSSER_SET_UPS], bool readAsNetmail) {
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    MessageOutcome& message = outcomes[at];
    // All that an earlier call left in the array is cleared, so the caller can use the same one
    // again.
    message = MessageOutcome{};
    if (stopped_[at]) {
      message.stored = Lost;
      message.unreached = true;
      continue;
    }
    // A message the tosser drops as it reads it (cut, too long, of a wrong
    // type) and stops there, it never handles: it logs only what dropped it.
    const bool dropped = std::any_of(kinds.begin(), kinds.end(),
                                     [at](FindingKind kind) { return DropsAsRead(kind, at); });
    // The packet's own findings reach every message in it; a packet the
    // tosser does not read past its header, it reads no message of.
    for (FindingKind kind : packetKinds_) {
      const KindEntry& entry = KindOf(kind);
      const TosserOutcome& outcome = entry.outcomes[at];
      if (outcome.echomailOnly && readAsNetmail) continue;
      // Packet left these words out, so they are logged here, with the echomail that sets them
      // off. A message dropped while it is read does not get as far as that check.
      if (outcome.echomailOnly && !dropped) Words(outcome, message.logged, message.logsOther);
      if (outcome.echomailOnly && outcome.packet != Tossed) {
        // The tosser stops at this echomail.
        if (!message.stopsHere) message.fate = outcome.packet;
        message.stopsHere = true;
        // Stored directly, without Place, as nothing ranks above Lost. If several packet findings
        // stop the set-up here, the first one's fate is kept.
        message.stored = Lost;
        continue;
      }
      // Without echomailOnly, a packet finding that loses its messages means the set-up refuses or
      // skips the whole file, as with a wrong packet type or a name it does not toss.
      if (outcome.message.where == Lost) message.unreached = true;
      Place(message, outcome.message.where);
      message.cut = message.cut || outcome.message.cut;
      if (outcome.message.changed && *ChangeOf(entry, outcome) != '\0') {
        Once(message.changes, ChangeOf(entry, outcome));
      }
    }
    if (message.unreached) {
      // Starting afresh removes places, changes and words that other packet findings had already
      // added, as none of them apply to a message never read. The set-up is not marked as stopped,
      // but the kept packet findings give the next message the same answer.
      message = MessageOutcome{};
      message.stored = Lost;
      message.unreached = true;
      continue;
    }
    for (FindingKind kind : kinds) {
      const KindEntry& entry = KindOf(kind);
      const TosserOutcome& outcome = entry.outcomes[at];
      // A conditional outcome is set aside whole: its place, words and fate are not merged with
      // the rest. Should two findings bring a condition, the later one is told.
      if (outcome.condition != nullptr) {
        if (outcome.echomailOnly && readAsNetmail) continue;
        message.condition = outcome.condition;
        message.ifStored = outcome.message.where;
        continue;
      }
      Place(message, outcome.message.where);
      message.cut = message.cut || outcome.message.cut;
      if (outcome.message.changed && *ChangeOf(entry, outcome) != '\0') {
        Once(message.changes, ChangeOf(entry, outcome));
      }
      // For a dropped message, only the findings that drop it log anything. The others may still
      // change its place, but Lost outranks that.
      if (!dropped || DropsAsRead(kind, at)) Words(outcome, message.logged, message.logsOther);
      // The fate can be Tossed here, as when hpt meets a packet cut inside a text: it stops, yet
      // deletes the packet as if all were well. Findings about the packet are left out because
      // Packet has already set their fate.
      if (!entry.aboutPacket && (outcome.packet != Tossed || outcome.after == Lost)) {
        if (!message.stopsHere) message.fate = outcome.packet;
        message.stopsHere = true;
      }
    }
    // A netmail in NETMAIL is where it belongs. This has to come before the tests below, which
    // take any place but Home as filed elsewhere.
    if (netmail && message.stored == Netmail) message.stored = Home;
    // A message filed elsewhere is not looked at as a copy.
    if (message.stored != Home) message.condition = nullptr;
    // A cut copy is told as cut: what the tosser does to its remains is
    // no part of the message as it was sent.
    if (message.stored == Lost || message.cut) message.changes.clear();
    // What a tosser adds to every message it files in BAD.
    if (message.stored == Bad) {
      // Put first, ahead of the findings' own changes. As the changes of a cut message were
      // cleared just above, this is the only one told for a cut copy in BAD.
      message.changes.insert(message.changes.begin(), kHabits[at].badChange);
      if (kHabits[at].badWords != nullptr) Once(message.logged, kHabits[at].badWords);
    }
    // Set-ups without a text for DUPE add nothing, which keeps null pointers out of the list.
    if (message.stored == Dupe && kHabits[at].dupeChange != nullptr) {
      message.changes.insert(message.changes.begin(), kHabits[at].dupeChange);
    }
    // A copy filed in DUPE on the condition is changed as any other there.
    if (message.condition != nullptr && message.ifStored == Dupe) {
      message.ifChange = kHabits[at].dupeChange;
    }
    if (message.stopsHere) {
      // Marked only now, once this message's own outcome is complete: it is told in full, and the
      // next call finds the set-up stopped. SetFate keeps a fate that a packet finding set
      // earlier.
      stopped_[at] = true;
      SetFate(packet_[at], message.fate, at);
    }
  }
}

namespace {

// Drops the final s for the plural, so "never reads" becomes "never read"; a verb that does not
// end that way must not be passed.
std::string Verb(const char* verb, bool plural) {
  std::string word = verb;
  if (plural) word.pop_back();
  return word;
}

// Two pieces come out as ("one", "two") with a blank before the bracket, and the closing quote is
// added at the end. No pieces give an empty string, so the result can be appended without a test.
std::string Quoted(const std::vector<const char*>& logged) {
  std::string said;
  for (const char* piece : logged) {
    said += said.empty() ? " (\"" : "\", \"";
    said += piece;
  }
  return said.empty() ? said : said + "\")";
}

// Meant for the three renamed fates alone; anything else would come out as ".ntu".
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
  // Asked first because such a message is marked Lost as well, and would otherwise be told as
  // dropped by a tosser that never came to it.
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
    // Said only when nothing else was added, so that "as it is" cannot stand beside a cut or a
    // change.
    if (message.stored == Home && !message.cut && message.changes.empty()) doing += " as it is";
    for (std::size_t i = 0; i < message.changes.size(); ++i) {
      doing += i == 0 ? " " : " and ";
      doing += message.changes[i];
    }
  }
  // For a packet cut inside a text, with no other finding, hpt's part reads: stores it cut,
  // deletes the packet and loses any message after it, without a word.
  if (message.stopsHere) {
    doing += ", " + PacketClause(message.fate, plural) + " and " + Verb("loses", plural) +
             " any message after it";
  }
  // A stop that renames the packet is not counted as silent by itself, since the rename's words go
  // into the packet's log. Storing in DUPE does count here, though Harms does not take it for
  // harm.
  const bool hurt = message.stored != Home || message.cut || !message.changes.empty() ||
                    (message.stopsHere && !IsRenamed(message.fate));
  if (!message.logged.empty()) {
    doing += Quoted(message.logged);
  } else if (hurt && !message.logsOther) {
    doing += ", without a word";
  }
  // The condition is still set only for a message stored at home. An echomail without a MSGID, and
  // nothing else found, gives for hpt: stores it as it is; if a copy of it was tossed before,
  // stores it in DUPE with its AREA line kept and its SEEN-BY lines hpt's own.
  if (message.condition != nullptr) {
    doing += std::string("; if ") + message.condition + ", " + Verb("stores", plural) + " it in " +
             PlaceName(message.ifStored, netmail);
    if (message.ifChange != nullptr) doing += std::string(" ") + message.ifChange;
  }
  return doing;
}

std::string SetUpsPart(const std::string& name, const char* first, const char* second,
                       const std::string& a, const std::string& b) {
  // Compares the finished texts, so a difference between the set-ups that no wording shows does
  // not split the sentence.
  if (a == b) return name + " " + a;
  return name + " " + first + " " + a + ", but " + second + " " + b;
}

}  // namespace

// Takes the array as Message filled it, with all its set-ups, and the same netmail flag, which
// here only chooses the name for the message's home.
std::string RenderMessageOutcome(const MessageOutcome outcomes[TOSSER_SET_UPS], bool netmail) {
  std::string doings[TOSSER_SET_UPS];
  for (int at = 0; at < TOSSER_SET_UPS; ++at)
    doings[at] = Doing(outcomes[at], netmail, false);
  // The parts are compared in the singular. When all agree, the first is worded again in the
  // plural, as "crashmail and hpt" take "store" and not "stores".
  if (doings[0] == doings[1] && doings[0] == doings[2] && doings[0] == doings[3]) {
    return "crashmail and hpt " + Doing(outcomes[0], netmail, true);
  }
  return SetUpsPart("crashmail", "without security", "with security", doings[0], doings[1]) + "; " +
         SetUpsPart("hpt", "from LocalInbound", "from ProtInbound", doings[2], doings[3]);
}

// To be asked once all messages have gone through Message, since any of them can still stop a
// set-up and settle the packet's fate.
std::string RenderPacketOutcome(const OutcomePredictor& predictor) {
  std::string doings[TOSSER_SET_UPS];
  bool any = false;
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    const PacketOutcome& packet = predictor.Fate(at);
    // A set-up counts when its packet is not simply tossed or when it logged fixed words. Words
    // that differ from packet to packet are not enough, as there is nothing to quote.
    if (packet.fate != Tossed || !packet.logged.empty()) any = true;
    doings[at] =
        packet.fate == Tossed ? std::string("tosses the packet") : PacketClause(packet.fate, false);
    doings[at] += Quoted(packet.logged);
  }
  // An empty string tells the caller that every set-up tosses the packet with nothing to report.
  if (!any) return "";
  return SetUpsPart("crashmail", "without security", "with security", doings[0], doings[1]) + "; " +
         SetUpsPart("hpt", "from LocalInbound", "from ProtInbound", doings[2], doings[3]);
}

std::string DescribeKind(FindingKind kind) {
  // The default facts stand for no packet in particular, so this describes the kind in general.
  return std::string(KindOf(kind).summary) + ": " + RenderConsequence(kind, OutcomeFacts{});
}

std::string DescribeKinds(FindingLevel level) {
  std::string list;
  for (const KindEntry& entry : kKinds) {
    // Goes by the level worked out from harm and not the one written in the row, so a kind entered
    // as a Warning is listed under Error when any set-up harms a message. The kinds come in table
    // order, one to a line, each line ending in a line feed; a level without kinds gives an empty
    // string.
    if (FindingLevelOf(entry.kind) == level) list += DescribeKind(entry.kind) + "\n";
  }
  return list;
}
