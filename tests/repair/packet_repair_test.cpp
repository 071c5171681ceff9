#include "repair/packet_repair.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/packet_check.h"
#include "support/test_support.h"
#include "tests/packet/packet_fixtures.h"

namespace {

const std::string kBody = kText.substr(0, kText.size() - 1);  // without its zero
const std::string kEnd = Hex("00 00");

// A packed message of kMessageHeader's words with this date field (20
// bytes, or more for a date that runs on), fields and text.
std::string MessageOf(const std::string& text, const std::string& date = "05 Mar 96  14:07:09",
                      const std::string& fields = kFields) {
  std::string field = date;
  if (field.size() < 20) field.resize(20, '\0');
  if (field.size() > 20) field += '\0';
  return kMessageHeader.substr(0, 14) + field + fields + text + '\0';
}

// An echomail text of serial's MSGID.
std::string Echo(int serial, const std::string& body = "Hello\r") {
  return "AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 2f3a1b0" + std::to_string(serial) + "\r" + body +
         "--- \r * Origin: Station (2:250/100.7)\r";
}

struct Repaired {
  std::string packet;  // what was written
  std::vector<std::string> lines;
  RepairTotals totals;
};

Repaired Repair(const std::string& bytes, std::optional<RepairTosser> tosser = std::nullopt,
                bool unread = false, bool ntu = false) {
  ScratchDir dir;
  Repaired repaired;
  OutputFile out;
  const std::string path = dir / "out.pkt";
  AttachOutputFile(out, FileHandle(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600)));
  PacketSource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  repaired.totals = RepairPacket(source, RepairFor{tosser, unread, ntu}, out,
                                 [&](const std::string& line) { repaired.lines.push_back(line); });
  EXPECT_TRUE(OutputFinish(out));
  repaired.packet = ReadFile(path);
  return repaired;
}

std::string Lines(const Repaired& repaired) {
  std::string all;
  for (const std::string& line : repaired.lines)
    all += line + "\n";
  return all;
}

// Type 2+ headers of 2:250/100.7 to 2:250/100 as the repair writes them
// for headers of other types: no date (a Type 2.2 header has none), no
// fill, no product data.
const std::string kWrittenForTypeTwoTwo =
    Hex("64 00 64 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 fa 00 fa 00 00 00"
        "00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 01 00 00 01 00 02 00 02 00 07 00 00 00"
        "00 00 00 00");
