#include "inspect/packet_check.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "tests/packet/packet_fixtures.h"

namespace {

constexpr std::size_t kFieldsAt = 58 + 34;
const std::size_t kTextAt = kFieldsAt + kFields.size();

std::vector<PacketFinding> Check(const std::string& bytes) {
  return CheckPacket(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The packet with one message of these fields and text.
std::string PacketOf(const std::string& fields, const std::string& text) {
  return kPacketHeader + kMessageHeader + fields + text + '\0' + Hex("00 00");
}

const std::string kBody = kText.substr(0, kText.size() - 1);  // without its zero

TEST(PacketCheck, ACleanPacketHasNoFindings) {
  EXPECT_TRUE(Check(kPacket).empty());
  // 8-bit text with its CHRS line; a node's address in a point's origin.
  EXPECT_TRUE(Check(PacketOf(kFields, Replaced(kBody, "\rHello",
                                               "\r\x01"
                                               "CHRS: LATIN-1 2\rH\xe9llo")))
                  .empty());
  EXPECT_TRUE(Check(PacketOf(kFields, Replaced(kBody, "(2:250/100.7)", "(2:250/100)"))).empty());
  // A netmail needs no area and no origin line.
  EXPECT_TRUE(
      Check(PacketOf(kFields, "\x01INTL 2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r"))
          .empty());
}

// A packet, and the finding of its level it must get.
struct Case {
  const char* what;
  std::string bytes;
  std::size_t offset;
  int message;
  FindingLevel level;
  std::string fact;       // what the reason says of the packet, before the tossers' part
  std::size_t count = 1;  // findings in all
};

const std::vector<Case>& Cases() {
  std::string swapped = kPacket;
  swapped[40] = 0;
  swapped[41] = 0;  // the capability word's validation copy
  std::string wrongType = kPacket;
  wrongType[18] = 3;
  static const std::vector<Case> cases = {
      {"a to name over 35 bytes",
       PacketOf(std::string(40, 'n') + '\0' + "Sysop" + '\0' + "Test" + '\0', kBody), kFieldsAt, 1,
       FindingLevel::Error,
       "the to name is 40 bytes, more than the 35 its field holds (where the fields after it start "
       "is not known, so nothing after it is judged)"},
      {"a subject over 71 bytes",
       PacketOf(std::string("All") + '\0' + "Sysop" + '\0' + std::string(80, 's') + '\0', kBody),
       kFieldsAt + 10, 1, FindingLevel::Error,
       "the subject is 80 bytes, more than the 71 its field holds (where the fields after it start "
       "is not known, so nothing after it is judged)"},
      {"bytes after the end", kPacket + "junk", kPacket.size(), 0, FindingLevel::Error,
       "4 bytes after the packet's end"},
      {"a zero byte inside the text",
       PacketOf(kFields, Replaced(kBody, "Hello", std::string("Hel\0lo", 6))),
       kTextAt + kBody.find("Hello") + 3, 1, FindingLevel::Error,
       "the message text ends with a zero byte here, but what follows is neither another message "
       "nor the packet's end (almost surely a zero byte inside the text)",
       3},  // and the text so cut has lost its origin line, and its last line's end
      // A small number after the text's zero is the next header's type,
      // not more text: the finding stands there, about the packet.
      {"a message of type 1 after the text",
       kPacket.substr(0, kPacket.size() - 2) + std::string("\x01\0\x64\0\x64\0", 6) + Hex("00 00"),
       kPacket.size() - 2, 0, FindingLevel::Error, "message type is 1, not 2"},
      {"a packet cut short", kPacket.substr(0, kPacket.size() - 1), kPacket.size() - 2, 0,
       FindingLevel::Error, "packet ends without its end (a message type of 0)"},
      {"no Type 2 packet", wrongType, 18, 0, FindingLevel::Error,
       "not a packet: the packet type is 3, not 2"},
      {"an origin line without an address",
       PacketOf(kFields, Replaced(kBody, " (2:250/100.7)", "")), kTextAt + kBody.find(" * Origin"),
       1, FindingLevel::Warning,
       "the origin line has no address in parentheses, so gateways and some tossers cannot tell "
       "the author's node"},
      {"no MSGID", PacketOf(kFields, Replaced(kBody, "\x01MSGID: 2:250/100.7 2f3a1b4c\r", "")),
       kTextAt, 1, FindingLevel::Warning, "no MSGID line"},
      {"an AREA keyword in lower case", PacketOf(kFields, Replaced(kBody, "AREA:", "area:")),
       kTextAt, 1, FindingLevel::Error,
       "the AREA line's keyword is not in upper case: both tossers read the message as a "
       "netmail (filed in NETMAIL when it is addressed to them)",
       2},  // and hpt gives the netmail an INTL line
      {"an empty area tag", PacketOf(kFields, Replaced(kBody, "AREA:SKELDA.TEST", "AREA:")),
       kTextAt, 1, FindingLevel::Error, "the area tag is empty"},
      {"a validation copy of 0", swapped, 40, 0, FindingLevel::Error,
       "the capability word's validation copy is 0 (the word is 0x0001): readers take the packet "
       "for plain Type 2, its zones and points at 46 to 52 unread, the point's address among "
       "them"},
      {"an AREA line ended by a line feed",
       PacketOf(kFields, Replaced(kBody, "SKELDA.TEST\r", "SKELDA.TEST\n")), kTextAt + 16, 1,
       FindingLevel::Error, "the AREA line ends with a line feed, not a carriage return"},
      {"line feeds throughout", PacketOf(kFields, ReplacedAll(kBody, "\r", "\n")), kTextAt + 16, 1,
       FindingLevel::Error,
       "the text's lines end with line feeds throughout, not carriage returns"},
      {"only an AREA line", PacketOf(kFields, "AREA:SKELDA.TEST"), kTextAt, 1, FindingLevel::Error,
       "the text is only an AREA line, with no carriage return after it",
       3},  // no MSGID, no origin line either
      {"a short date",
       kPacketHeader +
           Replaced(kMessageHeader, "05 Mar 96  14:07:09",
                    std::string("5 Mar 96 14:07:09\0\0", 19)) +
           kFields + kText + Hex("00 00"),
       58 + 14 + 17, 1, FindingLevel::Error,
       "the message date is 17 characters, not 19, padded with zero bytes"},
      {"8-bit bytes without CHRS", PacketOf(kFields, Replaced(kBody, "Hello", "H\xe9llo")),
       kTextAt + kBody.find("Hello") + 1, 1, FindingLevel::Warning, "8-bit bytes and no CHRS line"},
      {"another node's origin", PacketOf(kFields, Replaced(kBody, "(2:250/100.7)", "(2:5020/1)")),
       kTextAt + kBody.find(" * Origin"), 1, FindingLevel::Warning,
       "the origin line's address 2:5020/1.0 is neither the packet's origin 2:250/100.7 nor the "
       "message's, so replies and gateways go to another node"},
      {"an empty text", PacketOf(kFields, ""), kTextAt, 1, FindingLevel::Error,
       "the message text is empty, not even an AREA line", 2},
      {"^AAREA: for the AREA line",
       PacketOf(kFields, Replaced(kBody, "AREA:",
                                  "\x01"
                                  "AREA:")),
       kTextAt, 1, FindingLevel::Error,
       "the text opens with a control line ^AAREA: where an AREA line belongs: both tossers "
       "read the message as a netmail (filed in NETMAIL when it is addressed to them)",
       2},
      {"an AREA line into a control line",
       PacketOf(kFields, Replaced(kBody, "SKELDA.TEST\r\x01", "SKELDA.TEST\x01")), kTextAt + 16, 1,
       FindingLevel::Error,
       "the AREA line runs into a control line (no carriage return before its ^A): both "
       "tossers take it all for the area's tag",
       2},  // and its MSGID is no line of its own
      {"a control line into another",
       PacketOf(kFields, Replaced(kBody, "2f3a1b4c\r", "2f3a1b4c\x01PID: x\r")),
       kTextAt + kBody.find("2f3a1b4c") + 8, 1, FindingLevel::Warning,
       "a control line runs into another (no carriage return before the second ^A)"},
      {"CR LF line ends", PacketOf(kFields, ReplacedAll(kBody, "\r", "\r\n")), kTextAt + 17, 1,
       FindingLevel::Warning, "a line ends with a carriage return and a line feed", 2},
      {"FLAGS in an echomail",
       PacketOf(kFields, Replaced(kBody, "\rHello",
                                  "\r\x01"
                                  "FLAGS DIR\rHello")),
       kTextAt + kBody.find("\rHello") + 1, 1, FindingLevel::Warning,
       "a FLAGS control line in an echomail"},
      {"a malformed INTL", PacketOf(kFields, "\x01INTL 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r"),
       kTextAt, 1, FindingLevel::Warning,
       "the INTL line holds one address, not \"INTL zone:net/node zone:net/node\""},
  };
  return cases;
}

TEST(PacketCheck, EachFindingWithItsLevelAndPlace) {
  for (const Case& c : Cases()) {
    const std::vector<PacketFinding> findings = Check(c.bytes);
    ASSERT_EQ(findings.size(), c.count) << c.what;
    const auto found = std::find_if(findings.begin(), findings.end(),
                                    [&](const PacketFinding& f) { return f.level == c.level; });
    ASSERT_NE(found, findings.end()) << c.what;
    EXPECT_EQ(found->offset, c.offset) << c.what;
    EXPECT_EQ(found->message, c.message) << c.what;
    // The fact opens the line; what the tossers do is the table's, proved
    // with the tossers (tests/driver/check_outcomes_test.cpp).
    EXPECT_EQ(found->reason.substr(0, c.fact.size()), c.fact) << c.what;
    EXPECT_EQ(found->reason, FactWithWhy(found->kind, found->fact)) << c.what;
  }
}

// The check reads a packet as it streams, its text in whatever pieces the
// source holds: the same packet in one piece or a byte at a time from a
// pipe gets the same findings.
TEST(PacketCheck, FindingsDoNotDependOnThePiecesAPacketComesIn) {
  std::vector<std::string> packets;
  for (const Case& c : Cases())
    packets.push_back(c.bytes);
  // Lines longer than what a line keeps of itself.
  packets.push_back(PacketOf(kFields, Replaced(kBody, "Hello", std::string(70000, 'h'))));
  packets.push_back(PacketOf(
      kFields, Replaced(kBody, " * Origin: Station", " * Origin: " + std::string(70000, 'o'))));
  // A line feed that ends a reader's line inside a tosser's: the origin line
  // a reader sees must not be lost where pieces without one came before.
  packets.push_back(PacketOf(kFields, Replaced(kBody, "100.7)\r", "100.7)\n\r")));
  for (const std::string& packet : packets) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    std::thread writer([&packet, fd = pipe_ends[1]] {
      for (char byte : packet) {
        if (write(fd, &byte, 1) != 1) break;
      }
      close(fd);
    });
    std::vector<PacketFinding> streamed;
    {
      PacketSource source(pipe_ends[0]);
      CheckPacket(source, [&](const PacketFinding& finding) { streamed.push_back(finding); });
    }
    writer.join();
    close(pipe_ends[0]);
    const std::vector<PacketFinding> whole = Check(packet);
    ASSERT_EQ(streamed.size(), whole.size()) << ToHex(packet.substr(0, 200));
    for (std::size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(streamed[i].offset, whole[i].offset) << whole[i].reason;
      EXPECT_EQ(streamed[i].reason, whole[i].reason);
    }
  }
}

// A field that runs on past its size leaves the walk unsure where the next
// one starts: what follows is that fault's, never faults of their own.
TEST(PacketCheck, OneByteIsOneByte) {
  const std::vector<PacketFinding> findings = Check(std::string(1, '\x02'));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].reason.rfind("the packet is 1 byte, not a whole empty packet", 0), 0u)
      << findings[0].reason;
}

