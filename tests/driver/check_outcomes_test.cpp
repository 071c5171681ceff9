// What skelda-view --check says of a packet, held against what the real
// tossers do with it: every row is a packet built by hand from FTS-0001,
// FSC-0039/0048 and FTS-0004, and the kind of finding it must get; crashmail
// (a directory of its own without security; its inbound with security) and
// hpt (LocalInbound; ProtInbound) toss it, and what each did is compared
// with what the product's own table (tossers/tosser_table.cpp) says of
// that kind. A false entry in the table fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inspect/packet_check.h"
#include "inspect/packet_source.h"
#include "support/test_support.h"
#include "tests/driver/tossers.h"
#include "tests/tossers/json.h"
#include "tossers/tosser_outcomes.h"

namespace {

// A Type 2+ header from 2:250/100.7 to 2:250/100, made 5 March 1996
// 14:07:09, capability word 0x0001 and its copy 0x0100.
const std::string kHeader =
    Hex("64 00 64 00 cc 07 02 00 05 00 0e 00 07 00 09 00 00 00 02 00 fa 00 fa 00 00 00"
        "00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 01 00 00 01 00 02 00 02 00 07 00 00 00"
        "59 41 42 21");
// The same from the node 2:250/1, with no point.
const std::string kBossHeader = [] {
  std::string header = kHeader;
  header[0] = 1;
  header[50] = 0;
  return header;
}();
const std::string kDate = "05 Mar 96  14:07:09";
const std::string kFields = std::string("All\0Sysop\0Test\0", 15);
// Every fixture's text holds this: a stored text without it was cut.
const char* const kEndMark = "ENDMARK";

std::string Header(const std::string& header, int index, char value) {
  std::string changed = header;
  changed[index] = value;
  return changed;
}

// An echomail text of the point 2:250/100.7 (or the one given).
std::string Echo(int serial, const std::string& body = "Hello\rWorld ENDMARK",
                 const std::string& area = "AREA:SKELDA.TEST\r",
                 const std::string& node = "2:250/100.7") {
  char id[16];
  std::snprintf(id, sizeof id, "%08x", 0x2f3a1b00 + serial);
  return area + "\x01MSGID: " + node + " " + id + "\r" + body + "\r--- \r * Origin: Station (" +
         node + ")\r";
}

const std::string kNetmail =
    "\x01INTL 2:250/100 2:250/100\r\x01"
    "FMPT 7\r\x01MSGID: 2:250/100.7 2f3a1b01\rHello ENDMARK\r";

// A packed message, type 2, from 250/fromNode to 250/100, no attributes.
// Its date field is 20 bytes, the date zero-padded; a date of 20
// characters fills it with no zero, and a longer one runs on, its zero
// after it.
std::string Message(const std::string& text, const std::string& date = kDate,
                    const std::string& fields = kFields, char fromNode = 100) {
  std::string field = date;
  if (field.size() <= 20) {
    field.resize(20, '\0');
  } else {
    field += '\0';
  }
  std::string header = Hex("02 00 64 00 64 00 fa 00 fa 00 00 00 00 00");
  header[2] = fromNode;
  return header + field + fields + text + '\0';
}

std::string Packet(const std::vector<std::string>& messages, const std::string& header = kHeader,
                   const std::string& end = std::string(2, '\0')) {
  std::string packet = header;
  for (const std::string& message : messages)
    packet += message;
  return packet + end;
}

std::string Without(const std::string& bytes, std::size_t last) {
  return bytes.substr(0, bytes.size() - last);
}

const std::string kGood = Packet({Message(Echo(1))});
const std::string kFirst = Packet({Message(Echo(1))}, kHeader, "");

using Kind = FindingKind;

// A packet, the kind of finding it must get (none: the packet is clean),
// and how its messages stand around the one the finding is about.
struct Row {
  const char* what;
  std::string packet;
  std::optional<Kind> kind;
  int before = 0;  // whole messages before the finding's message
  int count = 1;   // the message it is about; for a finding about the packet, all its messages
  int after = 0;   // messages after it
  bool netmail = false;         // a netmail's home is NETMAIL
  const char* kept = nullptr;   // a piece of text a store that changes nothing keeps
  const char* added = nullptr;  // a piece of text only a store that changes it holds
  const char* name = "0000abcd.pkt";
  // The text was written without kEndMark (an empty one, an AREA line
  // alone): a store without it is not cut.
  bool unmarked = false;
  std::string area = "SKELDA.TEST";  // the echo area both tossers know
  // The kind harms elsewhere, but no tosser harms this packet for it: its
  // finding is no error here.
  bool harmless = false;
};

// A Type 2.2 header (FSC-0045) from the node 2:250/1 to 2:250/100, no
// origin domain, the given destination domain at 46.
std::string TypeTwoTwoTo(const std::string& domain) {
  return Hex("01 00 64 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 02 00 fa 00 fa 00 00 00"
             "00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 00 00 00 00 00") +
         domain + std::string(8 - domain.size(), '\0') + Hex("00 00 00 00");
}

// A header whose zones at 34/36 say zone 1 where those at 46/48 say 2.
std::string ZonesApart(std::size_t at) {
  std::string header = kHeader;
  header[at] = 1;
  return header;
}

const std::string kLongArea = "LONG." + std::string(195, 'T');

// A SEEN-BY (or PATH) line of the given length, carriage return included,
// of nets and nodes as tossers write them.
std::string SeenBy(const char* keyword, std::size_t length) {
  std::string line = keyword;
  for (int node = 1; line.size() + 1 < length; ++node)
    line += (line.size() == std::strlen(keyword) ? "250/" : " ") + std::to_string(node);
  return line.substr(0, length - 1) + "\r";
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"a clean echomail", kGood, std::nullopt},
      {"a clean netmail", Packet({Message(kNetmail)}), std::nullopt, 0, 1, 0, true},
      {"a clean empty packet", Packet({}), std::nullopt, 0, 0},
      // The packet as a whole.
      {"an empty file", "", Kind::ShortPacket, 0, 0},
      {"a header and nothing else", kHeader, Kind::ShortPacket, 0, 0},
      {"a header and a message type", kHeader + Hex("02 00"), Kind::ShortPacket, 0, 0},
      {"a packet type of 3", Packet({Message(Echo(1))}, Header(kHeader, 18, 3)),
       Kind::WrongPacketType},
      {"a capability copy of 0 from a point",
       Packet({Message(Echo(1))}, Header(Header(kHeader, 40, 0), 41, 0)),
       Kind::CapabilityCopyZeroFromPoint},
      // crashmail with security and hpt's ProtInbound refuse the echomails
      // of such a packet, not its netmails.
      {"a capability copy of 0 from a point, on a packet of netmails",
       Packet({Message(kNetmail)}, Header(Header(kHeader, 40, 0), 41, 0)),
       Kind::CapabilityCopyZeroFromPoint, 0, 1, 0, true, nullptr, nullptr, "0000abcd.pkt", false,
       "SKELDA.TEST", true},
      {"a capability copy of 0 from a node",
       Packet({Message(Echo(1, "Hello\rWorld ENDMARK", "AREA:SKELDA.TEST\r", "2:250/1"), kDate,
                       kFields, 1)},
              Header(Header(kBossHeader, 40, 0), 41, 0)),
       Kind::CapabilityCopyZeroFromNode},
      {"a capability word of 0 with a copy", Packet({Message(Echo(1))}, Header(kHeader, 44, 0)),
       Kind::CapabilityMismatch},
      // "fidonet": zone "fi", points "ne" and "t" where Type 2+ has them.
      {"a Type 2.2 header with a destination domain",
       Packet({Message(Echo(1, "Hello\rWorld ENDMARK", "AREA:SKELDA.TEST\r", "2:250/1"), kDate,
                       kFields, 1)},
              TypeTwoTwoTo("fidonet")),
       Kind::TypeTwoTwoDomainReadAsPoint},
      {"a netmail without INTL in a Type 2.2 packet whose zone crashmail misreads",
       Packet({Message("\x01MSGID: 2:250/1 2f3a1b01\rHello ENDMARK\r", kDate, kFields, 1)},
              TypeTwoTwoTo("x")),
       Kind::NetmailInMisreadZone, 0, 1, 0, true},
      // A tab between the INTL line's words.
      {"a netmail whose INTL line crashmail does not read in such a packet",
       Packet({Message("\x01INTL 2:250/100\t2:250/1\r\x01MSGID: 2:250/1 2f3a1b01\rHello ENDMARK\r",
                       kDate, kFields, 1)},
              TypeTwoTwoTo("x")),
       Kind::NetmailInMisreadZone, 0, 1, 0, true},
      {"an empty text in a Type 2.2 packet whose zone crashmail misreads",
       Packet({Message("", kDate, kFields, 1)}, TypeTwoTwoTo("x")), Kind::EmptyTextInMisreadZone, 0,
       1, 0, true, nullptr, nullptr, "0000abcd.pkt", true},
      {"a Type 2.2 header whose destination domain is read as a zone alone",
       Packet({Message(Echo(1, "Hello\rWorld ENDMARK", "AREA:SKELDA.TEST\r", "2:250/1"), kDate,
                       kFields, 1)},
              TypeTwoTwoTo("x")),
       Kind::TypeTwoTwoDomainReadAsZone},
      {"an origin zone at 34 apart from 46", Packet({Message(Echo(1))}, ZonesApart(34)),
       Kind::OriginZonesDisagree},
      {"an origin zone at 46 apart from 34 and the destination's",
       Packet({Message(Echo(2)), Message(kNetmail)}, Header(kHeader, 46, 3)),
       Kind::OriginZoneCrashmailMisreads, 0, 2},
      {"a destination zone at 48 apart from 36 and the origin's",
       Packet({Message(Echo(1))}, Header(kHeader, 48, 3)), Kind::DestinationZoneCrashmailMisreads},
      {"a blank between AREA: and the tag",
       Packet({Message(Replaced(Echo(1), "AREA:SKELDA.TEST\r", "AREA: SKELDA.TEST\r"))}),
       std::nullopt},
      {"a destination zone at 36 apart from 48", Packet({Message(Echo(1))}, ZonesApart(36)),
       Kind::DestinationZonesDisagree},
      {"no end word", Without(kGood, 2), Kind::MissingEnd},
      {"the last byte missing", Without(kGood, 1), Kind::MissingEnd},
      {"bytes after the end", kGood + "junk", Kind::BytesAfterEnd},
      {"a message after the end", kGood + Message(Echo(2)) + std::string(2, '\0'),
       Kind::MessageAfterEnd, 1},
      {"an end straight after the header", Packet({}) + Message(Echo(1)) + std::string(2, '\0'),
       Kind::MessageAfterEnd},
      // Cut short, or a field without its zero.
      {"cut inside a message header", kGood.substr(0, 68), Kind::CutInMessageHeader},
      {"cut inside the second message header", kFirst + Message(Echo(2)).substr(0, 10),
       Kind::CutInMessageHeader, 1},
      {"cut inside the to name", kGood.substr(0, 94), Kind::CutInFields},
      {"cut inside the subject", kGood.substr(0, 104), Kind::CutInFields},
      {"cut inside the second message's to name", kFirst + Message(Echo(2)).substr(0, 36),
       Kind::CutInFields, 1},
      {"a date running to the packet's end",
       kHeader + Message("").substr(0, 14) + kDate + "X" + "AllSysop", Kind::CutInFields},
      {"cut inside the text", kGood.substr(0, 147), Kind::TextCutByEnd},
      {"the second message cut inside its text", kFirst + Message(Echo(2)).substr(0, 34 + 15 + 40),
       Kind::TextCutByEnd, 1},
      // Too little of the AREA keyword to make an echomail: hpt reads a
      // netmail, and says it has no INTL line.
      {"cut inside the AREA keyword", kHeader + Message("").substr(0, 34 + 15) + "AR",
       Kind::TextCutByEnd, 0, 1, 0, true},
      {"a text without its zero", Without(kGood, 3), Kind::TextWithoutZero},
      {"cut inside the AREA line", kHeader + Message("").substr(0, 34 + 15) + "AREA:SKEL",
       Kind::TextCutInAreaLine},
      {"a date without its zero", Packet({Message(Echo(1), kDate + "X")}), Kind::DateWithoutZero},
      {"a date without its zero in the second of three",
       Packet({Message(Echo(1)), Message(Echo(2), kDate + "X"), Message(Echo(3))}),
       Kind::DateWithoutZero, 1, 1, 1},
      {"a date of 25 characters", Packet({Message(Echo(1), kDate + "XXXXXX")}),
       Kind::DateRunningIntoFields},
      {"a date of 25 characters in the second of three",
       Packet({Message(Echo(1)), Message(Echo(2), kDate + "XXXXXX"), Message(Echo(3))}),
       Kind::DateRunningIntoFields, 1, 1, 1},
      {"a to name of 40 bytes",
       Packet({Message(Echo(1), kDate, std::string(40, 'A') + std::string("\0Sysop\0Test\0", 12))}),
       Kind::FieldTooLong},
      {"a to name of 40 bytes in the second message",
       Packet({Message(Echo(1)),
               Message(Echo(2), kDate, std::string(40, 'A') + std::string("\0B\0C\0", 5))}),
       Kind::FieldTooLong, 1},
      {"a subject of 80 bytes",
       Packet({Message(Echo(1), kDate,
                       std::string("All\0Sysop\0", 10) + std::string(80, 'S') + '\0')}),
       Kind::FieldTooLong},
      // A date of 13 characters, then "All", "Sy" in its field: hpt reads
      // "sop" and "Test" for the names and the text for the subject, too
      // long; crashmail reads All, Sysop and Test, and the text after.
      {"a date of 13 characters, the names after its zero",
       Packet({Message(Echo(1), std::string("05 Mar 96  14\0All\0Sy", 20),
                       std::string("sop\0Test\0", 9))}),
       Kind::SubjectTooLongAfterShortDate, 0, 1, 0, false, nullptr, "Hello"},
      {"a message type of 3", Packet({Replaced(Message(Echo(1)), "\x02", "\x03")}),
       Kind::WrongMessageType},
      // The type word right after a text's zero: the text ended there.
      {"a message of type 1 after a whole one",
       Packet({Message(Echo(1)), Replaced(Message(Echo(2)), "\x02", "\x01")}),
       Kind::WrongMessageType, 1},
      {"a zero byte inside the text",
       Packet({Message(Echo(1, std::string("Hello\rWor\0ld ENDMARK", 20)))}), Kind::ZeroInsideText},
      {"a stray zero between two messages",
       Packet({Message(Echo(1)) + std::string(1, '\0'), Message(Echo(2))}), Kind::ZeroAfterLastLine,
       0, 1, 1},
      // The packet's final zero word cut to one byte, another packet's
      // header appended: after the text's zero, a zero and 64 00.
      {"a second zero after the last line, then bytes that are no message",
       Packet({Message(Echo(1)) + std::string(1, '\0')}, kHeader, kHeader + std::string(2, '\0')),
       Kind::ZeroAfterLastLine},
      {"a zero before the SEEN-BY and PATH lines",
       Packet({Message(Echo(1) + std::string(1, '\0') + "SEEN-BY: 250/100\r\x01PATH: 250/100\r")}),
       Kind::ZeroAfterLastLine},
      {"a zero inside the SEEN-BY line",
       Packet({Message(Echo(1) + "SEEN-BY: 250/1" + std::string(1, '\0') +
                       " 100\r\x01PATH: 250/100\r")}),
       Kind::ZeroAfterLastLine},
      // A date of fewer than 19 characters: crashmail reads the fields after
      // its first zero.
      {"a date of 8 characters", Packet({Message(Echo(1), "5 Mar 96")}),
       Kind::ShortDateEmptiesTextAndEndsPacket},
      {"a date of 14 characters", Packet({Message(Echo(1), kDate.substr(0, 14))}),
       Kind::ShortDateEmptiesText},
      {"a date of 17 characters", Packet({Message(Echo(1), "5 Mar 96 14:07:09")}),
       Kind::ShortDateShiftsFields},
      {"a date of 17 characters and two bytes that are not zeros after it",
       Packet({Message(Echo(1), std::string("5 Mar 96 14:07:09\0XY", 20))}),
       Kind::ShortDateIntoToName},
      {"an empty date, the field's other bytes not zeros",
       Packet({Message(Echo(1), std::string(1, '\0') + "5 Mar 96  14:07:09X")}), Kind::EmptyDate},
      {"a date of 17 characters in the second of three",
       Packet({Message(Echo(1)), Message(Echo(2), "5 Mar 96 14:07:09"), Message(Echo(3))}),
       Kind::ShortDateShiftsFields, 1, 1, 1},
      // The text.
      {"an empty text", Packet({Message("")}), Kind::EmptyText, 0, 1, 0, true, nullptr, nullptr,
       "0000abcd.pkt", true},
      {"a netmail of control lines only",
       Packet({Message("\x01INTL 2:250/100 2:250/100\r\x01"
                       "FMPT 7\r\x01MSGID: 2:250/100.7 2f3a1b01\r")}),
       Kind::NetmailOfControlLinesOnly, 0, 1, 0, true, nullptr, nullptr, "0000abcd.pkt", true},
      {"a ^AAREA: control line",
       Packet({Message(Echo(1, "Hello\rWorld ENDMARK",
                            "\x01"
                            "AREA:SKELDA.TEST\r"))}),
       Kind::ControlAreaLine},
      {"a lower-case AREA keyword", Packet({Message(Replaced(Echo(1), "AREA:", "area:"))}),
       Kind::LowerCaseAreaKeyword},
      {"a blank before AREA:", Packet({Message(" " + Echo(1))}), Kind::BlankBeforeArea},
      {"an empty area tag", Packet({Message(Replaced(Echo(1), "AREA:SKELDA.TEST", "AREA:"))}),
       Kind::EmptyAreaTag},
      {"a blank after the area tag",
       Packet({Message(Replaced(Echo(1), "AREA:SKELDA.TEST\r", "AREA:SKELDA.TEST \r"))}),
       Kind::AreaTagWithTrailingBlank},
      {"a tab after the area tag",
       Packet({Message(Replaced(Echo(1), "AREA:SKELDA.TEST\r", "AREA:SKELDA.TEST\t\r"))}),
       Kind::AreaTagWithTrailingBlank},
      {"a blank inside the area tag",
       Packet({Message(Replaced(Echo(1), "AREA:SKELDA.TEST\r", "AREA:SKELDA TEST\r"))}),
       Kind::AreaTagWithBlankInside},
      {"a control byte after the area tag",
       Packet({Message(Replaced(Echo(1), "AREA:SKELDA.TEST\r", "AREA:SKELDA.TEST\x02\r"))}),
       Kind::AreaTagWithControlByte},
      {"a DEL after the area tag",
       Packet({Message(Replaced(Echo(1), "AREA:SKELDA.TEST\r", "AREA:SKELDA.TEST\x7f\r"))}),
       Kind::AreaTagWithDel},
      {"a byte 0xA0 after the area tag",
       Packet({Message(Replaced(Echo(1), "AREA:SKELDA.TEST\r", "AREA:SKELDA.TEST\xa0\r"))}),
       Kind::AreaTagWithControlByte},
      {"a byte 0x8D after the area tag",
       Packet({Message(Replaced(Echo(1), "AREA:SKELDA.TEST\r", "AREA:SKELDA.TEST\x8d\r"))}),
       Kind::AreaTagWithControlByte},
      {"two MSGID lines",
       Packet({Message(Echo(1)), Message(Replaced(Echo(2), "2f3a1b02\r",
                                                  "2f3a1b02\r\x01MSGID: 2:250/100.7 2f3a1b01\r"))}),
       Kind::DuplicateForCrashmail, 1},
      {"two MSGID lines, the second first",
       Packet(
           {Message(Replaced(Echo(2), "2f3a1b02\r", "2f3a1b02\r\x01MSGID: 2:250/100.7 2f3a1b01\r")),
            Message(Echo(1))}),
       Kind::DuplicateForCrashmail, 1},
      // Copies are looked for by MSGID among echomails only, and only
      // what was tossed before: nothing this packet shows.
      {"an echomail with two MSGID lines",
       Packet({Message(
           Replaced(Echo(1), "2f3a1b01\r", "2f3a1b01\r\x01MSGID: 2:250/100.7 2f3a1b05\r"))}),
       Kind::TwoMsgids, 0, 1, 0, false, nullptr, nullptr, "0000abcd.pkt", false, "SKELDA.TEST",
       true},
      {"a netmail with two MSGID lines",
       Packet({Message(
           Replaced(kNetmail, "2f3a1b01\r", "2f3a1b01\r\x01MSGID: 2:250/100.7 2f3a1b05\r"))}),
       Kind::TwoMsgids, 0, 1, 0, true, nullptr, nullptr, "0000abcd.pkt", false, "SKELDA.TEST",
       true},
      {"an AREA line running into a control line",
       Packet({Message(Replaced(Echo(1), "SKELDA.TEST\r\x01", "SKELDA.TEST\x01"))}),
       Kind::AreaRunsIntoControl},
      {"an AREA line ended by a line feed",
       Packet({Message(Replaced(Echo(1), "SKELDA.TEST\r", "SKELDA.TEST\n"))}),
       Kind::AreaLineEndsWithLineFeed},
      {"a text of only an AREA line", Packet({Message("AREA:SKELDA.TEST")}), Kind::OnlyAreaLine, 0,
       1, 0, false, nullptr, nullptr, "0000abcd.pkt", true},
      {"line feeds throughout", Packet({Message(ReplacedAll(Echo(1), "\r", "\n"))}),
       Kind::LineFeedsThroughout},
      {"an AREA line of 206 bytes",
       Packet({Message(Replaced(Echo(1), "AREA:SKELDA.TEST\r", "AREA:" + kLongArea + "\r"))}),
       Kind::LongAreaLine, 0, 1, 0, false, nullptr, "TTT\r\x01MSGID", "0000abcd.pkt", false,
       kLongArea},
      {"a SEEN-BY line of 200 bytes", Packet({Message(Echo(1) + SeenBy("SEEN-BY: ", 200))}),
       Kind::LongSeenByOrPath, 0, 1, 0, false, "SEEN-BY: 250/1 2 3"},
      // crashmail reads 197 bytes and the line's end whole; of 198, the end
      // is left an empty line.
      {"a SEEN-BY line of 197 bytes and its end",
       Packet({Message(Echo(1) + SeenBy("SEEN-BY: ", 198))}), std::nullopt},
      {"a SEEN-BY line of 198 bytes and its end",
       Packet({Message(Echo(1) + SeenBy("SEEN-BY: ", 199))}), Kind::LongSeenByOrPath, 0, 1, 0,
       false, nullptr, "(2:250/100.7)\r\r\x01PATH"},
      {"an AREA line of 197 bytes and its end",
       Packet({Message(
           Replaced(Echo(1), "AREA:SKELDA.TEST\r", "AREA:LONG." + std::string(187, 'T') + "\r"))}),
       std::nullopt, 0, 1, 0, false, nullptr, nullptr, "0000abcd.pkt", false,
       "LONG." + std::string(187, 'T')},
      {"a PATH line of 200 bytes", Packet({Message(Echo(1) + SeenBy("\x01PATH: ", 200))}),
       Kind::LongSeenByOrPath, 0, 1, 0, false, nullptr, "\r6\r\x01PATH: 250/1 2"},
      // The tossers read it as a PATH line and write theirs in its place.
      {"an echomail whose last line is a PATH line without its carriage return",
       Packet({Message(Echo(1) + "SEEN-BY: 250/1 100\r\x01PATH: 250/1")}), std::nullopt},
      // hpt's carriage return after a text without an origin line ends its
      // last line: no empty line.
      {"no origin line, and no carriage return after the last line",
       Packet({Message("AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 2f3a1b01\rHello ENDMARK")}),
       Kind::LastLineWithoutCr, 0, 1, 0, false, nullptr, "ENDMARK\x01PATH"},
      {"an echomail whose last line has no carriage return", Packet({Message(Without(Echo(1), 1))}),
       Kind::LastLineWithoutCr, 0, 1, 0, false, nullptr, "(2:250/100.7)\x01PATH"},
      {"carriage returns and line feeds throughout",
       Packet({Message(ReplacedAll(Echo(1), "\r", "\r\n"))}), Kind::CrLfLineEnds, 0, 1, 0, false,
       "World ENDMARK\r\n", "\n\x01MSGID"},
      {"an empty line between the AREA line and the MSGID line",
       Packet({Message(Echo(1, "Hello\rWorld ENDMARK", "AREA:SKELDA.TEST\r\r"))}),
       Kind::EmptyLineAmongControlLines, 0, 1, 0, false, "\r\x01MSGID"},
      {"an empty line between the MSGID line and the text",
       Packet({Message(Replaced(Echo(1), "\rHello\r", "\r\rHello\r"))}), std::nullopt},
      {"a line feed inside a line", Packet({Message(Echo(1, "Hello\nthere\rWorld ENDMARK"))}),
       Kind::LoneLineFeed, 0, 1, 0, false, "Hello\nthere\r"},
      // hpt takes the line feed out; crashmail's PATH follows it on a line
      // of its own.
      {"a last line ended by a line feed", Packet({Message(Without(Echo(1), 1) + "\n")}),
       Kind::LoneLineFeed, 0, 1, 0, false, "(2:250/100.7)\n"},
      // hpt reads the INTL line with the line feed taken out: two addresses.
      {"an INTL line ended by a line feed",
       Packet({Message(Replaced(kNetmail, "2:250/100\r\x01", "2:250/100\n\x01"))}),
       Kind::ControlRunsIntoAnother, 0, 1, 0, true},
      // crashmail ends the AREA line at its line feed: not a long one.
      {"line feeds throughout a text over 198 bytes",
       Packet({Message(ReplacedAll(Echo(1, "Hello\r" + std::string(200, 'w') + "\rWorld ENDMARK"),
                                   "\r", "\n"))}),
       Kind::LineFeedsThroughout, 0, 1, 0, false, "World ENDMARK"},
      // Both tossers read that MSGID up to the carriage return, the next
      // control line with it: no copy of the second message.
      {"a MSGID line a line feed runs into the next, then the same MSGID",
       Packet({Message(Replaced(Echo(1, "\x01PID: test\rHello\rWorld ENDMARK"), "b01\r\x01PID",
                                "b01\n\x01PID")),
               Message(Echo(1))}),
       Kind::LoneLineFeed, 0, 1, 1, false, "2f3a1b01\n\x01PID"},
      {"an empty line between the opening control lines",
       Packet({Message(Echo(1, "\r\x01PID: test\rHello\rWorld ENDMARK"))}),
       Kind::EmptyLineAmongControlLines, 0, 1, 0, false, "2f3a1b01\r\r\x01PID"},
      {"a control line running into another",
       Packet({Message(Replaced(Echo(1, "\x01PID: test\rHello\rWorld ENDMARK"), "b01\r\x01PID",
                                "b01\x01PID"))}),
       Kind::ControlRunsIntoAnother, 0, 1, 0, false, "2f3a1b01\x01PID"},
      {"a FLAGS line in an echomail",
       Packet({Message(Echo(1,
                            "\x01"
                            "FLAGS DIR\rHello\rWorld ENDMARK"))}),
       Kind::FlagsInEchomail, 0, 1, 0, false,
       "\x01"
       "FLAGS DIR\r"},
      {"a FLAGS line in a netmail",
       Packet({Message(Replaced(kNetmail, "FMPT 7\r",
                                "FMPT 7\r\x01"
                                "FLAGS DIR\r"))}),
       Kind::FlagsInNetmail, 0, 1, 0, true,
       "\x01"
       "FLAGS DIR\r"},
      {"an INTL line with one address",
       Packet({Message(Replaced(kNetmail, "INTL 2:250/100 2:250/100", "INTL 2:250/100"))}),
       Kind::IntlWithOneAddress, 0, 1, 0, true, nullptr, "\x01INTL 2:250/100 2:250/100\r"},
      // hpt reads the destination as a word and the origin from the start
      // of what follows it.
      {"an INTL line with a word after its two addresses",
       Packet({Message(
           Replaced(kNetmail, "INTL 2:250/100 2:250/100", "INTL 2:250/100 2:250/100 junk"))}),
       std::nullopt, 0, 1, 0, true},
      {"an INTL line whose origin runs into letters",
       Packet(
           {Message(Replaced(kNetmail, "INTL 2:250/100 2:250/100", "INTL 2:250/100 2:250/1INTL"))}),
       std::nullopt, 0, 1, 0, true},
      {"an INTL line whose origin is no address",
       Packet(
           {Message(Replaced(kNetmail, "INTL 2:250/100 2:250/100", "INTL 2:250/100 x:250/100"))}),
       Kind::IntlNotAddresses, 0, 1, 0, true},
      {"an INTL line whose destination runs into a letter",
       Packet(
           {Message(Replaced(kNetmail, "INTL 2:250/100 2:250/100", "INTL 2:250/100x 2:250/100"))}),
       Kind::IntlNotAddresses, 0, 1, 0, true},
      {"an INTL line with two blanks",
       Packet(
           {Message(Replaced(kNetmail, "INTL 2:250/100 2:250/100", "INTL  2:250/100 2:250/100"))}),
       Kind::IntlWithExtraBlanks, 0, 1, 0, true},
      {"two INTL lines, the last to another node",
       Packet({Message(Replaced(kNetmail, "FMPT 7\r", "FMPT 7\r\x01INTL 2:250/1 2:250/100\r"))}),
       Kind::IntlDestinationsDisagree, 0, 1, 0, true},
      {"two INTL lines, the last to this node",
       Packet({Message(Replaced(kNetmail, "INTL 2:250/100 2:250/100\r",
                                "INTL 2:250/1 2:250/100\r\x01INTL 2:250/100 2:250/100\r"))}),
       std::nullopt, 0, 1, 0, true},
      {"two INTL lines to the same node",
       Packet({Message(Replaced(kNetmail, "FMPT 7\r", "FMPT 7\r\x01INTL 2:250/100 2:250/100\r"))}),
       std::nullopt, 0, 1, 0, true},
      {"an INTL line with a tab",
       Packet(
           {Message(Replaced(kNetmail, "INTL 2:250/100 2:250/100", "INTL 2:250/100\t2:250/100"))}),
       std::nullopt, 0, 1, 0, true},
      {"the same message twice without a MSGID",
       Packet(
           {Message("AREA:SKELDA.TEST\rHello ENDMARK\r--- \r * Origin: Station (2:250/100.7)\r"),
            Message("AREA:SKELDA.TEST\rHello ENDMARK\r--- \r * Origin: Station (2:250/100.7)\r")}),
       Kind::NoMsgid, 1},
      {"8-bit bytes without a CHRS line", Packet({Message(Echo(1, "H\xe9llo\rWorld ENDMARK"))}),
       Kind::EightBitWithoutChrs},
      {"no origin line",
       Packet({Message("AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 2f3a1b01\rHello ENDMARK\r")}),
       Kind::NoOrigin, 0, 1, 0, false, nullptr, "ENDMARK\r\r"},
      {"no origin line, and SEEN-BY lines",
       Packet({Message("AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 2f3a1b01\rHello "
                       "ENDMARK\rSEEN-BY: 250/100\r\x01PATH: 250/100\r")}),
       Kind::NoOriginWithSeenBy, 0, 1, 0, false, nullptr, "ENDMARK\r\r"},
      {"an origin line without an address",
       Packet({Message(Replaced(Echo(1), " (2:250/100.7)\r", "\r"))}), Kind::OriginWithoutAddress},
      {"text after the origin's address",
       Packet({Message(Replaced(Echo(1), "(2:250/100.7)\r", "(2:250/100.7) Moscow\r"))}),
       Kind::OriginTextAfterAddress},
      {"another node's address in the origin line",
       Packet({Message(Replaced(Echo(1), "Station (2:250/100.7)", "Station (2:5020/1)"))}),
       Kind::OriginOfAnotherNode},
      // The file's name.
      {"a name crashmail skips", kGood, Kind::NameCrashmailSkips, 0, 1, 0, false, nullptr, nullptr,
       "posted.pkt"},
  };
  return rows;
}