// Type 2.2 (FSC-0045) from 2:250/100.7 to 2:250/100: the points at 4 and
// 6, sub-version 2 at 16, the domains at 38 and 46.
std::string TypeTwoTwo(const std::string& domains) {
  return Hex("64 00 64 00 07 00 00 00 00 00 00 00 00 00 00 00 02 00 02 00 fa 00 fa 00 00 00"
             "00 00 00 00 00 00 00 00 02 00 02 00") +
         domains + Hex("00 00 00 00");
}
// A plain Type 2 (FTS-0001) header from 2:250/1 to 2:250/100, its fill
// of zeros, and what the repair writes for it.
const std::string kTypeTwo =
    Hex("01 00 64 00 cc 07 02 00 05 00 0e 00 07 00 09 00 00 00 02 00 fa 00 fa 00 00 00"
        "00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        "00 00 00 00");
const std::string kWrittenForTypeTwo =
    Hex("01 00 64 00 cc 07 02 00 05 00 0e 00 07 00 09 00 00 00 02 00 fa 00 fa 00 00 00"
        "00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 01 00 00 01 00 02 00 02 00 00 00 00 00"
        "00 00 00 00");
// kPacketHeader from the point by the fake net 0xFFFF, its net 250 at 38.
const std::string kFakeNet =
    Hex("64 00 64 00 cc 07 02 00 05 00 0e 00 07 00 09 00 00 00 02 00 ff ff fa 00 00 00"
        "00 00 00 00 00 00 00 00 02 00 02 00 fa 00 00 01 00 00 01 00 02 00 02 00 07 00 00 00"
        "59 41 42 21");
const std::string kWrittenForFakeNet = Replaced(kFakeNet, Hex("ff ff fa 00"), Hex("fa 00 fa 00"));

// A SEEN-BY line of net 250's nodes from first to last, the net written
// before the first only, as tossers write them.
std::string SeenBy(int first, int last) {
  std::string line = "SEEN-BY: 250/" + std::to_string(first);
  for (int node = first + 1; node <= last; ++node)
    line += " " + std::to_string(node);
  return line + "\r";
}

// kBody with a file-attach netmail's header and this subject.
std::string AttachOf(const std::string& subject) {
  return Hex("02 00 64 00 64 00 fa 00 fa 00 10 00 00 00") + "05 Mar 96  14:07:09" + '\0' + "Sysop" +
         '\0' + "Point" + '\0' + subject + '\0' +
         "\x01INTL 2:250/100 2:250/100\r\x01"
         "FMPT 7\rHi\r" +
         '\0';
}

// Each mend gives the packet written by hand, and says what it did.
TEST(PacketRepair, EachMendWritesWhatTossersRead) {
  std::string copyZero = kPacketHeader;
  copyZero[40] = 0;
  copyZero[41] = 0;
  std::string zones = kPacketHeader;
  zones[34] = 1;  // origin zone 1 at 34, 2 at 46
  // A netmail whose text runs on past a subject's room without a zero.
  const std::string kLongNetmail =
      "\x01INTL 2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 2f3a1b01\rHello there, a netmail "
      "longer than a subject\r";
  struct Case {
    const char* what;
    std::string packet;
    std::string repaired;
    const char* said;  // a piece of the message's (or packet's) line
  } const cases[] = {
      {"a clean packet", kPacket, kPacket, "message 1: kept"},
      {"a zero byte inside the text",
       kPacketHeader + MessageOf(Replaced(kBody, "Hello", std::string("Hel\0lo", 6))) + kEnd,
       kPacket, "1 zero byte inside the text dropped"},
      {"a short date", kPacketHeader + MessageOf(kBody, "5 Mar 96 14:07:09") + kEnd, kPacket,
       "date \"5 Mar 96 14:07:09\" written \"05 Mar 96  14:07:09\""},
      {"a date of 20 characters", kPacketHeader + MessageOf(kBody, "05 Mar 96  14:07:09Z") + kEnd,
       kPacket, "written \"05 Mar 96  14:07:09\""},
      {"a to name of 40 bytes",
       kPacketHeader +
           MessageOf(kBody, "05 Mar 96  14:07:09",
                     std::string(40, 'n') + '\0' + "Sysop" + '\0' + "Test" + '\0') +
           kEnd,
       kPacketHeader +
           MessageOf(kBody, "05 Mar 96  14:07:09",
                     std::string(35, 'n') + '\0' + "Sysop" + '\0' + "Test" + '\0') +
           kEnd,
       "the to name of 40 bytes cut to 35"},
      {"a UTF-8 name cut at a character",
       kPacketHeader +
           MessageOf(
               Replaced(kBody, "\rHello",
                        "\r\x01"
                        "CHRS: UTF-8 4\rHello"),
               "05 Mar 96  14:07:09",
               std::string(34, 'n') + "\xc3\xa9" + "e" + '\0' + "Sysop" + '\0' + "Test" + '\0') +
           kEnd,
       kPacketHeader +
           MessageOf(Replaced(kBody, "\rHello",
                              "\r\x01"
                              "CHRS: UTF-8 4\rHello"),
                     "05 Mar 96  14:07:09",
                     std::string(34, 'n') + '\0' + "Sysop" + '\0' + "Test" + '\0') +
           kEnd,
       "the to name of 37 bytes cut to 34"},
      {"a lower-case keyword and blanks around the tag",
       kPacketHeader + MessageOf(Replaced(kBody, "AREA:SKELDA.TEST", " area: SKELDA.TEST ")) + kEnd,
       kPacket, "AREA line \" area: SKELDA.TEST \" written \"AREA:SKELDA.TEST\""},
      {"an AREA line running into a control line",
       kPacketHeader + MessageOf(Replaced(kBody, "TEST\r\x01", "TEST\x01")) + kEnd, kPacket,
       "AREA line"},
      {"an AREA line ended by a line feed",
       kPacketHeader + MessageOf(Replaced(kBody, "TEST\r", "TEST\n")) + kEnd, kPacket, "AREA line"},
      {"line feeds throughout", kPacketHeader + MessageOf(ReplacedAll(kBody, "\r", "\n")) + kEnd,
       kPacket, "its line feeds made carriage returns"},
      {"a capability copy of 0", copyZero + MessageOf(kBody) + kEnd, kPacket,
       "packet: mended: the capability word 0x0001 and its copy 0x0000 made 0x0001 and 0x0100"},
      {"zones apart", zones + MessageOf(kBody) + kEnd, kPacket,
       "packet: mended: the origin zones 1 (at 34) and 2 (at 46) made 2"},
      {"bytes after the end", kPacket + "junk", kPacket,
       "packet: mended: the 4 bytes after its end dropped"},
      {"no end word", kPacket.substr(0, kPacket.size() - 2), kPacket,
       "packet: mended: its end word written"},
      {"a text without its zero", kPacket.substr(0, kPacket.size() - 3), kPacket,
       "its text's zero written"},
      {"a message after an early end",
       kPacketHeader + MessageOf(Echo(1)) + kEnd + MessageOf(Echo(2)) + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)) + kEnd, "before message 2, dropped"},
      // A packet of another type is judged as no packet: the mended
      // message's own findings call for the mends.
      {"a FLAGS line in a netmail of a packet of type 65535",
       Replaced(kPacketHeader, std::string("\x02\x00\xfa", 3), std::string("\xff\xff\xfa", 3)) +
           MessageOf("\x01INTL 2:250/100 2:250/100\r\x01"
                     "FLAGS DIR\rHi\r") +
           kEnd,
       kPacketHeader + MessageOf("\x01INTL 2:250/100 2:250/100\rHi\r") + kEnd,
       "its FLAGS line taken out"},
      {"a packet type of 3",
       Replaced(kPacket, std::string("\x02\x00\xfa", 3), std::string("\x03\x00\xfa", 3)), kPacket,
       "packet: mended: its packet type 3 written 2"},
      {"a date that runs into the fields, which the text's first zero puts back",
       kPacketHeader + MessageOf(kBody, "Tue 05 Mar 1996 14:07:09 UTC") + kEnd, kPacket,
       "the fields a date of 28 characters ran into put back: to \"All\", from \"Sysop\", "
       "subject \"Test\"; date \"Tue 05 Mar 1996 14:07:09 UTC\" written \"05 Mar 96  14:07:09\""},
      // Read with the fields shifted, the text opened with a subject, so
      // its first line was no control line: put back, it is one, and runs
      // into another.
      {"a date that runs into the fields, the text's first control line running into another",
       kPacketHeader +
           MessageOf("\x01MSGID: 2:250/100.7 1\x01PID: x\rHi\r", "Tue 05 Mar 1996 14:07:09 UTC") +
           kEnd,
       kPacketHeader +
           MessageOf("\x01INTL 2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 1\r\x01PID: x\rHi\r") +
           kEnd,
       "a control line running into another made two"},
      {"a message type of 3 before a whole message",
       kPacketHeader + MessageOf(Echo(1)) + Replaced(MessageOf(Echo(2)), "\x02", "\x03") + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)) + kEnd,
       "message 2: mended: its message type 3 written 2"},
      {"a message type of 0 before a whole message",
       kPacketHeader + MessageOf(Echo(1)) +
           Replaced(MessageOf(Echo(2)), "\x02", std::string(1, '\0')) + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)) + kEnd,
       "message 2: mended: its message type 0 written 2"},
      // Text reads on as a date, but no node or net word holds a zero.
      {"text after the end word, which no header opens", kPacket + std::string(56, 'x'), kPacket,
       "packet: mended: the 56 bytes after its end dropped"},
      {"the fake net on the destination, no point's",
       Replaced(kPacket, Hex("fa 00 fa 00 00 00"), Hex("fa 00 ff ff 00 00")), kPacket,
       "the destination's fake net 65535 written as the net 250 of the first message's"},
      // Headers of other types: Type 2+ of the same sender and destination.
      {"a Type 2.2 header with domains",
       TypeTwoTwo(std::string("fidonet\0fidonet\0", 16)) + MessageOf(kBody) + kEnd,
       kWrittenForTypeTwoTwo + MessageOf(kBody) + kEnd,
       "packet: mended: its Type 2.2 (domains \"fidonet\" and \"fidonet\") header written as "
       "Type 2+ from 2:250/100.7 to 2:250/100.0"},
      {"a Type 2.2 header without domains",
       TypeTwoTwo(std::string(16, '\0')) + MessageOf(kBody) + kEnd,
       kWrittenForTypeTwoTwo + MessageOf(kBody) + kEnd, "Type 2.2 (domains \"\" and \"\")"},
      {"a plain Type 2 header", kTypeTwo + MessageOf(kBody) + kEnd,
       kWrittenForTypeTwo + MessageOf(kBody) + kEnd,
       "its Type 2 header written as Type 2+ from 2:250/1.0 to 2:250/100.0"},
      {"the fake net of a point", kFakeNet + MessageOf(kBody) + kEnd,
       kWrittenForFakeNet + MessageOf(kBody) + kEnd,
       "the origin's fake net 65535 written as the point's net 250"},
      // A second packet appended: its messages kept.
      {"a second packet appended",
       kPacketHeader + MessageOf(Echo(1)) + kEnd + kPacketHeader + MessageOf(Echo(2)) + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)) + kEnd,
       "packet: mended: a second packet appended at offset 200, Type 2+ from 2:250/100.7 to "
       "2:250/100.0: its messages written in this one"},
      {"a second packet appended without the first one's end word",
       kPacketHeader + MessageOf(Echo(1)) + kPacketHeader + MessageOf(Echo(2)) + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)) + kEnd,
       "packet: mended: a second packet appended at offset 198, Type 2+ from 2:250/100.7 to "
       "2:250/100.0: its messages written in this one"},
      // A second header a byte longer or two bytes longer than a header
      // (a byte inserted among its addresses, a word written twice before
      // its product data): its messages begin where a message header reads.
      {"a second packet appended with a header of 59 bytes",
       kPacketHeader + MessageOf(Echo(1)) + kEnd + kPacketHeader.substr(0, 2) + Hex("0a") +
           kPacketHeader.substr(2) + MessageOf(Echo(2)) + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)) + kEnd,
       "packet: mended: a second packet appended at offset 200"},
      {"a second packet appended with a header of 60 bytes",
       kPacketHeader + MessageOf(Echo(1)) + kEnd + kPacketHeader.substr(0, 54) + Hex("00 00") +
           kPacketHeader.substr(54) + MessageOf(Echo(2)) + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)) + kEnd,
       "packet: mended: a second packet appended at offset 200, Type 2+ from 2:250/100.7 to "
       "2:250/100.0: its messages written in this one"},
      // Its minute 2: the text's last bytes and the header's first, read
      // five bytes back, put that minute at a header's type word.
      {"a second packet appended without the end word at 14:02:09",
       kPacketHeader + MessageOf(Echo(1)) +
           Replaced(kPacketHeader, Hex("0e 00 07 00 09 00"), Hex("0e 00 02 00 09 00")) +
           MessageOf(Echo(2)) + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)) + kEnd,
       "packet: mended: a second packet appended at offset 198, Type 2+ from 2:250/100.7 to "
       "2:250/100.0: its messages written in this one"},
      // Its minute and second (at 12, 14) printable, as a message's date
      // two bytes on would be: still a packet's header, told by its type.
      {"a second packet appended at 14:45:50",
       kPacketHeader + MessageOf(Echo(1)) + kEnd +
           Replaced(kPacketHeader, Hex("0e 00 07 00 09 00"), Hex("0e 00 2d 00 32 00")) +
           MessageOf(Echo(2)) + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)) + kEnd,
       "packet: mended: a second packet appended at offset 200"},
      // What a tosser would store changed.
      {"a line feed inside a text of carriage returns",
       kPacketHeader + MessageOf(Replaced(kBody, "Hello", "Hel\nlo")) + kEnd, kPacket,
       "1 line feed taken out, as hpt takes them out"},
      {"carriage returns and line feeds",
       kPacketHeader + MessageOf(ReplacedAll(kBody, "\r", "\r\n")) + kEnd, kPacket,
       "7 line feeds taken out"},
      {"a last line ended by a line feed",
       kPacketHeader + MessageOf(kBody.substr(0, kBody.size() - 1) + "\n") + kEnd, kPacket,
       "a carriage return written after its last line"},
      {"a last line without its carriage return",
       kPacketHeader + MessageOf(kBody.substr(0, kBody.size() - 1)) + kEnd, kPacket,
       "a carriage return written after its last line"},
      {"empty lines after the AREA line",
       kPacketHeader + MessageOf(Replaced(kBody, "TEST\r", "TEST\r\r\r")) + kEnd, kPacket,
       "the 2 empty lines among its opening control lines taken out"},
      {"a control line running into another",
       kPacketHeader + MessageOf(Replaced(kBody, "b4c\r", "b4c\x01PID: x\r")) + kEnd,
       kPacketHeader + MessageOf(Replaced(kBody, "b4c\r", "b4c\r\x01PID: x\r")) + kEnd,
       "a control line running into another made two"},
      {"a FLAGS line in an echomail",
       kPacketHeader +
           MessageOf(Replaced(kBody, "Hello",
                              "\x01"
                              "FLAGS DIR\rHello")) +
           kEnd,
       kPacket, "its FLAGS line taken out"},
      {"a SEEN-BY line of 198 bytes or more",
       kPacketHeader + MessageOf(kBody + SeenBy(1000, 1039)) + kEnd,
       kPacketHeader +
           MessageOf(kBody + SeenBy(1000, 1012) + SeenBy(1013, 1025) + SeenBy(1026, 1038) +
                     SeenBy(1039, 1039)) +
           kEnd,
       "made lines crashmail reads whole"},
      {"a path in a file-attach subject",
       kPacketHeader + AttachOf("/home/fido/files/report.txt notes.txt") + kEnd,
       kPacketHeader + AttachOf("report.txt notes.txt") + kEnd,
       "the file-attach subject \"/home/fido/files/report.txt notes.txt\" written \"report.txt "
       "notes.txt\""},
      // A stray zero in the to name: the fields put back.
      {"a zero byte inside the to name",
       kPacketHeader +
           MessageOf(kBody, "05 Mar 96  14:07:09", std::string("A\0ll\0Sysop\0Test\0", 16)) + kEnd,
       kPacketHeader +
           MessageOf(kBody, "05 Mar 96  14:07:09", std::string("All\0Sysop\0Test\0", 15)) + kEnd,
       "the fields a zero byte inside the to name shifted put back: to \"All\", from \"Sysop\", "
       "subject \"Test\""},
      // A byte inserted into a message's type (02 01 00 64 ...): the header
      // reads a byte on, the type word there is mended.
      {"a byte inserted into the message type",
       kPacketHeader + MessageOf(Echo(1)).substr(0, 1) + Hex("01") + MessageOf(Echo(1)).substr(1) +
           kEnd,
       kPacketHeader + MessageOf(Echo(1)) + kEnd,
       "message 1: mended: 1 byte inserted into its message type dropped, its type written 2"},
      // The zero after the from name lost: the from name runs on through
      // the subject, and the text begins where the subject should. The
      // text is read from there and the subject written empty; the from
      // name keeps the subject that ran into it, as nothing tells where
      // the one ended.
      {"the zero before an echomail's text lost",
       kPacketHeader +
           MessageOf(Echo(1), "05 Mar 96  14:07:09", std::string("All\0SysopTest\0", 14)) + kEnd,
       kPacketHeader +
           MessageOf(Echo(1), "05 Mar 96  14:07:09", std::string("All\0SysopTest\0\0", 15)) + kEnd,
       "the zero before its text lost: the text read from where it begins, the subject written "
       "empty"},
      {"the zero before a netmail's text lost",
       kPacketHeader +
           MessageOf(kLongNetmail, "05 Mar 96  14:07:09", std::string("All\0SysopTest\0", 14)) +
           kEnd,
       kPacketHeader +
           MessageOf(kLongNetmail, "05 Mar 96  14:07:09", std::string("All\0SysopTest\0\0", 15)) +
           kEnd,
       "the subject written empty"},
      // The subject's own zero lost: the subject runs into the text up to
      // its first ^A, which no subject holds.
      {"the zero between the subject and the text lost",
       kPacketHeader +
           MessageOf(kLongNetmail, "05 Mar 96  14:07:09", std::string("All\0Sysop\0Test", 14)) +
           kEnd,
       kPacketHeader +
           MessageOf(kLongNetmail, "05 Mar 96  14:07:09", std::string("All\0Sysop\0Test\0", 15)) +
           kEnd,
       "the text read from where it begins, the subject written \"Test\""},
      // A stretch of the head copied into the text: the fields nearest
      // it are the message's, the header's first where fewer stand there.
      {"three fields written again before the text",
       kPacketHeader +
           MessageOf(std::string("All\0Sysop\0Test\0", 15) + kBody, "05 Mar 96  14:07:09",
                     std::string("All\0Sy\0Te\0", 10)) +
           kEnd,
       kPacket,
       "the fields written again before its text put back: to \"All\", from \"Sysop\", subject "
       "\"Test\" (\"All\", \"Sy\", \"Te\" dropped)"},
      {"the from name and subject written again before the text",
       kPacketHeader +
           MessageOf(std::string("Sysop\0Test\0", 11) + kBody, "05 Mar 96  14:07:09",
                     std::string("All\0Sy\0Te\0", 10)) +
           kEnd,
       kPacket,
       "the fields written again before its text put back: to \"All\", from \"Sysop\", subject "
       "\"Test\" (\"Sy\", \"Te\" dropped)"},
      {"an INTL line of words that are no addresses",
       kPacketHeader + MessageOf("\x01INTL hello world\r\x01MSGID: 2:250/100.7 1\rHi\r") + kEnd,
       kPacketHeader + MessageOf("\x01INTL 2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r") +
           kEnd,
       "the INTL line \"\x01INTL hello world\" written \"\x01INTL 2:250/100 2:250/100\""},
      // hpt reads no address of a net of 0, nor one without its net.
      {"an INTL line naming a net of 0",
       kPacketHeader + MessageOf("\x01INTL 2:0/100 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r") +
           kEnd,
       kPacketHeader + MessageOf("\x01INTL 2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r") +
           kEnd,
       "the INTL line \"\x01INTL 2:0/100 2:250/100\" written \"\x01INTL 2:250/100 2:250/100\""},
      {"an INTL line whose address has no net",
       kPacketHeader + MessageOf("\x01INTL 2:/100 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r") +
           kEnd,
       kPacketHeader + MessageOf("\x01INTL 2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r") +
           kEnd,
       "the INTL line \"\x01INTL 2:/100 2:250/100\" written \"\x01INTL 2:250/100 2:250/100\""},
      {"an INTL line without a blank after its keyword",
       kPacketHeader + MessageOf("\x01INTL2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r") +
           kEnd,
       kPacketHeader + MessageOf("\x01INTL 2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r") +
           kEnd,
       "the INTL line's words one blank apart"},
      {"text after the origin line's address",
       kPacketHeader + MessageOf(Replaced(kBody, "100.7)\r", "100.7) Moscow\r")) + kEnd, kPacket,
       "the origin line's \" Moscow\" after its address taken out"},
      // hpt ends the text at the origin's parenthesis and writes its own
      // SEEN-BY and PATH lines after it: what else follows goes.
      {"lines after the origin line",
       kPacketHeader + MessageOf(kBody + "junk\r\rSEEN-BY: 250/1\r\x02d\r") + kEnd,
       kPacketHeader + MessageOf(kBody + "SEEN-BY: 250/1\r") + kEnd,
       "what follows its origin line's address, \"\rjunk\r\r\x02d\", taken out"},
      {"a byte above DEL after the area tag",
       kPacketHeader + MessageOf(Replaced(kBody, "TEST\r", "TEST\x8d\r")) + kEnd, kPacket,
       "AREA line \"AREA:SKELDA.TEST\x8d\" written \"AREA:SKELDA.TEST\""},
      {"zones apart where the first message says which",
       Replaced(kPacketHeader, Hex("02 00 02 00 00 00 00 01 00 00 01 00 02 00"),
                Hex("02 00 02 00 00 00 00 01 00 00 01 00 03 00")) +
           MessageOf(kBody) + kEnd,
       kPacket, "the origin zones 2 (at 34) and 3 (at 46) made 2, as the first message says"},
      {"a zero byte inside the from name",
       kPacketHeader +
           MessageOf(kBody, "05 Mar 96  14:07:09", std::string("All\0Sy\0sop\0Test\0", 16)) + kEnd,
       kPacket, "the fields a zero byte inside the from name shifted put back"},
      // The INTL line hpt writes into a netmail without one: the packet's
      // zones, the message header's nets and nodes, destination first.
      {"a netmail without an INTL line",
       kPacketHeader +
           Replaced(MessageOf("\x01MSGID: 2:250/100.7 1\rHi\r"), Hex("02 00 64 00 64 00"),
                    Hex("02 00 64 00 01 00")) +
           kEnd,
       kPacketHeader +
           Replaced(MessageOf("\x01INTL 2:250/1 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r"),
                    Hex("02 00 64 00 64 00"), Hex("02 00 64 00 01 00")) +
           kEnd,
       "message 1: mended: the INTL line \"INTL 2:250/1 2:250/100\" written before its text"},
      // hpt reads no INTL address of a net of 0: it would write its own
      // guess before any line written here.
      {"a netmail to a net of 0 without an INTL line",
       kPacketHeader +
           Replaced(MessageOf("\x01MSGID: 2:250/100.7 1\rHi\r"),
                    Hex("02 00 64 00 64 00 fa 00 fa 00"), Hex("02 00 64 00 64 00 fa 00 00 00")) +
           kEnd,
       kPacketHeader +
           Replaced(MessageOf("\x01MSGID: 2:250/100.7 1\rHi\r"),
                    Hex("02 00 64 00 64 00 fa 00 fa 00"), Hex("02 00 64 00 64 00 fa 00 00 00")) +
           kEnd,
       "message 1: kept; still a netmail without an INTL line"},
      // Of a zone of 0 hpt writes its link's: the packet cannot say which.
      {"a netmail without an INTL line in a packet without zones",
       ReplacedAll(kPacketHeader, Hex("02 00 02 00"), Hex("00 00 00 00")) +
           MessageOf("\x01MSGID: 2:250/100.7 1\rHi\r") + kEnd,
       ReplacedAll(kPacketHeader, Hex("02 00 02 00"), Hex("00 00 00 00")) +
           MessageOf("\x01MSGID: 2:250/100.7 1\rHi\r") + kEnd,
       "message 1: kept; still a netmail without an INTL line"},
      // crashmail tells a message by its last MSGID line, hpt by its first.
      {"two MSGID lines",
       kPacketHeader +
           MessageOf(Replaced(kBody, "b4c\r", "b4c\r\x01MSGID: 2:250/100.7 0000beef\r")) + kEnd,
       kPacket, "its 1 MSGID line after the first taken out"},
      {"an INTL line with two blanks",
       kPacketHeader + MessageOf("\x01INTL  2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r") +
           kEnd,
       kPacketHeader + MessageOf("\x01INTL 2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 1\rHi\r") +
           kEnd,
       "the INTL line's words one blank apart"},
  };
  for (const Case& c : cases) {
    const Repaired repaired = Repair(c.packet);
    EXPECT_EQ(ToHex(repaired.packet), ToHex(c.repaired)) << c.what << "\n" << Lines(repaired);
    EXPECT_NE(Lines(repaired).find(c.said), std::string::npos) << c.what << "\n" << Lines(repaired);
    EXPECT_EQ(repaired.totals.leftOut, 0) << c.what;
  }
}