TEST(PacketCheck, NothingAfterAMisalignedFieldIsJudged) {
  const std::string text = Replaced(kBody, "\x01MSGID: 2:250/100.7 2f3a1b4c\r", "");
  const std::vector<PacketFinding> findings = Check(
      PacketOf(std::string(40, 'n') + '\0' + std::string(50, 'f') + '\0' + "Test" + '\0', text) +
      "x");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].reason.substr(0, 25), "the to name is 40 bytes, ");
  // The to name's zero left out: it runs into the from name and subject.
  const std::vector<PacketFinding> runOn =
      Check(PacketOf(std::string("All") + "Sysop" + '\0' + "Test" + '\0', kBody));
  ASSERT_EQ(runOn.size(), 1u);
  EXPECT_EQ(runOn[0].level, FindingLevel::Error);
}

// The kinds of message 1's findings, in the order told.
std::vector<FindingKind> KindsOfTheFirst(const std::string& bytes) {
  std::vector<FindingKind> kinds;
  for (const PacketFinding& finding : Check(bytes)) {
    if (finding.message == 1) kinds.push_back(finding.kind);
  }
  return kinds;
}

// hpt reads the names as far as the packet holds them, the date's 21st
// byte on where the date has no zero within its 20: a name the end comes
// before is empty, and it says so ("toUserName is empty"), cut or not.
TEST(PacketCheck, ANameThePacketEndsBeforeIsEmpty) {
  using Kind = FindingKind;
  const std::string header = kPacketHeader + kMessageHeader.substr(0, 14);
  const std::string date = "05 Mar 96  14:07:09";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<Kind> kinds;  // of message 1, in the order told
  } cases[] = {
      {"cut right after the date",
       header + date + '\0',
       {Kind::CutInFields, Kind::EmptyToName, Kind::EmptyFromName}},
      {"cut inside the to name",
       header + date + '\0' + "Al",
       {Kind::CutInFields, Kind::EmptyFromName}},
      {"cut right after the to name",
       header + date + '\0' + "All" + '\0',
       {Kind::CutInFields, Kind::EmptyFromName}},
      {"cut inside the from name", header + date + '\0' + "All" + '\0' + "Sy", {Kind::CutInFields}},
      {"a date of 20 characters running to the end",
       header + date + "X" + "AllSysop",
       {Kind::CutInFields, Kind::EmptyFromName}},
      {"a date of 20 characters whose zero is the to name, the rest read whole",
       header + date + "X" + '\0' + "Sysop" + '\0' + "Test" + '\0' + kBody + '\0' + Hex("00 00"),
       {Kind::DateWithoutZero, Kind::EmptyToName}},
      {"and with the fields shifted into the text",
       header + date + "X" + '\0' + kFields + kBody + '\0' + Hex("00 00"),
       {Kind::DateRunningIntoFields, Kind::EmptyToName}},
      {"a date of 21 characters: the to name is its last one",
       header + date + "XY" + '\0' + kFields + kBody + '\0' + Hex("00 00"),
       {Kind::DateRunningIntoFields}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindsOfTheFirst(c.bytes), c.kinds) << c.what;
  }
}

