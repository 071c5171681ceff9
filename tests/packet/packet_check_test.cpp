#include "packet/packet_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

const std::string kBody = kText.substr(0, kText.size() - 1);  // without its zero

TEST(PacketCheck, ACleanPacketHasNoFindings) {
  EXPECT_TRUE(Check(kPacket).empty());
  // A netmail needs no area and no origin line.
  EXPECT_TRUE(
      Check(PacketOf(kFields, "\x01INTL 2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r"))
          .empty());
}

TEST(PacketCheck, EachFindingWithItsLevelAndPlace) {
  std::string swapped = kPacket;
  swapped[40] = 0;
  swapped[41] = 0;  // the capability word's validation copy
  std::string wrongType = kPacket;
  wrongType[18] = 3;
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t offset;
    int message;
    FindingLevel level;
    std::string reason;
    std::size_t count = 1;  // findings in all
  } const cases[] = {
      {"a to name over 35 bytes",
       PacketOf(std::string(40, 'n') + '\0' + "Sysop" + '\0' + "Test" + '\0', kBody), kFieldsAt, 1,
       FindingLevel::Error,
       "the to name is 40 bytes, more than the 35 its field holds: crashmail and hpt file the "
       "whole packet as bad"},
      {"a subject over 71 bytes",
       PacketOf(std::string("All") + '\0' + "Sysop" + '\0' + std::string(80, 's') + '\0', kBody),
       kFieldsAt + 10, 1, FindingLevel::Error,
       "the subject is 80 bytes, more than the 71 its field holds: crashmail and hpt file the "
       "whole packet as bad"},
      {"bytes after the end", kPacket + "junk", kPacket.size(), 0, FindingLevel::Error,
       "4 bytes after the packet's end: hpt reports unknown data at the end of the packet and "
       "files it as bad"},
      {"a zero byte inside the text",
       PacketOf(kFields, Replaced(kBody, "Hello", std::string("Hel\0lo", 6))),
       kTextAt + kBody.find("Hello") + 3, 1, FindingLevel::Error,
       "the message text ends with a zero byte here, but what follows is neither another message "
       "nor the packet's end: almost surely a zero byte inside the text, which cuts it here; "
       "tossers file the whole packet as bad",
       2},  // and the text so cut has lost its origin line
      {"a packet cut short", kPacket.substr(0, kPacket.size() - 1), kPacket.size() - 2, 0,
       FindingLevel::Error,
       "packet ends without its end (a message type of 0); tossers file the whole packet as bad"},
      {"no Type 2 packet", wrongType, 18, 0, FindingLevel::Error,
       "packet type is 3, not 2; tossers file the whole packet as bad"},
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
       "the AREA line's keyword is not in upper case: hpt takes the message for netmail"},
      {"an empty area tag", PacketOf(kFields, Replaced(kBody, "AREA:SKELDA.TEST", "AREA:")),
       kTextAt, 1, FindingLevel::Warning,
       "the area tag is empty: crashmail tosses such a message into NETMAIL"},
      {"a validation copy that does not agree", swapped, 40, 0, FindingLevel::Warning,
       "the capability word 0x0001 and its validation copy 0x0000 do not agree: tossers read the "
       "packet as plain Type 2 and ignore its zones and points"},
  };
  for (const Case& c : cases) {
    const std::vector<PacketFinding> findings = Check(c.bytes);
    ASSERT_EQ(findings.size(), c.count) << c.what;
    const auto found = std::find_if(findings.begin(), findings.end(),
                                    [&](const PacketFinding& f) { return f.level == c.level; });
    ASSERT_NE(found, findings.end()) << c.what;
    EXPECT_EQ(found->offset, c.offset) << c.what;
    EXPECT_EQ(found->message, c.message) << c.what;
    EXPECT_EQ(found->reason, c.reason) << c.what;
  }
}

TEST(PacketCheck, FindingsAfterAnOverlongFieldAreStillReported) {
  const std::string text = Replaced(kBody, "\x01MSGID: 2:250/100.7 2f3a1b4c\r", "");
  const std::vector<PacketFinding> findings = Check(
      PacketOf(std::string(40, 'n') + '\0' + std::string(50, 'f') + '\0' + "Test" + '\0', text) +
      "x");
  ASSERT_EQ(findings.size(), 4u);
  EXPECT_EQ(findings[0].reason.substr(0, 25), "the to name is 40 bytes, ");
  EXPECT_EQ(findings[1].reason.substr(0, 27), "the from name is 50 bytes, ");
  EXPECT_EQ(findings[2].reason.substr(0, 13), "no MSGID line");
  EXPECT_EQ(findings[3].reason.substr(0, 32), "1 bytes after the packet's end: ");
}

}  // namespace