// What no mend can save is left out and named, and the rest still written.
TEST(PacketRepair, WhatCannotBeToldIsLeftOutAndNamed) {
  struct Case {
    const char* what;
    std::string packet;
    std::string repaired;  // empty: nothing written
    const char* said;
  } const cases[] = {
      {"a message cut by the packet's end",
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)).substr(0, 60),
       kPacketHeader + MessageOf(Echo(1)) + kEnd,
       "message 2: left out: the message text has no terminating zero"},
      {"an empty text before a good one", kPacketHeader + MessageOf("") + MessageOf(Echo(2)) + kEnd,
       kPacketHeader + MessageOf(Echo(2)) + kEnd,
       "message 1: left out: the message text is empty, not even an AREA line"},
      {"a blank inside the area tag",
       kPacketHeader + MessageOf(Replaced(kBody, "SKELDA.TEST", "SKELDA TEST")) + kEnd, "",
       "message 1: left out: the area tag has a blank or a tab inside it"},
      {"a date that runs into the fields, between two good messages, the text no text's start",
       kPacketHeader + MessageOf(Echo(1)) + MessageOf("Hello\r", "05 Mar 96  14:07:09XXXXXX") +
           MessageOf(Echo(3)) + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(3)) + kEnd,
       "message 2: left out: the message date has no terminating zero within 20 bytes"},
      // Which of the fields are the message's no reading tells, where the
      // date has no zero to end it before them.
      {"fields written again after a date that runs into the fields",
       kPacketHeader + MessageOf(Echo(1)) +
           MessageOf(std::string("Sysop\0Test\0", 11) + Echo(2), "05 Mar 96  14:07:09Z",
                     std::string("All\0Sy\0Te\0", 10)) +
           MessageOf(Echo(3)) + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(3)) + kEnd,
       "message 2: left out: the message date has no terminating zero within 20 bytes"},
      {"a message type of 3 before bytes that are no message",
       kPacketHeader + MessageOf(Echo(1)) + Hex("03 00") + std::string(40, '\x01') + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + kEnd,
       "message 2: left out: message type is 3, not 2 at offset"},
      {"a message cut by a second packet's header, its messages kept",
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)).substr(0, 80) + kPacketHeader +
           MessageOf(Echo(3)) + kEnd,
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(3)) + kEnd,
       "message 2: left out: the message text has no terminating zero: a second packet's header "
       "follows it at offset 278"},
      {"half a header", kPacket.substr(0, 30), "",
       "packet: left out: the 30 bytes of the file: the packet ends inside its 58-byte header"},
  };
  for (const Case& c : cases) {
    const Repaired repaired = Repair(c.packet);
    EXPECT_EQ(ToHex(repaired.packet), ToHex(c.repaired)) << c.what << "\n" << Lines(repaired);
    EXPECT_NE(Lines(repaired).find(c.said), std::string::npos) << c.what << "\n" << Lines(repaired);
    EXPECT_EQ(repaired.totals.leftOut, 1) << c.what;
    EXPECT_EQ(repaired.totals.written, !c.repaired.empty()) << c.what;
  }
}