// hpt stores a text the packet's end cuts as far as it goes, reading its
// AREA line and INTL lines as in a whole one: those are judged, and what
// only a whole text shows (a MSGID, an origin line) is not.
TEST(PacketCheck, ATextTheEndCutsIsJudgedAsFarAsItGoes) {
  using Kind = FindingKind;
  const std::string start = kPacketHeader + kMessageHeader + kFields;
  const struct {
    const char* what;
    std::string text;         // the packet ends after it
    std::vector<Kind> kinds;  // of message 1, in the order told
  } cases[] = {
      {"an echomail cut after its AREA line", "AREA:SKELDA.TEST\rHello\rWor", {Kind::TextCutByEnd}},
      {"an AREA line a line feed ends",
       "AREA:SKELDA.TEST\n\x01MSGID: 2:250/100.7 1\rHel",
       {Kind::TextCutByEnd, Kind::AreaLineEndsWithLineFeed}},
      {"a netmail cut in its INTL line",
       "\x01INTL 2:250/100 2:",
       {Kind::TextCutByEnd, Kind::IntlNotAddresses}},
      {"a netmail cut after its first address",
       "\x01INTL 2:250/100",
       {Kind::TextCutByEnd, Kind::IntlWithOneAddress}},
      {"a netmail of more than a subject's length without INTL",
       "\x01MSGID: 2:250/100.7 1\rHello, this is a rather long line of a netmail that goes on an",
       {Kind::TextCutByEnd, Kind::NetmailWithoutIntl}},
      {"a netmail cut in its keyword", "AR", {Kind::TextCutByEnd, Kind::NetmailWithoutIntl}},
      {"an echomail whole to its last carriage return, judged as whole",
       "AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 1\rHello\r",
       {Kind::TextWithoutZero, Kind::NoOrigin}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindsOfTheFirst(start + c.text), c.kinds) << c.what;
  }
}