// The findings --check gives the row's packet (and its name's note).
std::vector<PacketFinding> Findings(const Row& row) {
  std::vector<PacketFinding> findings =
      CheckPacket(reinterpret_cast<const unsigned char*>(row.packet.data()), row.packet.size());
  if (!PacketNameNote(row.name).empty()) {
    findings.push_back(PacketFinding{0, 0, FindingLevel::Note, Kind::NameCrashmailSkips, "", ""});
  }
  return findings;
}

// A set-up's doing, as it is compared: the packet file's fate ("deleted",
// "left", or the suffix it was renamed to), then each place that stored
// messages and how many, with how many of them were cut:
// "deleted, area 2 (1 cut)".
std::string Said(PacketFate fate, const std::map<std::string, std::pair<int, int>>& places) {
  std::string said = fate == PacketFate::Tossed       ? "deleted"
                     : fate == PacketFate::RenamedBad ? ".bad"
                     : fate == PacketFate::RenamedSec ? ".sec"
                     : fate == PacketFate::RenamedNtu ? ".ntu"
                                                      : "left";
  for (const char* place : {"area", "netmail", "bad", "dupe"}) {
    const auto found = places.find(place);
    if (found == places.end() || found->second.first == 0) continue;
    said += ", " + std::string(place) + " " + std::to_string(found->second.first);
    if (found->second.second > 0) said += " (" + std::to_string(found->second.second) + " cut)";
  }
  return said;
}