// For a tosser, only what the table says it did not store: the messages
// before the one it stopped at are left to it, and those after written.
TEST(PacketRepair, ForATosserOnlyWhatItDidNotStore) {
  const std::string kNetmail = "\x01INTL 2:250/100 2:250/100\rHello\r";
  const std::string zeroInside = Echo(2, std::string("Hel\0lo\r", 7));
  const std::string packet = kPacketHeader + MessageOf(Echo(1)) +
                             MessageOf(Echo(2), "05 Mar 96  14:07:09Z") + MessageOf(Echo(3)) + kEnd;
  struct Case {
    const char* what;
    std::string packet;
    RepairTosser tosser;
    std::string repaired;
    const char* said;
    bool unread = false;  // a file the tosser renamed before reading a message, or left
    bool ntu = false;     // a file hpt renamed .ntu at its first echomail
  } const cases[] = {
      // crashmail stops at a date without its zero, and loses all after it.
      {"crashmail and a date of 20 characters", packet, RepairTosser::Crashmail,
       kPacketHeader + MessageOf(Echo(2)) + MessageOf(Echo(3)) + kEnd,
       "message 1: already stored by crashmail"},
      // hpt reads such a date, and stored all three.
      {"hpt and a date of 20 characters", packet, RepairTosser::Hpt, "",
       "message 2: already stored by hpt"},
      // A file with nothing to tell why the tosser left it: said, though
      // nothing is written.
      {"hpt and a clean packet", kPacket, RepairTosser::Hpt, "",
       "packet: no finding says why hpt left this file"},
      // Both store a cut copy of a text up to a zero inside it, and file a
      // whole copy of its MSGID tossed after it as a duplicate.
      {"hpt and a zero inside the second text",
       kPacketHeader + MessageOf(Echo(1)) + MessageOf(zeroInside) + MessageOf(Echo(3)) + kEnd,
       RepairTosser::Hpt, kPacketHeader + MessageOf(Echo(3)) + kEnd,
       "message 1: already stored by hpt\nmessage 2: left out: hpt stored it cut, and files a "
       "whole copy of the same MSGID in DUPE as a duplicate\n"},
      {"crashmail and a zero inside the first text",
       kPacketHeader + MessageOf(zeroInside) + MessageOf(Echo(3)) + kEnd, RepairTosser::Crashmail,
       kPacketHeader + MessageOf(Echo(3)) + kEnd,
       "message 1: left out: crashmail stored it cut, and files a whole copy of the same MSGID in "
       "BAD as a duplicate\n"},
      // crashmail ends an AREA line at a line feed too: the MSGID after it
      // is in its dupe history all the same.
      {"crashmail, a zero inside the first text and its AREA line ended by a line feed",
       kPacketHeader + MessageOf(Replaced(zeroInside, "AREA:SKELDA.TEST\r", "AREA:SKELDA.TEST\n")) +
           MessageOf(Echo(3)) + kEnd,
       RepairTosser::Crashmail, kPacketHeader + MessageOf(Echo(3)) + kEnd,
       "message 1: left out: crashmail stored it cut, and files a whole copy of the same MSGID in "
       "BAD as a duplicate\n"},
      // crashmail with security files a point's echomails of a Type 2.2
      // packet in BAD, without it at home, and either renames the file at
      // the date: one with a MSGID is written (where it was stored, the
      // copy goes to BAD as a duplicate), one without is left out.
      {"crashmail, a Type 2.2 header from a point and a date of 20 characters",
       TypeTwoTwo(std::string(16, '\0')) + MessageOf(Echo(1)) +
           MessageOf("AREA:SKELDA.TEST\rHello\r--- \r * Origin: Station (2:250/100.7)\r") +
           MessageOf(Echo(3), "05 Mar 96  14:07:09Z") + kEnd,
       RepairTosser::Crashmail,
       kWrittenForTypeTwoTwo + MessageOf(Echo(1)) + MessageOf(Echo(3)) + kEnd,
       "message 1: kept (crashmail-own stored it where it belongs, and files this copy in BAD as a "
       "duplicate; crashmail-inbound stored it in BAD)\nmessage 2: left out: crashmail-own stored "
       "it where it belongs, crashmail-inbound in BAD, and the file does not tell which of them "
       "left it\n"},
      // The same packet with a zero inside the second text: crashmail
      // without security stores that text cut at home, its MSGID in the
      // dupe history; with security it files both in BAD, the cut copy
      // too, and keeps no MSGID. The whole copy is written for the one
      // set-up that would store it.
      {"crashmail, a Type 2.2 header from a point and a zero inside the second text",
       TypeTwoTwo(std::string(16, '\0')) + MessageOf(Echo(1)) + MessageOf(zeroInside) +
           MessageOf(Echo(3)) + kEnd,
       RepairTosser::Crashmail,
       kWrittenForTypeTwoTwo + MessageOf(Echo(1)) + MessageOf(Echo(2, "Hello\r")) +
           MessageOf(Echo(3)) + kEnd,
       "message 2: mended: 1 zero byte inside the text dropped (crashmail-own stored it cut, and "
       "files a whole copy of the same MSGID in BAD as a duplicate; crashmail-inbound stored it "
       "in BAD)\n"},
      // A Type 2.2 packet from a point: hpt-prot renames it .sec unread,
      // hpt-local reads it on to the zero inside a text and renames it
      // .bad. A .bad file is hpt-local's.
      {"hpt, a Type 2.2 header from a point and a zero inside the second text",
       TypeTwoTwo(std::string(16, '\0')) + MessageOf(Echo(1)) + MessageOf(zeroInside) +
           MessageOf(Echo(3)) + kEnd,
       RepairTosser::Hpt, kWrittenForTypeTwoTwo + MessageOf(Echo(3)) + kEnd,
       "message 1: already stored by hpt\nmessage 2: left out: hpt stored it cut"},
      // A file hpt renamed .sec holds nothing it stored.
      {"hpt and a file it did not read", kPacket, RepairTosser::Hpt, kPacket, "message 1: kept",
       true},
      // But hpt-prot reads on through a packet from no link of its own
      // (the origin zone at 34 is 3) and renames it .sec at its end: it
      // stored every netmail, and dropped the echomails.
      {"hpt and a file from no link it read for its netmails",
       Replaced(kPacketHeader, Hex("00 00 02 00 02 00 00 00 00 01"),
                Hex("00 00 03 00 02 00 00 00 00 01")) +
           MessageOf(kNetmail) + MessageOf(Echo(2)) + MessageOf(kNetmail + "Bye\r") + kEnd,
       RepairTosser::Hpt, kPacketHeader + MessageOf(Echo(2)) + kEnd,
       "message 1: already stored by hpt\nmessage 2: kept\nmessage 3: already stored by hpt", true},
      // Both stop at the first packet's end: the second's messages are not theirs.
      {"hpt and a second packet appended",
       kPacketHeader + MessageOf(Echo(1)) + kEnd + kPacketHeader + MessageOf(Echo(2)) + kEnd,
       RepairTosser::Hpt, kPacketHeader + MessageOf(Echo(2)) + kEnd,
       "message 1: already stored by hpt\n"},
      // A cut netmail is written whole: no dupe check keeps it out.
      {"hpt and a zero inside a netmail",
       kPacketHeader + MessageOf(std::string("\x01INTL 2:250/100 2:250/100\rHel\0lo\r", 33)) + kEnd,
       RepairTosser::Hpt, kPacketHeader + MessageOf("\x01INTL 2:250/100 2:250/100\rHello\r") + kEnd,
       "message 1: mended: 1 zero byte inside the text dropped"},
      // A cut echomail whose copy has no MSGID yet is written whole too.
      {"crashmail and a zero before the MSGID",
       kPacketHeader + MessageOf(Replaced(Echo(1), "\x01MSGID", std::string("\0\x01MSGID", 7))) +
           kEnd,
       RepairTosser::Crashmail, kPacketHeader + MessageOf(Echo(1)) + kEnd,
       "message 1: mended: 1 zero byte inside the text dropped"},
      // A packet for hpt alone holds what hpt takes though crashmail kills
      // it, with the INTL line hpt would put into it.
      {"hpt and an empty text", kPacketHeader + MessageOf("") + kEnd, RepairTosser::Hpt,
       kPacketHeader + MessageOf("\x01INTL 2:250/100 2:250/100\r") + kEnd,
       "message 1: mended: the INTL line \"INTL 2:250/100 2:250/100\" written before its text",
       true},
      {"crashmail and an empty text", kPacketHeader + MessageOf("") + MessageOf(Echo(2)) + kEnd,
       RepairTosser::Crashmail, kPacketHeader + MessageOf(Echo(2)) + kEnd,
       "message 1: left out: the message text is empty", true},
      // hpt-prot writes the netmails before the first echomail, then
      // renames a packet to a fake net .ntu: the rest is written.
      {"hpt and a fake net on the destination",
       Replaced(kPacketHeader, Hex("fa 00 fa 00 00 00"), Hex("fa 00 ff ff 00 00")) +
           MessageOf(kNetmail) + MessageOf(Echo(2)) + MessageOf(kNetmail + "Bye\r") + kEnd,
       RepairTosser::Hpt, kPacketHeader + MessageOf(Echo(2)) + MessageOf(kNetmail + "Bye\r") + kEnd,
       "message 1: already stored by hpt\nmessage 2: kept\nmessage 3: kept", false, true},
      // hpt refuses a packet whose capability word and copy disagree.
      {"hpt and a capability mismatch",
       Replaced(kPacket, std::string("\x00\x01\x00\x00\x01\x00", 6),
                std::string("\x00\x01\x00\x00\x00\x00", 6)),
       RepairTosser::Hpt, kPacket, "message 1: kept"},
  };
  for (const Case& c : cases) {
    const Repaired repaired = Repair(c.packet, c.tosser, c.unread, c.ntu);
    EXPECT_EQ(ToHex(repaired.packet), ToHex(c.repaired)) << c.what << "\n" << Lines(repaired);
    EXPECT_NE(Lines(repaired).find(c.said), std::string::npos) << c.what << "\n" << Lines(repaired);
  }
}