// A zero before a text's SEEN-BY and PATH lines loses only lines a tosser
// writes anew: the text before it is stored whole, and the packet is still
// refused at the bytes after it. Any other line after the zero is text cut.
TEST(PacketCheck, AZeroBeforeTheSeenByLinesCutsNoText) {
  using Kind = FindingKind;
  const std::string routing = "SEEN-BY: 250/100\r\x01PATH: 250/100\r";
  const struct {
    const char* what;
    std::string text;
    Kind kind;  // the zero's
  } cases[] = {
      {"after the origin line's end", kBody + '\0' + routing, Kind::ZeroAfterLastLine},
      {"before the origin line's end", Replaced(kBody, "7)\r", "7)") + '\0' + "\r" + routing,
       Kind::ZeroAfterLastLine},
      {"a line of text among them", kBody + '\0' + "SEEN-BY: 250/100\rHello\r",
       Kind::ZeroInsideText},
      {"inside a SEEN-BY line", kBody + "SEEN-BY: 250/1" + '\0' + " 100\r\x01PATH: 250/100\r",
       Kind::ZeroAfterLastLine},
      {"inside a line of text before them",
       Replaced(kBody, "World\r", "Wor") + '\0' + "ld\r" + routing, Kind::ZeroInsideText},
      {"before the origin line", Replaced(kBody, " * Origin", std::string(1, '\0') + " * Origin"),
       Kind::ZeroInsideText},
  };
  for (const auto& c : cases) {
    const std::vector<Kind> kinds = KindsOfTheFirst(PacketOf(kFields, c.text));
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), c.kind), kinds.end()) << c.what;
    const Kind other =
        c.kind == Kind::ZeroInsideText ? Kind::ZeroAfterLastLine : Kind::ZeroInsideText;
    EXPECT_EQ(std::find(kinds.begin(), kinds.end(), other), kinds.end()) << c.what;
  }
  // A last SEEN-BY line without its carriage return is the tossers' to
  // replace: nothing is glued to it.
  const std::vector<Kind> kinds = KindsOfTheFirst(PacketOf(kFields, kBody + "SEEN-BY: 250/100"));
  EXPECT_EQ(std::find(kinds.begin(), kinds.end(), Kind::LastLineWithoutCr), kinds.end());
}

// crashmail tosses a file only by a name of eight characters and ".pkt".
TEST(PacketCheck, OnlyNamesCrashmailSkipsGetANote) {
  struct Case {
    const char* path;
    bool note;
  } const cases[] = {
      {"0000ABCD.PKT", false},
      {"/var/spool/in/6b2d1464.pkt", false},
      {"zz-zz_zz.Pkt", false},
      {"in.d/0000abcd.pkt", false},
      {"posted.pkt", true},
      {"123456789.pkt", true},
      {"0000abcd.pkt.tmp", true},
      {"0000abcd", true},
      {"0000abcd.pk", true},
      {"0000abcd.pkt/", true},
      // Refused and renamed: judged by the name it was tossed under.
      {"0000abcd.pkt.bad", false},
      {"0000abcd.SEC", false},
      {"123456789.ntu", true},
      {"123456789.pkt.bad", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PacketNameNote(c.path).empty(), !c.note) << c.path;
  }
}

}  // namespace