// What --check predicts of the row's packet, made from all its findings:
// each message's outcome in each set-up, and the packet's fate.
struct Prediction {
  std::vector<CheckedMessage> messages;
  CheckResult result;
};

class Collected : public CheckListener {
 public:
  explicit Collected(std::vector<CheckedMessage>& messages) : messages_(messages) {}
  void Finding(const PacketFinding&) override {}
  void Message(const CheckedMessage& message) override { messages_.push_back(message); }

 private:
  std::vector<CheckedMessage>& messages_;
};

Prediction Predict(const Row& row) {
  Prediction prediction;
  PacketSource source(reinterpret_cast<const unsigned char*>(row.packet.data()), row.packet.size());
  Collected collected(prediction.messages);
  prediction.result = CheckPacket(source, collected, row.name);
  return prediction;
}

// What --check says a set-up does with the row's packet.
std::string Expected(const Row& row, TosserSetUp setUp) {
  const Prediction prediction = Predict(row);
  const int at = static_cast<int>(setUp);
  std::map<std::string, std::pair<int, int>> places;
  for (const CheckedMessage& message : prediction.messages) {
    const MessageOutcome& outcome = message.outcomes[at];
    if (outcome.stored == Stored::Lost) continue;
    const char* place = outcome.stored == Stored::Home      ? (message.netmail ? "netmail" : "area")
                        : outcome.stored == Stored::Netmail ? "netmail"
                        : outcome.stored == Stored::Bad     ? "bad"
                                                            : "dupe";
    places[place].first += 1;
    if (outcome.cut) places[place].second += 1;
  }
  return Said(prediction.result.predictor.Fate(at).fate, places);
}