// A copy of a message within the packet, the same area and MSGID or the
// same bytes, is written once: a tosser files a second in DUPE or BAD.
TEST(PacketRepair, ACopyWithinThePacketIsWrittenOnce) {
  const std::string noId = "AREA:SKELDA.TEST\rHi\r--- \r * Origin: Station (2:250/100.7)\r";
  const Repaired repaired =
      Repair(kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)) +
             MessageOf(Replaced(Echo(1, "Changed\r"), "AREA:", "area:")) + MessageOf(noId) +
             MessageOf(noId) + MessageOf(Replaced(noId, "Hi", "Ho")) + kEnd);
  EXPECT_EQ(ToHex(repaired.packet),
            ToHex(kPacketHeader + MessageOf(Echo(1)) + MessageOf(Echo(2)) + MessageOf(noId) +
                  MessageOf(Replaced(noId, "Hi", "Ho")) + kEnd))
      << Lines(repaired);
  EXPECT_NE(
      Lines(repaired).find("message 3: left out: message 1 of this packet has the same MSGID"),
      std::string::npos)
      << Lines(repaired);
  EXPECT_NE(Lines(repaired).find("message 5: left out: a copy of message 4"), std::string::npos)
      << Lines(repaired);
  EXPECT_EQ(repaired.totals.copies, 2);
  EXPECT_EQ(repaired.totals.leftOut, 0) << "a copy is no message lost";
  ASSERT_EQ(repaired.totals.leftOutBy.size(), 1u);
  EXPECT_EQ(repaired.totals.leftOutBy[0].count, 2);
}

