/*
 * Compares packet headers and packet names with values written out by hand. SettingsFor turns two
 * address strings into settings, BuildPacketHeader joins them with a fixed clock reading, and
 * BytesOf gives a string that can be sliced by offset. Comparison is done on hex text, so a
 * mismatch can be read byte by byte.
 */
#include "packet/packet_header.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

// Leaves the password alone, so its eight bytes come out as zeros unless a test fills it in.
PostSettings SettingsFor(const char* origin, const char* destination) {
  PostSettings settings;
  ParseNodeAddress(settings.origin, origin);
  ParseNodeAddress(settings.destination, destination);
  settings.hasOrigin = settings.hasDestination = true;
  SlotInit(settings.packetDirectory, "out/");
  SlotInit(settings.originText, "Test station");
  return settings;
}

std::string BytesOf(const PacketHeader& header) {
  return std::string(header.bytes.begin(), header.bytes.end());
}

TEST(PacketHeader, TheFiftyEightBytes) {
  const PacketHeader header = BuildPacketHeader(SettingsFor("2:250/100.7", "2:250/100"),
                                                ClockReading{1996, 3, 5, 14, 7, 9});
  // Words are stored low byte first: 1996 is 0x07CC, hence cc 07. The capability word 0x0001 is 01
  // 00, and its swapped copy 00 01.
  const std::string expected =
      Hex("64 00  64 00"             // origin node 100, destination node 100
          "cc 07  02 00  05 00"      // 1996, March as 2, the 5th
          "0e 00  07 00  09 00"      // 14:07:09
          "00 00  02 00"             // baud, packet type 2
          "fa 00  fa 00"             // origin net 250, destination net 250
          "00 00"                    // product code low, revision major
          "00 00 00 00 00 00 00 00"  // password
          "02 00  02 00"             // zones, first copies
          "00 00  00 01"             // auxiliary net, capability word swapped
          "00 00  01 00"             // product code high, revision minor, capability word
          "02 00  02 00"             // zones, second copies
          "07 00  00 00"             // origin point 7, destination point 0
          "59 41 42 21");            // "YAB!"
  EXPECT_EQ(ToHex(BytesOf(header)), ToHex(expected));
}

TEST(PacketHeader, FullYearJanuaryAndNetsAbove32767) {
  // Net 40000 is 0x9C40 and 65000 is 0xFDE8, both too large for a signed 16-bit word. Here the
  // destination has the point and the origin has none, the reverse of the test above.
  const PacketHeader header =
      BuildPacketHeader(SettingsFor("1:40000/5", "3:65000/1.2"), ClockReading{2024, 1, 1, 0, 0, 0});
  const std::string expected =
      Hex("05 00  01 00"
          "e8 07  00 00  01 00"  // 2024, January as 0, the 1st
          "00 00  00 00  00 00"
          "00 00  02 00"
          "40 9c  e8 fd"  // nets 40000 and 65000, as unsigned words
          "00 00  00 00 00 00 00 00 00 00"
          "01 00  03 00  00 00  00 01  00 00  01 00"
          "01 00  03 00  00 00  02 00"
          "59 41 42 21");
  EXPECT_EQ(ToHex(BytesOf(header)), ToHex(expected));
}

TEST(PacketHeader, ThePasswordFillsItsFieldZeroPadded) {
  struct Case {
    const char* password;
    // Six characters, exactly eight and one: the eight-character password fills the field and
    // leaves no room for a terminating zero.
    const char* field;  // offset 26, eight bytes
  } const cases[] = {
      {"SECRET", "53 45 43 52 45 54 00 00"},
      {"12345678", "31 32 33 34 35 36 37 38"},
      {"a", "61 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    PostSettings settings = SettingsFor("2:250/100.7", "2:250/100");
    SlotInit(settings.password, c.password);
    const std::string bytes =
        BytesOf(BuildPacketHeader(settings, ClockReading{1996, 3, 5, 14, 7, 9}));
    EXPECT_EQ(ToHex(bytes.substr(26, 8)), ToHex(Hex(c.field))) << c.password;
    // From offset 34 to the end are 24 bytes, starting with the origin zone; a terminator written
    // after "12345678" would turn its 02 into 00.
    EXPECT_EQ(ToHex(bytes.substr(34)), ToHex(Hex("02 00 02 00 00 00 00 01 00 00 01 00 02 00 02 00"
                                                 "07 00 00 00 59 41 42 21")))
        << "nothing after the field changes";
  }
}

TEST(PacketHeader, NameIsTheDirectoryAndEightUpperCaseHexDigits) {
  struct Case {
    const char* directory;
    std::uint32_t time;
    const char* name;
  } cases[] = {
      {"out/", 0xABCD, "out/0000ABCD.PKT"},
      {"C:\\NET\\IN\\", 0x2F3A1B4C, "C:\\NET\\IN\\2F3A1B4C.PKT"},
      {"C:", 0x2F3A1B4C, "C:2F3A1B4C.PKT"},
      {"/var/spool/ftn/in/", 0xFFFFFFFF, "/var/spool/ftn/in/FFFFFFFF.PKT"},
      {"", 0, "00000000.PKT"},
  };
  for (const Case& c : cases) {
    HeapText name = BuildPacketName(c.directory, c.time);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name.get(), c.name);
  }
}

}  // namespace