// Whether --check says the set-up stores a message of the row's changed
// where it belongs (what BAD and DUPE add to a message is not the row's).
bool ExpectedChanged(const Row& row, TosserSetUp setUp) {
  for (const CheckedMessage& message : Predict(row).messages) {
    const MessageOutcome& outcome = message.outcomes[static_cast<int>(setUp)];
    if ((outcome.stored == Stored::Home || outcome.stored == Stored::Netmail) &&
        !outcome.changes.empty()) {
      return true;
    }
  }
  return false;
}

// Every piece of the log --check predicts for the row in a set-up.
std::vector<const char*> ExpectedWords(const Row& row, TosserSetUp setUp) {
  const int at = static_cast<int>(setUp);
  const Prediction prediction = Predict(row);
  std::vector<const char*> words = prediction.result.predictor.Fate(at).logged;
  for (const CheckedMessage& message : prediction.messages) {
    for (const char* piece : message.outcomes[at].logged)
      words.push_back(piece);
  }
  return words;
}

// The fate of the packet written as name into the first of directories
// (a tosser may move a packet it renames into the others), and what each
// place stored, as Said has it. A message is cut when its stored text lacks
// kEndMark, which every text held as it was written (but the row's
// unmarked ones).
std::string Outcome(const std::vector<std::string>& directories, const Row& row,
                    const std::vector<std::pair<const char*, std::string>>& places,
                    std::vector<StoredMessage>* stored) {
  PacketFate fate = PacketFate::Tossed;
  const std::string stem = std::string(row.name).substr(0, std::string(row.name).find('.'));
  for (const std::string& directory : directories) {
    for (const std::string& left : ListDirectory(directory)) {
      if (left == row.name) {
        fate = PacketFate::Left;
      } else if (left.rfind(stem + ".", 0) == 0) {
        const std::string suffix = left.substr(left.rfind('.'));
        fate = suffix == ".sec"   ? PacketFate::RenamedSec
               : suffix == ".ntu" ? PacketFate::RenamedNtu
                                  : PacketFate::RenamedBad;
      }
    }
  }
  std::map<std::string, std::pair<int, int>> counted;
  for (const auto& [place, path] : places) {
    for (const StoredMessage& message : StoredMessages(path)) {
      ++counted[place].first;
      if (!row.unmarked && message.text.find(kEndMark) == std::string::npos) {
        ++counted[place].second;
      }
      stored->push_back(message);
    }
  }
  return Said(fate, counted);
}

