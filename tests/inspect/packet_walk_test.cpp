#include "inspect/packet_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/packet/packet_fixtures.h"

namespace {

// What a walk handed its visitor, for a test to look at.
class Recorder : public PacketVisitor {
 public:
  void Header(const unsigned char* header) override { first = ReadPacketHeader(header); }
  void Text(const ParsedMessage&, std::size_t, const unsigned char* bytes,
            std::size_t count) override {
    text.append(reinterpret_cast<const char*>(bytes), count);
  }
  void Message(const ParsedMessage& message) override {
    messages.push_back(message);
    texts.push_back(text);
    text.clear();
  }
  void Fault(const PacketFault& fault) override { faults.push_back(fault); }

  PacketHeaderFacts first;
  std::vector<ParsedMessage> messages;
  std::vector<std::string> texts;
  std::vector<PacketFault> faults;

 private:
  std::string text;
};

Recorder Walked(const std::string& bytes, WalkMode mode = WalkMode::Repair) {
  Recorder recorder;
  PacketSource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  WalkPacket(source, mode, recorder);
  return recorder;
}

std::string Address(const NodeAddress& address) {
  return FormatNodeAddress(address).text;
}

// A plain Type 2 (FTS-0001) header from 2:250/100 to 2:250/1, 1996-03-05
// 14:07:09, with these 20 bytes of fill at 38.
std::string TypeTwo(const std::string& fill) {
  return Hex("64 00 01 00 cc 07 02 00 05 00 0e 00 07 00 09 00 00 00 02 00 fa 00 fa 00 00 00"
             "00 00 00 00 00 00 00 00 02 00 02 00") +
         fill;
}

const std::string kZeroFill(20, '\0');

// Type 2.2 (FSC-0045) from 2:250/100.7 to 2:250/1.3, domains given or not.
std::string TypeTwoTwo(const std::string& originDomain, const std::string& destinationDomain) {
  std::string from = originDomain, to = destinationDomain;
  from.resize(8, '\0');
  to.resize(8, '\0');
  return Hex("64 00 01 00 07 00 03 00 00 00 00 00 00 00 00 00 02 00 02 00 fa 00 fa 00 00 00"
             "00 00 00 00 00 00 00 00 02 00 02 00") +
         from + to + Hex("00 00 00 00");
}

// Type 2+ (FSC-0048) from a point of 2:250/100 by the fake net 0xFFFF, the
// real net 250 at 38, to 2:250/100 (or, fakeTo, its point 5 by the fake net).
std::string FakeNet(bool fakeTo) {
  return Hex("64 00 64 00 cc 07 02 00 05 00 0e 00 07 00 09 00 00 00 02 00 ff ff") +
         (fakeTo ? Hex("ff ff") : Hex("fa 00")) +
         Hex("00 00 00 00 00 00 00 00 00 00 02 00 02 00 fa 00 00 01 00 00 01 00 02 00 02 00"
             "07 00") +
         (fakeTo ? Hex("05 00") : Hex("00 00")) + Hex("00 00 00 00");
}

TEST(PacketWalk, EachHeaderTypeGivesItsAddressesFromTheFieldsThatHoldThem) {
  // A fill whose copy 0x0100 agrees with the word 0x0001 reads as Type 2+,
  // as the tossers read it: zones and points at 46 to 52.
  const std::string agreeingFill =
      Hex("00 00 00 01 00 00 01 00 03 00 03 00 09 00 00 00 00 00 00 00");
  const struct Case {
    const char* what;
    std::string header;
    PacketHeaderType type;
    const char* from;
    const char* to;
    bool originFakeNet, destinationFakeNet;
    const char* originDomain;
    const char* destinationDomain;
  } cases[] = {
      {"Type 2+", kPacketHeader, PacketHeaderType::TypeTwoPlus, "2:250/100.7", "2:250/100.0", false,
       false, "", ""},
      {"plain Type 2, fill of zeros", TypeTwo(kZeroFill), PacketHeaderType::TypeTwo, "2:250/100.0",
       "2:250/1.0", false, false, "", ""},
      {"plain Type 2, fill read as a capability word", TypeTwo(agreeingFill),
       PacketHeaderType::TypeTwoPlus, "3:250/100.9", "3:250/1.0", false, false, "", ""},
      {"plain Type 2, fill of junk", TypeTwo(std::string(20, 'x')), PacketHeaderType::TypeTwo,
       "2:250/100.0", "2:250/1.0", false, false, "", ""},
      {"Type 2.2 with domains", TypeTwoTwo("fidonet", "fidonet"), PacketHeaderType::TypeTwoTwo,
       "2:250/100.7", "2:250/1.3", false, false, "fidonet", "fidonet"},
      {"Type 2.2 with domains of eight letters", TypeTwoTwo("fidonets", "othernet"),
       PacketHeaderType::TypeTwoTwo, "2:250/100.7", "2:250/1.3", false, false, "fidonets",
       "othernet"},
      {"Type 2.2 without domains", TypeTwoTwo("", ""), PacketHeaderType::TypeTwoTwo, "2:250/100.7",
       "2:250/1.3", false, false, "", ""},
      {"the fake net of a point on the origin", FakeNet(false), PacketHeaderType::TypeTwoPlus,
       "2:250/100.7", "2:250/100.0", true, false, "", ""},
      {"the fake net on both", FakeNet(true), PacketHeaderType::TypeTwoPlus, "2:250/100.7",
       "2:-1/100.5", true, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Recorder walked = Walked(c.header + kMessageHeader + kFields + kText + Hex("00 00"));
    EXPECT_EQ(walked.first.type, c.type);
    EXPECT_EQ(Address(walked.first.origin), c.from);
    EXPECT_EQ(Address(walked.first.destination), c.to);
    EXPECT_EQ(walked.first.originFakeNet, c.originFakeNet);
    EXPECT_EQ(walked.first.destinationFakeNet, c.destinationFakeNet);
    EXPECT_EQ(walked.first.originDomain, c.originDomain);
    EXPECT_EQ(walked.first.destinationDomain, c.destinationDomain);
    // The header type does not change where the messages are.
    ASSERT_EQ(walked.messages.size(), 1u);
    EXPECT_EQ(walked.texts[0], kText.substr(0, kText.size() - 1));
  }
  EXPECT_STREQ(PacketHeaderTypeName(PacketHeaderType::TypeTwoTwo), "Type 2.2");
}

// A second packet after the first one's end: a repair walks on into its
// messages and hears its header; a check hears of it and stops.
TEST(PacketWalk, ASecondPacketAppendedAfterTheEndIsReadOn) {
  const std::string first = kPacketHeader + kMessageHeader + kFields + kText + Hex("00 00");
  const std::string second =
      TypeTwoTwo("fidonet", "") + kMessageHeader + kFields + kText + Hex("00 00");
  const std::string both = first + second;
  for (const WalkMode mode : {WalkMode::Repair, WalkMode::Lenient}) {
    SCOPED_TRACE(mode == WalkMode::Repair ? "repair" : "check");
    const Recorder walked = Walked(both, mode);
    ASSERT_EQ(walked.faults.size(), 1u);
    const PacketFault& fault = walked.faults[0];
    EXPECT_EQ(fault.kind, PacketFaultKind::BytesAfterEnd);
    EXPECT_EQ(fault.offset, first.size());
    ASSERT_TRUE(fault.appended.has_value());
    EXPECT_EQ(fault.appended->offset, first.size());
    EXPECT_EQ(fault.appended->type, PacketHeaderType::TypeTwoTwo);
    EXPECT_EQ(Address(fault.appended->origin), "2:250/100.7");
    EXPECT_EQ(fault.appended->originDomain, "fidonet");
    EXPECT_EQ(fault.steppedOver, mode == WalkMode::Repair);
    ASSERT_EQ(walked.messages.size(), mode == WalkMode::Repair ? 2u : 1u);
    if (mode == WalkMode::Repair) {
      EXPECT_EQ(walked.messages[1].number, 2);
      EXPECT_EQ(walked.messages[1].offset, first.size() + PACKET_HEADER_SIZE);
      EXPECT_TRUE(walked.messages[1].textRead);
    }
  }
  // A first packet cut inside a text: the second's header ends the text,
  // wherever its first zero falls (from node 100 at its second byte, from
  // node 356 at its eighth, the month's high byte).
  for (const char* node : {"64 00", "64 01"}) {
    SCOPED_TRACE(node);
    std::string appended = kPacketHeader;
    appended.replace(0, 2, Hex(node));
    const std::string cut = kPacketHeader + kMessageHeader + kFields + "AREA:SKELDA.TEST\rHel";
    const Recorder walked =
        Walked(cut + appended + kMessageHeader + kFields + kText + Hex("00 00"));
    ASSERT_EQ(walked.messages.size(), 2u);
    EXPECT_FALSE(walked.messages[0].textRead);
    EXPECT_EQ(walked.messages[0].text.length, std::string("AREA:SKELDA.TEST\rHel").size());
    EXPECT_TRUE(walked.messages[1].textRead);
    EXPECT_EQ(walked.texts[1], kText.substr(0, kText.size() - 1));
    ASSERT_EQ(walked.faults.size(), 2u);
    EXPECT_EQ(walked.faults[0].kind, PacketFaultKind::UnterminatedText);
    ASSERT_TRUE(walked.faults[1].appended.has_value());
    EXPECT_EQ(walked.faults[1].appended->offset, cut.size());
  }
  // A text's last bytes, its zero and the end word read with the appended
  // header's first bytes as a header whose packet type is that header's
  // hour (2 o'clock): no message follows such a header, so the text is
  // whole and the appended packet begins after the end word.
  std::string twoOClock = kPacketHeader;
  twoOClock.replace(10, 2, Hex("02 00"));
  const Recorder late = Walked(first + twoOClock + kMessageHeader + kFields + kText + Hex("00 00"));
  ASSERT_EQ(late.messages.size(), 2u);
  EXPECT_TRUE(late.messages[0].textRead);
  EXPECT_EQ(late.texts[0], kText.substr(0, kText.size() - 1));
  ASSERT_EQ(late.faults.size(), 1u);
  ASSERT_TRUE(late.faults[0].appended.has_value());
  EXPECT_EQ(late.faults[0].appended->offset, first.size());
  // Zero bytes of padding between the end and the second header: for a
  // repair, the header after them; for the check, bytes after the end.
  for (const WalkMode mode : {WalkMode::Repair, WalkMode::Lenient}) {
    const Recorder padded = Walked(first + std::string(3, '\0') + second, mode);
    ASSERT_EQ(padded.faults.size(), 1u);
    EXPECT_EQ(padded.faults[0].appended.has_value(), mode == WalkMode::Repair);
    EXPECT_EQ(padded.faults[0].offset, first.size() + (mode == WalkMode::Repair ? 3 : 0));
    EXPECT_EQ(padded.messages.size(), mode == WalkMode::Repair ? 2u : 1u);
  }
  // Bytes after the end that are no header stay bytes after the end.
  const Recorder junk = Walked(first + std::string(60, 'x'));
  ASSERT_EQ(junk.faults.size(), 1u);
  EXPECT_FALSE(junk.faults[0].appended.has_value());
  EXPECT_FALSE(junk.faults[0].steppedOver);
}

// A stray zero in a name shifts the fields: the walk says so at the
// text's first zero where the bytes around it show it, and nowhere else.
TEST(PacketWalk, AZeroInANameShowsAsFieldsShifted) {
  const std::string area = "AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 1\rHi\r";
  const std::string netmail = "\x01INTL 2:250/1 2:250/100\rHi\r";
  const struct Case {
    const char* what;
    std::string fields;  // the bytes after the date, to the text's zero
    bool shifted;
    std::size_t length;
  } cases[] = {
      {"a zero inside the to name", std::string("A\0l\0Sysop\0Test\0", 15) + area, true, 4},
      {"a zero inside the from name of a netmail", std::string("All\0Sy\0op\0Test\0", 15) + netmail,
       true, 4},
      {"a zero at the end of the subject", std::string("All\0Sysop\0Test\0\0", 16) + area, true, 0},
      {"a zero inside a text's line",
       std::string("All\0Sysop\0Test\0", 15) + "AREA:SKELDA.TEST\rHel" + std::string(1, '\0') +
           "lo\r",
       false, 0},
      {"a first piece with a line end",
       std::string("All\0Sysop\0Test\0", 15) + "Hi\rthere" + std::string(1, '\0') + "\x01PID: x\r",
       false, 0},
      {"a first piece longer than a subject",
       std::string("All\0Sysop\0Test\0", 15) + std::string(72, 's') + std::string(1, '\0') + area,
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Recorder walked =
        Walked(kPacketHeader + kMessageHeader + c.fields + std::string(1, '\0') + Hex("00 00"));
    ASSERT_EQ(walked.messages.size(), 1u);
    ASSERT_EQ(walked.faults.size(), 1u);
    EXPECT_TRUE(walked.faults[0].steppedOver);
    EXPECT_EQ(walked.faults[0].shiftsFields, c.shifted);
    EXPECT_EQ(walked.faults[0].shiftedLength, c.length);
  }
}

// Fields written again before the text (a stretch of a message's head
// copied into it): two to four pieces, each ended by a zero, before bytes
// that begin as a text; the walk says so at the last of those zeros.
TEST(PacketWalk, FieldsWrittenAgainBeforeTheTextShowAsShifted) {
  const std::string area = "AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 1\rHi\r";
  const struct Case {
    const char* what;
    std::string fields;               // the bytes after the date, to the text's zero
    std::vector<std::string> pieces;  // none: no shift
    std::size_t length;
  } cases[] = {
      {"three fields again",
       std::string("All\0Sy\0Te\0All\0Sysop\0Test\0", 25) + area,
       {"All", "Sysop", "Test"},
       14},
      {"the from name and subject again",
       std::string("All\0Sy\0Te\0Sysop\0Test\0", 21) + area,
       {"Sysop", "Test"},
       10},
      {"a date and three fields",
       std::string("All\0Sy\0Te\0", 10) + "05 Mar 96  14:07:09" +
           std::string("\0All\0Sysop\0Test\0", 16) + area,
       {"05 Mar 96  14:07:09", "All", "Sysop", "Test"},
       34},
      {"five pieces, more than a head holds",
       std::string("All\0Sy\0Te\0Tx\0Ty\0All\0Sysop\0Test\0", 31) + area,
       {},
       0},
      {"a piece with a line end",
       std::string("All\0Sy\0Te\0Hi\rthere\0Sysop\0", 25) + "\x01PID: x\r",
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Recorder walked =
        Walked(kPacketHeader + kMessageHeader + c.fields + std::string(1, '\0') + Hex("00 00"));
    ASSERT_EQ(walked.messages.size(), 1u);
    std::vector<std::string> pieces;
    std::size_t length = 0;
    int shifts = 0;
    for (const PacketFault& fault : walked.faults) {
      if (!fault.shiftsFields) continue;
      ++shifts;
      pieces = fault.shiftedPieces;
      length = fault.shiftedLength;
    }
    EXPECT_LE(shifts, 1);
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(length, c.length);
  }
}

}  // namespace

namespace {

// A message type other than 2: a repair reads the message on where its
// header's date is text, and stops where it is not; a check stops.
TEST(PacketWalk, AMessageOfAnotherTypeIsReadOnWhereItsDateIsText) {
  const std::string first = kPacketHeader + kMessageHeader + kFields + kText;
  const std::string wrong =
      Hex("03 00") + kMessageHeader.substr(2) + kFields + kText + Hex("00 00");
  const std::string junk = Hex("03 00") + std::string(40, '\x01') + Hex("00 00");
  // The type 2 written big-endian: 512, whose zero byte comes first.
  const std::string swapped =
      Hex("00 02") + kMessageHeader.substr(2) + kFields + kText + Hex("00 00");
  const struct Case {
    const char* what;
    std::string packet;
    WalkMode mode;
    std::size_t messages;
    bool steppedOver;
  } cases[] = {
      {"a repair, a whole message", first + wrong, WalkMode::Repair, 2, true},
      {"a repair, bytes that are no message", first + junk, WalkMode::Repair, 1, false},
      {"a repair, a type of 512", first + swapped, WalkMode::Repair, 2, true},
      {"a check", first + wrong, WalkMode::Lenient, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Recorder walked = Walked(c.packet, c.mode);
    EXPECT_EQ(walked.messages.size(), c.messages);
    ASSERT_FALSE(walked.faults.empty());
    EXPECT_EQ(walked.faults[0].kind, PacketFaultKind::WrongMessageType);
    EXPECT_EQ(walked.faults[0].offset, first.size());
    EXPECT_EQ(walked.faults[0].steppedOver, c.steppedOver);
    EXPECT_FALSE(c.steppedOver && walked.faults[0].afterText) << "no zero inside a text";
  }
}

}  // namespace
