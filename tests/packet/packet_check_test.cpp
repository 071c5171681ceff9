/*
 * Runs CheckPacket over small packets held in strings and compares the findings it returns. Each
 * input is the clean fixture packet, or one assembled from the same headers with altered fields or
 * text, so a finding can be traced to a known change. The first test shows that the unaltered
 * material and a few permitted variants give no finding. The table test then checks level, offset,
 * message number and wording, and the last test checks that several faults in one packet are
 * reported together, in order.
 */
#include "packet/packet_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/packet/packet_fixtures.h"

namespace {

// Offset of the first message's to name: the 58-byte packet header, then 14 bytes of message
// words, 19 of date and the date's zero, 92 in all. A longer header fixture would shift every
// offset expected below.
constexpr std::size_t kFieldsAt = 58 + 34;
// With "All", "Sysop" and "Test", each with its zero, the fields take 4 + 6 + 5 = 15 bytes, so the
// text starts at 107. This holds only for packets built with kFields; cases with other fields
// count from kFieldsAt.
const std::size_t kTextAt = kFieldsAt + kFields.size();

std::vector<PacketFinding> Check(const std::string& bytes) {
  // The length comes from the string, not from a terminator, since packets are full of zero bytes.
  return CheckPacket(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The packet with one message of these fields and text.
std::string PacketOf(const std::string& fields, const std::string& text) {
  // Adds the text's closing zero and the two-byte end word itself, so text must come without its
  // zero. Both arguments may hold zeros of their own.
  return kPacketHeader + kMessageHeader + fields + text + '\0' + Hex("00 00");
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // Changes the first match only. If from is absent, find gives npos and replace throws
  // std::out_of_range, so a case whose pattern no longer fits the fixture fails instead of
  // checking an unchanged packet.
  text.replace(text.find(from), from.size(), to);
  return text;
}

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains from is not
  // replaced again. from must not be empty, as an empty string is found at every position and the
  // loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// PacketOf appends that zero again; left in, it would put one zero too many before the end word.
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

TEST(PacketCheck, EachFindingWithItsLevelAndPlace) {
  std::string swapped = kPacket;
  // The fixture has 00 01 here, the byte-swapped form of the 01 00 at 44; zeroing it makes the
  // copy read 0x0000.
  swapped[40] = 0;
  swapped[41] = 0;  // the capability word's validation copy
  std::string wrongType = kPacket;
  // Low byte of the little-endian type word at 18, which becomes 3.
  wrongType[18] = 3;
  struct Case {
    const char* what;
    std::string bytes;
    // Counted from the start of the packet to the fault itself. The long subject is at kFieldsAt +
    // 10, past "All" and "Sysop" with their zeros (4 + 6); the short date is at 58 + 14 + 17 = 89,
    // its first padding zero.
    std::size_t offset;
    // Counted from 1; 0 marks a finding about the packet as a whole, such as its type or the bytes
    // after its end.
    int message;
    FindingLevel level;
    // Compared in full, so any rewording in the checker has to be made here too.
    std::string reason;
    // Cases that leave this out expect exactly one finding, so a side effect of the change must be
    // counted here.
    std::size_t count = 1;  // findings in all
  } const cases[] = {
      {"a to name over 35 bytes",
       PacketOf(std::string(40, 'n') + '\0' + "Sysop" + '\0' + "Test" + '\0', kBody), kFieldsAt, 1,
       FindingLevel::Error,
       "the to name is 40 bytes, more than the 35 its field holds: hpt and crashmail rename the "
       "packet .bad"},
      {"a subject over 71 bytes",
       PacketOf(std::string("All") + '\0' + "Sysop" + '\0' + std::string(80, 's') + '\0', kBody),
       kFieldsAt + 10, 1, FindingLevel::Error,
       "the subject is 80 bytes, more than the 71 its field holds: hpt and crashmail rename the "
       "packet .bad"},
      {"bytes after the end", kPacket + "junk", kPacket.size(), 0, FindingLevel::Error,
       "4 bytes after the packet's end: hpt reports unknown data at the end of the packet and "
       "renames it .bad; crashmail imports every message and ignores them"},
      {"a zero byte inside the text",
       PacketOf(kFields, Replaced(kBody, "Hello", std::string("Hel\0lo", 6))),
       kTextAt + kBody.find("Hello") + 3, 1, FindingLevel::Error,
       "the message text ends with a zero byte here, but what follows is neither another message "
       "nor the packet's end: almost surely a zero byte inside the text, which cuts it here; hpt "
       "renames the packet .bad; crashmail imports the messages up to this one, this one cut "
       "here, and renames the packet .bad",
       2},  // and the text so cut has lost its origin line
      {"a packet cut short", kPacket.substr(0, kPacket.size() - 1), kPacket.size() - 2, 0,
       FindingLevel::Error,
       "packet ends without its end (a message type of 0); hpt renames the packet .bad; "
       "crashmail imports its 1 message and renames the packet .bad"},
      {"no Type 2 packet", wrongType, 18, 0, FindingLevel::Error,
       "packet type is 3, not 2; hpt and crashmail rename the packet .bad"},
      {"an origin line without an address",
       PacketOf(kFields, Replaced(kBody, " (2:250/100.7)", "")), kTextAt + kBody.find(" * Origin"),
       1, FindingLevel::Warning,
       "the origin line has no address in parentheses: gateways and some tossers cannot tell the "
       "author's node"},
      {"no MSGID", PacketOf(kFields, Replaced(kBody, "\x01MSGID: 2:250/100.7 2f3a1b4c\r", "")),
       kTextAt, 1, FindingLevel::Warning,
       "no MSGID line: dupe checking falls back to a hash of the text"},
      {"an AREA keyword in lower case", PacketOf(kFields, Replaced(kBody, "AREA:", "area:")),
       kTextAt, 1, FindingLevel::Warning,
       "the AREA line's keyword is not in upper case: crashmail and hpt treat the message as "
       "netmail"},
      {"an empty area tag", PacketOf(kFields, Replaced(kBody, "AREA:SKELDA.TEST", "AREA:")),
       kTextAt, 1, FindingLevel::Error,
       "the area tag is empty: hpt files the message in its bad area; crashmail tosses it into "
       "NETMAIL"},
      {"a validation copy that does not agree", swapped, 40, 0, FindingLevel::Error,
       "the capability word 0x0001 and its validation copy 0x0000 do not agree: hpt renames the "
       "packet .bad (\"CapabilityWord error\"); crashmail tosses it as plain Type 2, its zones "
       "and points at 46 to 52 ignored"},
      {"an AREA line ended by a line feed",
       PacketOf(kFields, Replaced(kBody, "SKELDA.TEST\r", "SKELDA.TEST\n")), kTextAt + 16, 1,
       FindingLevel::Error,
       "the AREA line ends with a line feed, not a carriage return: hpt files the message in its "
       "bad area; crashmail tosses it into the area",
       2},  // and the MSGID line after it is no line of its own
      {"line feeds throughout", PacketOf(kFields, ReplacedAll(kBody, "\r", "\n")), kTextAt + 16, 1,
       FindingLevel::Error,
       "the text's lines end with line feeds throughout, not carriage returns: hpt files the "
       "message in its bad area; crashmail tosses it into the area",
       3},  // and so neither MSGID nor origin line is seen
      {"only an AREA line", PacketOf(kFields, "AREA:SKELDA.TEST"), kTextAt, 1, FindingLevel::Error,
       "the text is only an AREA line, with no carriage return after it: hpt files the message in "
       "its bad area; crashmail tosses it into the area",
       3},  // no MSGID, no origin line either
      {"a short date",
       kPacketHeader +
           Replaced(kMessageHeader, "05 Mar 96  14:07:09",
                    std::string("5 Mar 96 14:07:09\0\0", 19)) +
           kFields + kText + Hex("00 00"),
       58 + 14 + 17, 1, FindingLevel::Error,
       "the message date is 17 characters, not 19, padded with zero bytes: crashmail reads the "
       "field only up to its first zero, so the fields after it shift; it files the message in "
       "NETMAIL and renames the packet .bad"},
      {"8-bit bytes without CHRS", PacketOf(kFields, Replaced(kBody, "Hello", "H\xe9llo")),
       kTextAt + kBody.find("Hello") + 1, 1, FindingLevel::Warning,
       "8-bit bytes and no CHRS line: readers cannot tell which character set they are in"},
      {"another node's origin", PacketOf(kFields, Replaced(kBody, "(2:250/100.7)", "(2:5020/1)")),
       kTextAt + kBody.find(" * Origin"), 1, FindingLevel::Warning,
       "the origin line's address 2:5020/1.0 is neither the packet's origin 2:250/100.7 nor the "
       "message's: replies and gateways go to another node"},
  };
  for (const Case& c : cases) {
    const std::vector<PacketFinding> findings = Check(c.bytes);
    // Ends the whole test at the first mismatch, so later cases do not run.
    ASSERT_EQ(findings.size(), c.count) << c.what;
    // Takes the first finding of the expected level, wherever it stands in the list; the others in
    // a case with several are only counted.
    const auto found = std::find_if(findings.begin(), findings.end(),
                                    [&](const PacketFinding& f) { return f.level == c.level; });
    ASSERT_NE(found, findings.end()) << c.what;
    EXPECT_EQ(found->offset, c.offset) << c.what;
    EXPECT_EQ(found->message, c.message) << c.what;
    EXPECT_EQ(found->reason, c.reason) << c.what;
  }
}

// Four faults in one packet: two overlong names, a missing MSGID and a stray byte after the end.
// An overlong field must not stop the checker from reading on, and the findings come in the order
// of their places in the packet.
TEST(PacketCheck, FindingsAfterAnOverlongFieldAreStillReported) {
  const std::string text = Replaced(kBody, "\x01MSGID: 2:250/100.7 2f3a1b4c\r", "");
  const std::vector<PacketFinding> findings = Check(
      PacketOf(std::string(40, 'n') + '\0' + std::string(50, 'f') + '\0' + "Test" + '\0', text) +
      "x");
  // Must stop the test on a mismatch, since the lines below index four elements.
  ASSERT_EQ(findings.size(), 4u);
  // Only the opening words are compared; the length given to substr has to match the literal's,
  // here 25.
  EXPECT_EQ(findings[0].reason.substr(0, 25), "the to name is 40 bytes, ");
  EXPECT_EQ(findings[1].reason.substr(0, 27), "the from name is 50 bytes, ");
  EXPECT_EQ(findings[2].reason.substr(0, 13), "no MSGID line");
  EXPECT_EQ(findings[3].reason.substr(0, 32), "1 bytes after the packet's end: ");
}

}  // namespace