// Whether any stored text holds piece.
bool Holds(const std::vector<StoredMessage>& stored, const char* piece) {
  for (const StoredMessage& message : stored) {
    if (message.text.find(piece) != std::string::npos) return true;
  }
  return false;
}

// Tosses the row's packet in one set-up; what it did, as Said has it, and
// whether its stores hold the row's pieces as an unchanged (or changed)
// message would.
struct Tossed {
  std::string outcome;
  bool changed = false;
  std::string log;
};

Tossed Toss(const Row& row, Station& station) {
  Tossed tossed;
  std::vector<StoredMessage> stored;
  tossed.log = station.Toss(row.name, row.packet);
  tossed.outcome = Outcome(station.Directories(), row, station.Places(), &stored);
  tossed.changed = (row.kept != nullptr && !Holds(stored, row.kept)) ||
                   (row.added != nullptr && Holds(stored, row.added));
  return tossed;
}

// Whether a toss refused the packet, or lost, cut or misfiled a message:
// anything but the packet deleted and every message at home (or, the
// second of two copies, in DUPE).
bool Harmed(const Row& row, const std::string& outcome) {
  const std::string home = row.netmail ? "netmail" : "area";
  std::string intact = "deleted";
  const int messages = row.before + row.count + row.after;
  if (messages > 0) intact += ", " + home + " " + std::to_string(messages);
  // A file left as it was loses nothing: it waits to be looked at.
  return outcome != intact && outcome != "deleted, area 1, dupe 1" && outcome != "left";
}