// A copy that shows only once mended: the first message's MSGID line ran
// on from its PID line, which the repair makes two lines; the second's
// MSGID has no blank after its keyword, which tossers read as the same.
TEST(PacketRepair, ACopyThatShowsOnlyOnceMendedIsWrittenOnce) {
  const std::string joined =
      "AREA:SKELDA.TEST\r\x01PID: X\x01MSGID: 2:250/100.7 2f3a1b01\rHi\r"
      "--- \r * Origin: Station (2:250/100.7)\r";
  const std::string tight =
      "AREA:SKELDA.TEST\r\x01MSGID:2:250/100.7 2f3a1b01\rHo\r"
      "--- \r * Origin: Station (2:250/100.7)\r";
  const Repaired repaired =
      Repair(kPacketHeader + MessageOf(joined) + MessageOf(Echo(2)) + MessageOf(tight) + kEnd);
  EXPECT_EQ(repaired.packet.find("Ho\r"), std::string::npos) << Lines(repaired);
  EXPECT_NE(Lines(repaired).find("message 3: left out: a copy of message 1"), std::string::npos)
      << Lines(repaired);
  EXPECT_EQ(repaired.totals.copies, 1);
}

// A text longer than what the repair holds is written as it streams, and
// taken back when it turns out to be one the new packet must not hold.
TEST(PacketRepair, ALongTextIsWrittenAsItStreams) {
  const std::string lines = std::string(2 * 1024 * 1024, 'x');
  const std::string longText = Echo(2, lines + "\r");
  const std::string longPacket = kPacketHeader + MessageOf(Echo(1)) + MessageOf(longText) + kEnd;
  // Whole: written as it came.
  Repaired repaired = Repair(longPacket);
  EXPECT_EQ(repaired.packet, longPacket);
  EXPECT_EQ(repaired.totals.kept, 2);
  // Cut by the packet's end: taken back, the first message and the end kept.
  repaired = Repair(longPacket.substr(0, longPacket.size() - 1000));
  EXPECT_EQ(ToHex(repaired.packet), ToHex(kPacketHeader + MessageOf(Echo(1)) + kEnd));
  EXPECT_EQ(repaired.totals.leftOut, 1);
  // Its lines ended by line feeds only, as far as the text goes.
  const std::string feeds = ReplacedAll(Echo(2, lines + "\r" + lines + "\r"), "\r", "\n");
  repaired = Repair(kPacketHeader + MessageOf(feeds) + kEnd);
  EXPECT_EQ(repaired.packet,
            kPacketHeader + MessageOf(Echo(2, lines + "\r" + lines + "\r")) + kEnd);
  EXPECT_NE(Lines(repaired).find("its line feeds made carriage returns"), std::string::npos);
  // Already stored by the tosser the repair is for: taken back.
  repaired = Repair(longPacket + "junk", RepairTosser::Hpt);
  EXPECT_EQ(repaired.packet, "") << Lines(repaired);
  EXPECT_EQ(repaired.totals.stored, 2);
}

