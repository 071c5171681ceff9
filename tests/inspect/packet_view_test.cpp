/*
 * Runs the packet viewer over packets held in memory and checks both the text it prints and the
 * error it reports. Each packet goes through one helper, which has the viewer write to a temporary
 * file and hands back result, output and error together. One test looks for expected lines of a
 * good packet, the next expects an exact offset and reason for each damaged one, and the last
 * calls the character escaping directly, without a packet.
 */
#include "inspect/packet_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"
#include "tests/packet/packet_fixtures.h"

namespace {

struct Viewed {
  bool ok;
  std::string out;
  ViewError error;
};

Viewed View(const std::string& bytes) {
  std::FILE* out = std::tmpfile();
  Viewed viewed;
  viewed.ok = ViewPacket(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out,
                         &viewed.error);
  // A stream just written must be repositioned before it is read; without this the reading would
  // not start at the first byte of the output.
  std::rewind(out);
  char block[4096];
  std::size_t count;
  // Appending by count keeps zero bytes and a last block shorter than 4096.
  while ((count = std::fread(block, 1, sizeof block, out)) > 0)
    viewed.out.append(block, count);
  std::fclose(out);
  return viewed;
}

TEST(PacketView, ShowsEveryFieldOfAGoodPacket) {
  const Viewed viewed = View(kPacket);
  ASSERT_TRUE(viewed.ok) << viewed.error.reason;
  // Each entry is searched for on its own, so neither the order of the lines nor extra output is
  // checked, and the last entry leaves its number unchecked.
  for (const char* line : {
           "packet header (Type 2+)\n",
           "  from        2:250/100.7\n",
           "  to          2:250/100.0\n",
           "  date        1996-03-05 14:07:09 (month word 2)\n",
           "  capability  0x0001, validation copy 0x0100 (agrees)\n",
           "59 41 42 21 \"YAB!\"\n",
           "message 1 at offset 58\n",
           "  attributes  0x0181 (private, kill/sent, local)\n",
           "  date        \"05 Mar 96  14:07:09\"\n",
           "  to          \"All\"\n",
           "  from        \"Sysop\"\n",
           "  subject     \"Test\"\n",
           "  area        SKELDA.TEST\n",
           "    ^AMSGID: 2:250/100.7 2f3a1b4c\\r\n",
           "    Hello\\r\n    World\\r\n    \\r\n    --- \\r\n",
           "end of packet at offset ",
       }) {
    EXPECT_NE(viewed.out.find(line), std::string::npos) << line << "in:\n" << viewed.out;
  }
}

TEST(PacketView, ReportsWhereABrokenPacketGoesWrong) {
  const std::size_t message = 58;
  // A message header is 34 bytes, 14 before the date and 20 of date, so the names and subject
  // begin at 58 + 34 = 92.
  const std::size_t fields = message + 34;
  const std::size_t text = fields + kFields.size();
  std::string wrongType = kPacket;
  // Byte 18 is the low byte of a little-endian word; its high byte stays 0, so the type reads as
  // 3.
  wrongType[18] = 3;
  std::string badMessageType = kPacket;
  badMessageType[message] = 1;
  std::string longDate = kPacket;
  longDate[message + 33] = 'x';  // the date field's zero
  struct Case {
    const char* what;
    std::string bytes;
    // For a field that is cut or too long this is the field's start, not where the bytes run out:
    // after "All" and its zero the from name is at 92 + 4 = 96. Only the cut packet header gives
    // the end of the bytes, 30.
    std::size_t offset;
    const char* reason;
  } cases[] = {
      {"empty file", "", 0, "packet ends inside its 58-byte header"},
      {"half a header", kPacketHeader.substr(0, 30), 30, "packet ends inside its 58-byte header"},
      {"not a Type 2 packet", wrongType, 18, "packet type is 3, not 2"},
      {"header only", kPacketHeader, 58, "packet ends without its end (a message type of 0)"},
      {"odd byte at the end", kPacketHeader + std::string(1, '\0'), 58,
       "packet ends without its end (a message type of 0)"},
      {"unknown message type", badMessageType, message, "message type is 1, not 2"},
      {"half a message header", kPacketHeader + kMessageHeader.substr(0, 20), message,
       "packet ends inside a message header"},
      {"date without its zero", longDate, message + 14,
       "the message date has no terminating zero within 20 bytes"},
      {"to name too long", kPacketHeader + kMessageHeader + std::string(40, 'n') + '\0', fields,
       "the to name has no terminating zero within 36 bytes"},
      {"subject too long",
       kPacketHeader + kMessageHeader + "a" + '\0' + "b" + '\0' + std::string(72, 's') + '\0',
       fields + 4, "the subject has no terminating zero within 72 bytes"},
      {"cut inside the from name", kPacketHeader + kMessageHeader + "All" + '\0' + "Sys",
       fields + 4, "packet ends inside the from name"},
      {"text without its zero", kPacketHeader + kMessageHeader + kFields + "AREA:X\rbody", text,
       "the message text has no terminating zero"},
      {"no end after the message", kPacketHeader + kMessageHeader + kFields + kText,
       text + kText.size(), "packet ends without its end (a message type of 0)"},
      {"bytes after the end", kPacket + "junk", kPacket.size(), "4 bytes after the packet's end"},
  };
  for (const Case& c : cases) {
    const Viewed viewed = View(c.bytes);
    EXPECT_FALSE(viewed.ok) << c.what;
    EXPECT_EQ(viewed.error.offset, c.offset) << c.what;
    EXPECT_EQ(viewed.error.reason, c.reason) << c.what;
  }
}

TEST(PacketView, ControlCharactersAreMadeVisible) {
  // The backslash is escaped too, so a literal one can't be mistaken for the start of an escape;
  // the two bytes of "å" pass unchanged.
  const std::string text = std::string("\x01PID\t\x7f\\ \xc3\xa5", 10);
  EXPECT_EQ(VisibleText(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
            "^APID\\x09\\x7F\\x5C \xc3\xa5");
  // C1 controls, raw and in UTF-8 (U+009B is a CSI to some terminals), but
  // not the UTF-8 characters whose bytes lie in 0x80..0x9F: "р" is D1 80.
  const struct {
    // A C1 control in UTF-8 has both its bytes escaped, while C2 A0, just past that range, passes.
    std::string in, shown;
  } cases[] = {
      {Hex("9b 33 31 6d"), "\\x9B31m"},           {Hex("c2 9b 33 31 6d"), "\\xC2\\x9B31m"},
      {Hex("c2 85 c2 a0"), "\\xC2\\x85\xc2\xa0"}, {"\xd1\x80\xc5\x90", "\xd1\x80\xc5\x90"},
      {Hex("8f e0 a8"), "\\x8F\xe0\xa8"},  // CP866 bytes, shown raw but for the C1 one
      {Hex("1b 5d 30 3b 07"), "\\x1B]0;\\x07"},
  };
  for (const auto& c : cases) {
    // A failure names the input in hex, since its raw bytes could act on the terminal.
    EXPECT_EQ(VisibleText(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size()),
              c.shown)
        << ToHex(c.in);
  }
}

}  // namespace