TEST(CheckOutcomes, EachPacketGetsTheFindingOfItsKind) {
  for (const Row& row : Rows()) {
    const std::vector<PacketFinding> findings = Findings(row);
    bool found = !row.kind;
    bool error = false;
    for (const PacketFinding& finding : findings) {
      if (row.kind && finding.kind == *row.kind) found = true;
      error = error || finding.level == FindingLevel::Error;
    }
    std::string all;
    for (const PacketFinding& finding : findings)
      all += finding.reason + "\n";
    EXPECT_TRUE(found) << row.what << ": no finding of its kind among\n" << all;
    if (!row.kind) {
      EXPECT_TRUE(findings.empty()) << row.what << ":\n" << all;
    } else {
      EXPECT_EQ(error, FindingLevelOf(*row.kind) == FindingLevel::Error && !row.harmless)
          << row.what << ":\n"
          << all;
    }
  }
}

// Each row tossed in all four set-ups: what each did must be what the table
// says of the row's kind, and --check must say error exactly where one of
// them refused, lost, cut or misfiled.
TEST(CheckOutcomes, TheTossersDoWhatTheTableSays) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  if (HptPath() == nullptr) {
    GTEST_SKIP() << "no hpt: SKELDA_HPT names none (scripts/test and .ci/run build it from "
                    "third_party/husky)";
  }
  for (const Row& row : Rows()) {
    bool harmed = false;
    for (int at = 0; at < TOSSER_SET_UPS; ++at) {
      const auto setUp = static_cast<TosserSetUp>(at);
      Station station(row.area, setUp);
      const Tossed tossed = Toss(row, station);
      // Its own words, where --check gives them.
      for (const char* words : ExpectedWords(row, setUp)) {
        EXPECT_NE(tossed.log.find(words), std::string::npos)
            << row.what << ", " << kSetUpNames[at] << ": no \"" << words << "\" in\n"
            << tossed.log;
      }
      EXPECT_EQ(tossed.outcome, Expected(row, setUp)) << row.what << ", " << kSetUpNames[at] << "\n"
                                                      << tossed.log;
      if (row.kept != nullptr || row.added != nullptr) {
        EXPECT_EQ(tossed.changed, ExpectedChanged(row, setUp))
            << row.what << ", " << kSetUpNames[at] << ": stored changed?";
      }
      harmed = harmed || Harmed(row, tossed.outcome);
    }
    bool error = false;
    for (const PacketFinding& finding : Findings(row))
      error = error || finding.level == FindingLevel::Error;
    EXPECT_EQ(error, harmed) << row.what << ": --check says error exactly where a tosser harms";
  }
}

// The kinds of finding where the packet holds a message only in part, or
// none that can be read at all: no repair can save it.
bool HoldsAMessageInPart(Kind kind) {
  switch (kind) {
    case Kind::ShortPacket:
    case Kind::CutInMessageHeader:
    case Kind::CutInFields:
    case Kind::TextCutByEnd:
    case Kind::TextCutInAreaLine:
      return true;
    default:
      return false;
  }
}

// The file a set-up left of the row's packet, renamed; "" when none.
std::string Renamed(const Station& station, const Row& row) {
  const std::string stem = std::string(row.name).substr(0, std::string(row.name).find('.'));
  for (const std::string& directory : station.Directories()) {
    for (const std::string& left : ListDirectory(directory)) {
      if (left != row.name && left.rfind(stem + ".", 0) == 0) return directory + "/" + left;
    }
  }
  return "";
}

// What a repair said in its total: how many messages it wrote, and how
// many it left out.
struct RepairSaid {
  int written = -1;
  int leftOut = 0;
  int storedCut = 0;  // of them, left out as stored cut, a whole copy a duplicate
};

RepairSaid ReadRepair(const std::string& out) {
  RepairSaid said;
  for (std::size_t at = out.find("stored it cut, and files a whole copy"); at != std::string::npos;
       at = out.find("stored it cut, and files a whole copy", at + 1)) {
    ++said.storedCut;
  }
  const std::size_t total = out.rfind('\n', out.size() - 2) + 1;  // the last line
  const std::size_t written = out.find(" written (", total);
  if (written != std::string::npos) {
    said.written = std::atoi(out.c_str() + out.rfind(": ", written) + 2);
  }
  const std::size_t left = out.find(" left out", total);
  if (left != std::string::npos) {
    const std::size_t number = out.rfind(' ', left - 1);
    said.leftOut = std::atoi(out.c_str() + number + 1);
  }
  return said;
}

// Each MSGID's serial the packet's texts hold.
std::vector<std::string> Serials(const std::string& packet) {
  std::vector<std::string> serials;
  for (std::size_t at = packet.find("MSGID: "); at != std::string::npos;
       at = packet.find("MSGID: ", at + 1)) {
    const std::size_t end = packet.find('\r', at);
    serials.push_back(packet.substr(at, end - at));
  }
  return serials;
}

// What a tosser left renamed in its inbound is what a sysop checks: for
// each way each set-up renames a packet it refuses, the first row it
// refuses so, tossed, and --check over the directory it was left in checks
// it and counts it by its new extension (crashmail adds .bad after .pkt,
// hpt puts its extension in place of .pkt).
TEST(CheckOutcomes, ARefusedPacketLeftRenamedIsCheckedInItsDirectory) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  if (HptPath() == nullptr) GTEST_SKIP() << "no hpt: SKELDA_HPT names none";
  int checked = 0;
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    const auto setUp = static_cast<TosserSetUp>(at);
    for (const PacketFate fate :
         {PacketFate::RenamedBad, PacketFate::RenamedSec, PacketFate::RenamedNtu}) {
      const auto row = std::find_if(Rows().begin(), Rows().end(), [&](const Row& r) {
        return r.kind && KindOf(*r.kind).outcomes[at].packet == fate;
      });
      if (row == Rows().end()) continue;
      const std::string what = std::string(row->what) + ", " + kSetUpNames[at];
      Station station(row->area, setUp);
      Toss(*row, station);
      const std::string left = Renamed(station, *row);
      ASSERT_FALSE(left.empty()) << what;
      const std::string directory = left.substr(0, left.rfind('/'));
      const ToolResult result = RunProgram(kBuiltViewer, RunWithArgs({"--check", directory}));
      EXPECT_EQ(result.status, 1) << what << "\n" << result.out << result.err;
      EXPECT_NE(result.out.find("\n" + left + ": "), std::string::npos) << what << "\n"
                                                                        << result.out;
      std::string extension = left.substr(left.rfind('.'));
      for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_NE(result.out.find("refused and renamed by a tosser (1 " + extension + ")"),
                std::string::npos)
          << what << "\n"
          << result.out;
      ++checked;
    }
  }
  EXPECT_GE(checked, 4) << "every set-up renames some packet";
}