TEST(PacketRepair, ADateIsWrittenInItsNineteenCharacters) {
  struct Case {
    const char* date;
    const char* written;
  } const cases[] = {
      {"5 Mar 96", "05 Mar 96  00:00:00"},          {"5 Mar 96 14:07:09", "05 Mar 96  14:07:09"},
      {"05 mar 96 14:07", "05 Mar 96  14:07:00"},   {"Tue 5 Mar 96 14:07", "05 Mar 96  14:07:00"},
      {"31 Dec 1999 23:59", "31 Dec 99  23:59:00"}, {"05 Mar 96  14:07:09Z", "05 Mar 96  14:07:09"},
      {"yesterday", "yesterday          "},         {"32 Mar 96", "32 Mar 96          "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MendedDate(c.date), c.written) << c.date;
}

// A kind of error the repair has no word on would be written as it came,
// and OUT would not pass --check; a warning mended is one a tosser stores
// changed.
TEST(PacketRepair, EveryKindOfErrorIsMendedOrLeftOut) {
  std::size_t count = 0;
  const KindEntry* entries = KindEntries(&count);
  for (std::size_t i = 0; i < count; ++i) {
    const FindingKind kind = entries[i].kind;
    if (kind == FindingKind::NameCrashmailSkips) continue;  // the file's name: OUT has its own
    // An error is mended or left out; a warning is mended only where a
    // tosser stores the message changed, never left out.
    const RepairAction action = RepairActionOf(kind);
    if (FindingLevelOf(kind) == FindingLevel::Error) {
      EXPECT_NE(action, RepairAction::Keep) << DescribeKind(kind);
      continue;
    }
    bool changed = false;
    for (const TosserOutcome& outcome : entries[i].outcomes)
      changed = changed || outcome.message.changed;
    EXPECT_NE(action, RepairAction::LeaveOut) << DescribeKind(kind);
    EXPECT_TRUE(action != RepairAction::Mend || changed) << DescribeKind(kind);
  }
}

// The repair's choices rest on the tossers' table: wherever a tosser's two
// set-ups both leave a packet behind, they agree on what they stored; no
// outcome that leaves a packet loses the messages before the fault.
TEST(PacketRepair, TheTableTellsWhatATosserStored) {
  std::size_t count = 0;
  const KindEntry* entries = KindEntries(&count);
  for (std::size_t i = 0; i < count; ++i) {
    const KindEntry& entry = entries[i];
    for (const TosserSetUp* setUps : SET_UPS_OF) {
      const TosserOutcome& a = entry.outcomes[static_cast<int>(setUps[0])];
      const TosserOutcome& b = entry.outcomes[static_cast<int>(setUps[1])];
      const auto leaves = [](const TosserOutcome& o) { return IsRenamed(o.packet); };
      if (leaves(a) && leaves(b)) {
        EXPECT_TRUE(a.before == b.before && a.message.where == b.message.where &&
                    a.message.cut == b.message.cut && a.after == b.after)
            << DescribeKind(entry.kind);
      }
      for (const TosserOutcome* o : {&a, &b}) {
        if (leaves(*o)) {
          EXPECT_NE(o->before, Stored::Lost) << DescribeKind(entry.kind);
        }
      }
    }
  }
}

}  // namespace