const char* const kRepairedName = "0000abce.pkt";

// Every row a tosser refuses: its file repaired for that tosser and tossed
// again in the same set-up stores each message once, as far as it was
// whole; nothing goes to BAD or DUPE, and only a message the packet held in
// part, or an echomail the tosser stored cut with its MSGID, is left out.
TEST(CheckOutcomes, ARefusedPacketRepairedForItsTosserStoresEachMessageOnce) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  if (HptPath() == nullptr) GTEST_SKIP() << "no hpt: SKELDA_HPT names none";
  int repaired = 0, storedCut = 0;
  for (const Row& row : Rows()) {
    for (int at = 0; at < TOSSER_SET_UPS; ++at) {
      const auto setUp = static_cast<TosserSetUp>(at);
      Station station(row.area, setUp);
      Toss(row, station);
      const std::string left = Renamed(station, row);
      if (left.empty()) continue;
      ++repaired;
      const std::string what = std::string(row.what) + ", " + kSetUpNames[at];
      const bool crashmail = at < 2;
      const std::string out = station.Inbound() + "/" + kRepairedName;
      const ToolResult result = RunProgram(
          kBuiltViewer,
          RunWithArgs({"--repair", "--for", crashmail ? "crashmail" : "hpt", left, "-o", out}));
      const RepairSaid said = ReadRepair(result.out);
      const int inPart = row.kind && HoldsAMessageInPart(*row.kind) ? std::max(row.count, 1) : 0;
      EXPECT_LE(said.leftOut - said.storedCut, inPart) << what << "\n" << result.out << result.err;
      // Nothing written is no fault where the tosser stored every message.
      const bool allStored =
          result.out.find("every message it holds is stored already") != std::string::npos;
      EXPECT_EQ(result.status, said.leftOut > 0 || (!FileExists(out) && !allStored) ? 1 : 0)
          << what << "\n"
          << result.out << result.err;
      // What leaving a message stored cut out stands on: its whole copy,
      // the repair for no tosser, tossed after the original in a set-up
      // like this one, is filed as a duplicate of the cut one.
      if (said.storedCut > 0) {
        ++storedCut;
        Station twin(row.area, setUp);
        Toss(row, twin);
        const std::string whole = twin.Inbound() + "/0000beef.pkt";
        const RepairSaid all =
            ReadRepair(RunProgram(kBuiltViewer, RunWithArgs({"--repair", left, "-o", whole})).out);
        std::map<std::string, std::size_t> had;
        for (const auto& [place, path] : twin.Places())
          had[place] = StoredMessages(path).size();
        const std::string again = twin.TossAgain();
        const char* const dupes = crashmail ? "bad" : "dupe";
        std::size_t home = 0;
        for (const auto& [place, path] : twin.Places()) {
          const std::size_t now = StoredMessages(path).size();
          if (std::strcmp(place, dupes) == 0) {
            EXPECT_GE(now, had[place] + said.storedCut) << what << "\n" << again;
          } else {
            home += now - had[place];
          }
        }
        EXPECT_LE(static_cast<int>(home), all.written - said.storedCut) << what << "\n" << again;
      }
      if (!FileExists(out)) continue;
      std::map<std::string, std::size_t> before;
      for (const auto& [place, path] : station.Places())
        before[place] = StoredMessages(path).size();
      const std::string log = station.Toss(kRepairedName, ReadFile(out));
      EXPECT_FALSE(FileExists(out)) << what << ": the repaired packet was not tossed\n" << log;
      std::size_t added = 0;
      for (const auto& [place, path] : station.Places()) {
        const std::size_t now = StoredMessages(path).size();
        if (std::strcmp(place, "bad") == 0 || std::strcmp(place, "dupe") == 0) {
          EXPECT_EQ(now, before[place])
              << what << ": the repaired packet's toss put a message in " << place << "\n"
              << result.out << log;
        } else {
          added += now - before[place];
        }
      }
      EXPECT_EQ(static_cast<int>(added), said.written) << what << "\n" << result.out << log;
      // No message stored twice, wherever.
      for (const std::string& serial : Serials(row.packet)) {
        int copies = 0;
        for (const auto& [place, path] : station.Places()) {
          for (const StoredMessage& message : StoredMessages(path))
            copies += message.text.find(serial) != std::string::npos ? 1 : 0;
        }
        EXPECT_LE(copies, 1) << what << ": " << serial << " stored " << copies << " times\n"
                             << result.out;
      }
    }
  }
  EXPECT_GT(repaired, 20) << "the rows tossers refuse";
  EXPECT_GT(storedCut, 3) << "the rows whose cut copy a tosser keeps by its MSGID";
}

// The repair of a packet any set-up refuses, made for no tosser in
// particular, passes --check and every set-up tosses it intact.
TEST(CheckOutcomes, ARefusedPacketRepairedIsTossedIntactByAll) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  if (HptPath() == nullptr) GTEST_SKIP() << "no hpt: SKELDA_HPT names none";
  for (const Row& row : Rows()) {
    bool refused = false;
    for (int at = 0; at < TOSSER_SET_UPS && row.kind; ++at) {
      refused = refused || IsRenamed(KindOf(*row.kind).outcomes[at].packet);
    }
    if (!refused) continue;
    ScratchDir dir;
    WriteFile(dir / "refused.pkt", row.packet);
    const ToolResult result =
        RunProgram(kBuiltViewer, RunWithArgs({"--repair", dir / "refused.pkt", "-o", dir / "out"}));
    const RepairSaid said = ReadRepair(result.out);
    const int inPart = HoldsAMessageInPart(*row.kind) ? std::max(row.count, 1) : 0;
    if (*row.kind != Kind::ShortPacket) {
      EXPECT_EQ(said.leftOut, inPart) << row.what << "\n" << result.out << result.err;
    }
    if (!FileExists(dir / "out")) {
      EXPECT_EQ(result.status, 1) << row.what;
      continue;
    }
    const std::string packet = ReadFile(dir / "out");
    for (const PacketFinding& finding :
         CheckPacket(reinterpret_cast<const unsigned char*>(packet.data()), packet.size())) {
      EXPECT_NE(finding.level, FindingLevel::Error) << row.what << ": " << finding.reason;
    }
    Row again = row;
    again.packet = packet;
    again.kind = std::nullopt;
    again.before = 0;
    again.count = said.written;
    again.after = 0;
    for (int at = 0; at < TOSSER_SET_UPS; ++at) {
      Station station(row.area, static_cast<TosserSetUp>(at));
      const Tossed tossed = Toss(again, station);
      std::string texts;
      for (const char* place : {"area", "netmail", "bad", "dupe"}) {
        for (const StoredMessage& message : station.Stored(place))
          texts += std::string(place) + ": " + ToHex(message.text) + "\n";
      }
      EXPECT_FALSE(Harmed(again, tossed.outcome))
          << row.what << ", " << kSetUpNames[at] << ": " << tossed.outcome << "\n"
          << result.out << texts;
    }
  }
}

}  // namespace

namespace {

// The lines of the text output that begin with prefix.
std::vector<std::string> LinesStarting(const std::string& out, const std::string& prefix) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

// --check --json: one document of every packet named, with the values the
// text lines are made from; names escaped as the document's strings must
// be; a file that cannot be read, and one that is no packet, said so.
// A header fault the tossers act on at the first echomail: an error in a
// packet that holds one, whatever stands before it, and a warning in a
// packet of netmails; told first either way, in the lines and the document.
TEST(CheckOutcomes, AHeaderFaultIsAnErrorWhereThePacketHoldsWhatItHurts) {
  const std::string header = Header(Header(kHeader, 40, 0), 41, 0);
  struct Case {
    const char* what;
    std::string packet;
    bool error;
  } const cases[] = {
      {"netmails only", Packet({Message(kNetmail), Message(kNetmail)}, header), false},
      {"an echomail after a netmail", Packet({Message(kNetmail), Message(Echo(2))}, header), true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "0000abcd.pkt", c.packet);
    const ToolResult text =
        RunProgram(kBuiltViewer, RunWithArgs({"--check", dir / "0000abcd.pkt"}));
    const std::string first = text.out.substr(0, text.out.find('\n'));
    EXPECT_NE(first.find("capability"), std::string::npos) << c.what << "\n" << text.out;
    EXPECT_NE(first.find(c.error ? ": error: " : ": warning: "), std::string::npos)
        << c.what << "\n"
        << text.out;
    EXPECT_NE(text.out.find(c.error ? ": 1 error, " : ": 0 errors, 1 warning"), std::string::npos)
        << c.what << "\n"
        << text.out;

    const ToolResult json =
        RunProgram(kBuiltViewer, RunWithArgs({"--check", "--json", dir / "0000abcd.pkt"}));
    JsonValue document;
    std::string problem;
    ASSERT_TRUE(ParseJson(json.out, &document, &problem)) << problem << "\n" << json.out;
    const JsonValue& packet = document["packets"].items.at(0);
    EXPECT_EQ(packet["errors"].Int(), c.error ? 1 : 0) << c.what;
    ASSERT_FALSE(packet["findings"].items.empty()) << c.what;
    const JsonValue& finding = packet["findings"].items[0];
    EXPECT_EQ(finding["kind"].text, "capability-copy-zero-from-point") << c.what;
    EXPECT_EQ(finding["level"].text, c.error ? "error" : "warning") << c.what;
  }
}

TEST(CheckOutcomes, TheJsonDocumentHoldsWhatTheLinesSay) {
  ScratchDir dir;
  const std::string zero =
      Packet({Message(Echo(1, std::string("Hello\rWor\0ld ENDMARK", 20))), Message(Echo(2))});
  WriteFile(dir / "0000abcd.pkt", kGood);
  WriteFile(dir / "0000abce.pkt", zero);
  const std::string odd = dir / "odd\x01\xff.pkt";
  WriteFile(odd, kGood);
  WriteFile(dir / "0000abcf.pkt", std::string("PK\x03\x04", 4) + std::string(100, 'z'));
  const std::vector<std::string> args = {"--check",
                                         "--json",
                                         dir / "0000abcd.pkt",
                                         dir / "0000abce.pkt",
                                         odd,
                                         dir / "0000abcf.pkt",
                                         dir / "absent.pkt"};
  const ToolResult result = RunProgram(kBuiltViewer, RunWithArgs(args));
  EXPECT_EQ(result.status, 2) << result.err;
  JsonValue document;
  std::string problem;
  ASSERT_TRUE(ParseJson(result.out, &document, &problem)) << problem << "\n" << result.out;
  const std::vector<JsonValue>& packets = document["packets"].items;
  ASSERT_EQ(packets.size(), 5u) << result.out;

  const JsonValue& clean = packets[0];
  EXPECT_EQ(clean["path"].text, dir / "0000abcd.pkt");
  EXPECT_TRUE(clean["readable"].boolean);
  EXPECT_TRUE(clean["is_packet"].boolean);
  EXPECT_EQ(clean["errors"].Int(), 0);
  EXPECT_TRUE(clean["findings"].items.empty());
  ASSERT_EQ(clean["messages"].items.size(), 1u);
  const JsonValue& message = clean["messages"].items[0];
  EXPECT_EQ(message["number"].Int(), 1);
  EXPECT_EQ(message["offset"].Int(), 58);
  EXPECT_FALSE(message["netmail"].boolean);
  EXPECT_EQ(message["area"].text, "SKELDA.TEST");
  EXPECT_EQ(message["msgid"].text, "2:250/100.7 2f3a1b01");
  for (const char* setUp : {"crashmail-own", "crashmail-inbound", "hpt-local", "hpt-prot"}) {
    const JsonValue& outcome = message["outcomes"][setUp];
    EXPECT_EQ(outcome["stored"].text, "home") << setUp;
    EXPECT_EQ(outcome["text"].text, "whole") << setUp;
    EXPECT_TRUE(outcome["if"].IsNull()) << setUp;
    EXPECT_TRUE(outcome["logged"].items.empty()) << setUp;
    EXPECT_EQ(clean["fate"][setUp]["file"].text, "tossed") << setUp;
  }

  // The zero inside the first text: crashmail and hpt rename the packet
  // having stored what came before the zero, and never read the second.
  const JsonValue& cut = packets[1];
  EXPECT_EQ(cut["errors"].Int(), 1);
  bool found = false;
  for (const JsonValue& finding : cut["findings"].items) {
    if (finding["kind"].text != "zero-inside-text") continue;
    found = true;
    EXPECT_EQ(finding["level"].text, "error");
    EXPECT_EQ(finding["message"].Int(), 1);
    EXPECT_EQ(finding["offset"].Int(), 58 + 34 + 15 + zero.substr(58 + 49).find('\0'));
  }
  EXPECT_TRUE(found) << result.out;
  ASSERT_EQ(cut["messages"].items.size(), 1u) << "the check's walk stops at the zero";
  const JsonValue& first = cut["messages"].items[0];
  EXPECT_EQ(first["outcomes"]["crashmail-own"]["stored"].text, "home");
  EXPECT_EQ(first["outcomes"]["crashmail-own"]["text"].text, "cut");
  EXPECT_TRUE(first["outcomes"]["hpt-prot"]["stops_here"].boolean);
  EXPECT_EQ(cut["fate"]["crashmail-inbound"]["file"].text, "bad");
  EXPECT_EQ(cut["fate"]["hpt-local"]["file"].text, "bad");
  // The text output's line for the message is the document's.
  const ToolResult text = RunProgram(kBuiltViewer, RunWithArgs({"--check", dir / "0000abce.pkt"}));
  const std::vector<std::string> lines =
      LinesStarting(text.out, dir / "0000abce.pkt" + ":58: message 1: ");
  ASSERT_EQ(lines.size(), 1u) << text.out;
  EXPECT_EQ(lines[0], dir / "0000abce.pkt" + ":58: message 1: " + first["said"].text);
  for (const JsonValue& finding : cut["findings"].items) {
    EXPECT_NE(text.out.find(finding["text"].text + "\n"), std::string::npos)
        << finding["text"].text;
  }

  // A control byte as \u0001 (read back as the byte), a byte that is no
  // UTF-8 as the text \xFF.
  EXPECT_NE(result.out.find("odd\\u0001\\\\xFF.pkt"), std::string::npos) << result.out;
  EXPECT_EQ(packets[2]["path"].text, dir / "odd\x01\\xFF.pkt");

  const JsonValue& none = packets[3];
  EXPECT_FALSE(none["is_packet"].boolean);
  EXPECT_EQ(none["findings"].items.size(), 1u);
  EXPECT_TRUE(none["messages"].items.empty());

  EXPECT_FALSE(packets[4]["readable"].boolean);
  EXPECT_FALSE(packets[4]["reason"].text.empty());
  const JsonValue& totals = document["totals"];
  EXPECT_EQ(totals["checked"].Int(), 4);
  EXPECT_EQ(totals["with_errors"].Int(), 2);
  EXPECT_EQ(totals["unreadable"].Int(), 1);
}

}  // namespace
