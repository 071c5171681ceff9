// skelda-view --repair through its command line: a new packet only, never
// over a file; its words and their mistakes; and, with the view and the
// check, a packet larger than any limit streamed from a pipe.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "packet/packet_format.h"
#include "support/test_support.h"
#include "tests/driver/tossers.h"
#include "tests/packet/packet_fixtures.h"

namespace {

const std::string kUsage =
    "skelda-view: Usage: skelda-view [--check [-q | --json]] [--show-password] [--raw] "
    "PACKET|DIRECTORY... | --findings | --repair [--for hpt|crashmail] PACKET... -o "
    "OUT|DIRECTORY\n";

// A posted packet with four bytes after its end, which hpt refuses.
std::string RefusedPacket(ToolSandbox& sandbox, const std::string& config = "") {
  sandbox.WriteStandardConfig(config);
  const ToolResult posted = sandbox.Post({"SKELDA.TEST", "Joe", "All", "Hi"}, "Hello\n");
  EXPECT_EQ(posted.status, 0) << posted.out << posted.err;
  const std::string path = sandbox.Path("refused.bad");
  WriteFile(path, ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]) + "junk");
  return path;
}

TEST(Repair, WritesANewPacketOnlyAndSaysWhatItDid) {
  ToolSandbox sandbox;
  const std::string refused = RefusedPacket(sandbox);
  const std::string bytes = ReadFile(refused);
  const std::string out = sandbox.Path("mended.pkt");
  ToolResult result = RunProgram(kBuiltViewer, RunWithArgs({"--repair", refused, "-o", out}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "message 1: kept\n"
            "packet: mended: the 4 bytes after its end dropped\n" +
                out + ": 1 message written (1 kept, 0 mended)\n");
  EXPECT_EQ(ReadFile(out), bytes.substr(0, bytes.size() - 4));
  EXPECT_EQ(ReadFile(refused), bytes) << "the refused packet is never changed";
  // An OUT that exists is never written over, whatever it is.
  WriteFile(out, "mine");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--repair", refused, "-o", out},
        std::vector<std::string>{"--repair", refused, "--output=" + out},
        std::vector<std::string>{"--repair", refused, "-o", refused}}) {
    result = RunProgram(kBuiltViewer, RunWithArgs(args));
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_EQ(result.err, "skelda-view: " + args.back().substr(args.back().find('/')) +
                              ": exists already; the repair writes a new file only\n");
  }
  EXPECT_EQ(ReadFile(out), "mine");
  symlink("nowhere", sandbox.Path("link.pkt").c_str());
  result =
      RunProgram(kBuiltViewer, RunWithArgs({"--repair", refused, "-o", sandbox.Path("link.pkt")}));
  EXPECT_EQ(result.status, 2) << "a dangling link is a name taken";
  // Nothing of a repair stays behind but its packet.
  result = RunProgram(kBuiltViewer, RunWithArgs({"--repair", "--for=hpt", refused,
                                                 "--output=" + sandbox.Path("again.pkt")}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("message 1: already stored by hpt\n"), std::string::npos) << result.out;
  for (const std::string& name : ListDirectory(sandbox.Path(""))) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST(Repair, MistakenWordsAreRefused) {
  ToolSandbox sandbox;
  const std::string refused = RefusedPacket(sandbox);
  const std::string out = sandbox.Path("out.pkt");
  struct Case {
    std::vector<std::string> args;
    std::string said;  // before the usage line
  } const cases[] = {
      {{"--repair", refused}, "skelda-view: --repair needs -o OUT\n"},
      {{"--repair", "-o", out}, "skelda-view: --repair takes a packet\n"},
      {{"--repair", refused, refused, "-o", out},
       "skelda-view: --repair of several packets needs -o DIRECTORY\n"},
      {{"--for", "hpt", refused}, "skelda-view: --for and -o go with --repair\n"},
      {{refused, "-o", out}, "skelda-view: --for and -o go with --repair\n"},
      {{"--repair", "--for", "fastecho", refused, "-o", out},
       "skelda-view: --for takes hpt or crashmail, not 'fastecho'\n"},
      {{"--repair", "--check", refused, "-o", out}, "skelda-view: --repair goes without --check\n"},
      // Which messages the tosser stored, its name for the file tells.
      {{"--repair", "--for", "hpt", "-", "-o", out},
       "skelda-view: --repair --for reads the file by the name the tosser gave it, not standard "
       "input\n"},
  };
  for (const Case& c : cases) {
    const ToolResult result = RunProgram(kBuiltViewer, RunWithArgs(c.args));
    EXPECT_EQ(result.status, 2) << c.said;
    EXPECT_EQ(result.err, c.said + kUsage);
    EXPECT_FALSE(FileExists(out)) << c.said;
  }
  // An OUT in a directory that is not there.
  const ToolResult result = RunProgram(
      kBuiltViewer, RunWithArgs({"--repair", refused, "-o", sandbox.Path("no/out.pkt")}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "skelda-view: " + sandbox.Path("no/out.pkt") +
                            ": cannot be written: No such file or directory\n");
}

TEST(Repair, APacketWithAPasswordIsKeptFromOtherUsers) {
  ToolSandbox sandbox;
  const std::string refused = RefusedPacket(sandbox, "Password secret\n");
  const std::string out = sandbox.Path("out.pkt");
  umask(022);
  ASSERT_EQ(RunProgram(kBuiltViewer, RunWithArgs({"--repair", refused, "-o", out})).status, 0);
  struct stat info {};
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07, 0u) << std::oct << info.st_mode;
  EXPECT_EQ(ReadFile(out).substr(26, 8), std::string("secret\0\0", 8));
}

// The large packet: a Type 2+ header from 2:250/100.7 to 2:250/100, and
// one echomail whose text is three control lines of 53 bytes, 300 blocks
// of 13108 lines of 80 bytes with a two-byte character in each, and 34
// bytes of tear and origin line: 314592087 bytes, its zero at 314592193
// (after the 58-byte header, the 34 of the message's and 14 of fields).
constexpr int kBlocks = 300;
constexpr std::size_t kLargeText = 53 + kBlocks * 13108u * 80u + 34;

void WriteLargePacket(int fd) {
  std::string start =
      Hex("64 00 64 00 ea 07 0b 00 19 00 06 00 00 00 01 00 00 00 02 00 fa 00 fa 00 00 00"
          "00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 01 00 00 01 00 02 00 02 00 07 00 00 00"
          "00 00 00 00") +
      Hex("02 00 64 00 64 00 fa 00 fa 00 00 00 00 00") + "25 Dec 26  06:00:01" + '\0' + "All" +
      '\0' + "Sysop" + '\0' + "Big" + '\0' +
      "AREA:BIG\r\x01MSGID: 2:250/100.7 12345678\r\x01"
      "CHRS: UTF-8 4\r";
  std::string block;
  for (int line = 0; line < 13108; ++line)
    block += std::string(69, 'x') + "\xc3\xa9" + std::string(8, 'y') + "\r";
  const std::string end = "--- \r * Origin: Big (2:250/100.7)\r" + std::string(3, '\0');
  const auto put = [fd](const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t wrote = write(fd, bytes.data() + at, bytes.size() - at);
      if (wrote <= 0) return false;
      at += static_cast<std::size_t>(wrote);
    }
    return true;
  };
  bool fine = put(start);
  for (int written = 0; fine && written < kBlocks; ++written)
    fine = put(block);
  if (fine) put(end);
  close(fd);
}

// More than any size a packet was once refused for, from a pipe: the view,
// the check and the repair read it as it streams.
TEST(Repair, APacketLargerThanAnyLimitStreamsFromAPipe) {
  ScratchDir dir;
  const std::string text = std::to_string(kLargeText);
  const std::string end = std::to_string(58 + 34 + 14 + kLargeText + 1);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> wrapper;
    std::string tail;  // how the output ends
  } const cases[] = {
      {{"-"},
       {"bash", "-c", "set -o pipefail; \"$@\" | tail -n 3", "bash"},
       "     * Origin: Big (2:250/100.7)\\r\n  text        " + text + " bytes in all\n" +
           "end of packet at offset " + end + "\n"},
      {{"--check", "-"}, {}, "1 packet checked: 0 with errors, 0 with warnings only\n"},
      {{"--repair", "-", "-o", dir / "big.pkt"}, {}, ": 1 message written (1 kept, 0 mended)\n"},
  };
  for (const Case& c : cases) {
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    ToolRun run = RunWithArgs(c.args);
    run.stdinFd = pipe_ends[0];
    run.wrapper = c.wrapper;
    const int child = StartProgram(kBuiltViewer, run);
    close(pipe_ends[0]);
    std::thread writer(WriteLargePacket, pipe_ends[1]);
    const ToolResult result = WaitProgram(child);
    writer.join();
    EXPECT_EQ(result.status, 0) << c.args[0] << "\n" << result.err;
    ASSERT_GE(result.out.size(), c.tail.size()) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - c.tail.size()), c.tail) << c.args[0];
  }
  struct stat info {};
  ASSERT_EQ(stat((dir / "big.pkt").c_str(), &info), 0);
  EXPECT_EQ(static_cast<std::size_t>(info.st_size), 58 + 34 + 14 + kLargeText + 3);
}

}  // namespace

namespace {

// Packets of every kind the repair reads or mends, built by hand from
// FTS-0001, FSC-0039/0048 and FSC-0045; each text has a MSGID and ENDMARK.
std::string Msg(const std::string& text, const std::string& fields = kFields,
                const std::string& words = Hex("02 00 64 00 64 00 fa 00 fa 00 00 00 00 00")) {
  return words + "05 Mar 96  14:07:09" + '\0' + fields + text + '\0';
}

std::string EchoText(int serial, const std::string& body = "Hello ENDMARK\r") {
  return "AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 2f3a1c" + std::to_string(10 + serial) + "\r" +
         body + "--- \r * Origin: Station (2:250/100.7)\r";
}

const std::string kEnd = Hex("00 00");

// A Type 2.2 header from 2:250/100.7 to 2:250/100, domains or none.
std::string TypeTwoTwo(const std::string& domains) {
  return Hex("64 00 64 00 07 00 00 00 00 00 00 00 00 00 00 00 02 00 02 00 fa 00 fa 00 00 00"
             "00 00 00 00 00 00 00 00 02 00 02 00") +
         domains + Hex("00 00 00 00");
}

struct Saved {
  const char* what;
  std::string packet;
};

const std::vector<Saved>& SavedPackets() {
  static const std::vector<Saved> packets = {
      {"a Type 2.2 header with domains",
       TypeTwoTwo(std::string("fidonet\0fidonet\0", 16)) + Msg(EchoText(1)) + kEnd},
      {"a Type 2.2 header without domains",
       TypeTwoTwo(std::string(16, '\0')) + Msg(EchoText(2)) + kEnd},
      {"a point's fake net",
       Replaced(kPacketHeader, Hex("fa 00 fa 00 00 00"), Hex("ff ff fa 00 00 00"))
               .replace(38, 2, Hex("fa 00")) +
           Msg(EchoText(3)) + kEnd},
      {"the destination's fake net",
       Replaced(kPacketHeader, Hex("fa 00 fa 00 00 00"), Hex("fa 00 ff ff 00 00")) +
           Msg(EchoText(4)) + kEnd},
      {"a packet type of 3",
       Replaced(kPacketHeader, Hex("02 00 fa 00"), Hex("03 00 fa 00")) + Msg(EchoText(5)) + kEnd},
      {"origin zones apart, the message's at 34",
       Replaced(kPacketHeader, Hex("02 00 02 00 00 00 00 01 00 00 01 00 02 00"),
                Hex("02 00 02 00 00 00 00 01 00 00 01 00 03 00")) +
           Msg(EchoText(6)) + kEnd},
      {"a second packet appended",
       kPacketHeader + Msg(EchoText(7)) + kEnd + kPacketHeader + Msg(EchoText(8)) + kEnd},
      {"a cut message, then a second packet", kPacketHeader + Msg(EchoText(9)) +
                                                  Msg(EchoText(10)).substr(0, 70) + kPacketHeader +
                                                  Msg(EchoText(11)) + kEnd},
      {"a message type of 0 before a whole message",
       kPacketHeader + Msg(EchoText(18)) + Hex("00 00") + Msg(EchoText(19)).substr(2) + kEnd},
      {"a second packet appended without the first one's end word",
       kPacketHeader + Msg(EchoText(20)) + kPacketHeader + Msg(EchoText(21)) + kEnd},
      {"a copy of a message",
       kPacketHeader + Msg(EchoText(12)) + Msg(EchoText(13)) + Msg(EchoText(12)) + kEnd},
      {"a zero byte inside the to name",
       kPacketHeader + Msg(EchoText(14), std::string("A\0ll\0Sysop\0Test\0", 16)) + kEnd},
      {"what hpt changes",
       kPacketHeader +
           Msg(Replaced(EchoText(15, "Hel\nlo\rWorld ENDMARK\r").replace(17, 0, "\r\r"),
                        "(2:250/100.7)\r", "(2:250/100.7) Moscow\r")) +
           kEnd},
      {"what crashmail changes", kPacketHeader +
                                     Msg(Replaced(EchoText(16), "\x01MSGID", "\x01PID: x\x01MSGID")
                                             .substr(0, EchoText(16).size() + 7)) +
                                     kEnd},
      {"an area tag with a byte above DEL after it",
       kPacketHeader + Msg(Replaced(EchoText(17), "TEST\r", "TEST\x8d\r")) + kEnd},
      {"a netmail of a lone INTL address and a file-attach path",
       kPacketHeader +
           Msg("\x01INTL 2:250/100\r\x01"
               "FMPT 7\r\x01MSGID: 2:250/100.7 2f3a1c99\rHello ENDMARK\r",
               std::string("Sysop\0Point\0/home/fido/report.txt\0", 34),
               Hex("02 00 64 00 64 00 fa 00 fa 00 10 00 00 00")) +
           kEnd},
  };
  return packets;
}

// A stored or written text without what the tossers add or take as a
// matter of course: the AREA line, SEEN-BY and PATH lines.
std::string Comparable(const std::string& text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\r', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.rfind("AREA:", 0) != 0 && line.rfind("SEEN-BY:", 0) != 0 &&
        line.rfind("\x01PATH:", 0) != 0) {
      kept += line + "\r";
    }
    at = end + 1;
  }
  return kept;
}

// The texts of a packet the repair wrote (a clean one: every field has
// its zero).
std::vector<std::string> WrittenTexts(const std::string& packet) {
  std::vector<std::string> texts;
  std::size_t at = PACKET_HEADER_SIZE;
  while (at + 2 <= packet.size() && packet[at] == 2 && packet[at + 1] == 0) {
    at += MESSAGE_HEADER_SIZE;
    for (int field = 0; field < 3; ++field)
      at = packet.find('\0', at) + 1;
    const std::size_t zero = packet.find('\0', at);
    texts.push_back(packet.substr(at, zero - at));
    at = zero + 1;
  }
  return texts;
}

bool HaveTossers() {
  return HaveCrashmail() && HptPath() != nullptr;
}

}  // namespace

// Each packet's repair, made for no tosser, tossed in every set-up: the
// file taken, every message it holds stored once where it belongs and as
// it was written, nothing in BAD or DUPE.
TEST(Repair, EveryRepairIsStoredIntactByEverySetUp) {
  if (!HaveTossers()) GTEST_SKIP() << "crashmail or hpt (SKELDA_HPT) missing";
  for (const Saved& saved : SavedPackets()) {
    ScratchDir dir;
    WriteFile(dir / "in.pkt", saved.packet);
    const ToolResult result =
        RunProgram(kBuiltViewer, RunWithArgs({"--repair", dir / "in.pkt", "-o", dir / "out.pkt"}));
    ASSERT_TRUE(FileExists(dir / "out.pkt")) << saved.what << "\n" << result.out << result.err;
    const std::string repaired = ReadFile(dir / "out.pkt");
    std::map<std::string, int> written;
    for (const std::string& text : WrittenTexts(repaired))
      ++written[Comparable(text)];
    for (int at = 0; at < TOSSER_SET_UPS; ++at) {
      const std::string what = std::string(saved.what) + ", " + kSetUpNames[at];
      Station station("SKELDA.TEST", static_cast<TosserSetUp>(at));
      const std::string log = station.Toss("0000abcd.pkt", repaired);
      for (const std::string& directory : station.Directories()) {
        EXPECT_TRUE(ListDirectory(directory).empty()) << what << ": a file left\n" << log;
      }
      std::map<std::string, int> stored;
      for (const char* place : {"area", "netmail", "bad", "dupe"}) {
        for (const StoredMessage& message : station.Stored(place)) {
          EXPECT_TRUE(std::string(place) == "area" || std::string(place) == "netmail")
              << what << ": in " << place << "\n"
              << ToHex(message.text) << "\n"
              << result.out;
          ++stored[Comparable(message.text)];
        }
      }
      EXPECT_EQ(stored, written) << what << "\n" << result.out << log;
    }
  }
}

// For each set-up that leaves a file of the packet, that file repaired for
// its tosser into the very inbound (-o DIRECTORY) and tossed again: every
// whole message of the packet is stored whole once, where it belongs, and
// the second toss puts nothing in BAD or DUPE.
TEST(Repair, TheFileATosserLeftRepairedForItStoresEachMessageOnce) {
  if (!HaveTossers()) GTEST_SKIP() << "crashmail or hpt (SKELDA_HPT) missing";
  int repaired = 0;
  for (const Saved& saved : SavedPackets()) {
    for (int at = 0; at < TOSSER_SET_UPS; ++at) {
      const std::string what = std::string(saved.what) + ", " + kSetUpNames[at];
      Station station("SKELDA.TEST", static_cast<TosserSetUp>(at));
      station.Toss("0000abcd.pkt", saved.packet);
      std::string left;
      for (const std::string& directory : station.Directories()) {
        for (const std::string& name : ListDirectory(directory))
          left = directory + "/" + name;
      }
      if (left.empty()) continue;
      ++repaired;
      std::map<std::string, std::size_t> before;
      for (const char* place : {"bad", "dupe"})
        before[place] = station.Stored(place).size();
      const ToolResult result =
          RunProgram(kBuiltViewer, RunWithArgs({"--repair", "--for", at < 2 ? "crashmail" : "hpt",
                                                left, "-o", station.Inbound()}));
      EXPECT_NE(result.status, 2) << what << "\n" << result.out << result.err;
      const std::string log = station.TossAgain();
      for (const char* place : {"bad", "dupe"}) {
        EXPECT_EQ(station.Stored(place).size(), before[place])
            << what << ": the repair's toss put a message in " << place << "\n"
            << result.out << log;
      }
      // Each MSGID of the packet, stored whole (ENDMARK and all) once.
      std::map<std::string, int> whole;
      for (const char* place : {"area", "netmail"}) {
        for (const StoredMessage& message : station.Stored(place)) {
          const std::size_t id = message.text.find("\x01MSGID: ");
          if (id == std::string::npos || message.text.find("ENDMARK") == std::string::npos)
            continue;
          ++whole[message.text.substr(id, message.text.find('\r', id) - id)];
        }
      }
      for (const auto& [id, copies] : whole)
        EXPECT_EQ(copies, 1) << what << ": " << id << "\n" << result.out;
      EXPECT_FALSE(whole.empty()) << what << "\n" << result.out;
    }
  }
  EXPECT_GT(repaired, 10) << "the set-ups that leave a file";
}

// Several packets into a directory (an inbound): a new packet for each that
// holds something to save, each under a fresh packet name, never over a
// file there, the originals left as they were; a total for each and over
// all. A control byte in the report is escaped once.
TEST(Repair, SeveralPacketsGoIntoADirectoryEachUnderAFreshName) {
  ScratchDir dir;
  MakeDirectory(dir / "inbound");
  const std::string good = kPacketHeader + Msg(EchoText(1)) + kEnd;
  const std::string feed = kPacketHeader + Msg(EchoText(2)) + kEnd;
  // A form feed after the area tag: mended, and said with \x0C.
  const std::string dated = Replaced(feed, "TEST\r", "TEST\f\r");
  const std::string nothing = kPacketHeader + kEnd;
  WriteFile(dir / "a.bad", good + "junk");
  WriteFile(dir / "b.bad", dated);
  WriteFile(dir / "c.bad", nothing);
  WriteFile(dir / "inbound/keep.pkt", "not ours");
  const ToolResult result =
      RunProgram(kBuiltViewer, RunWithArgs({"--repair", dir / "a.bad", dir / "b.bad", dir / "c.bad",
                                            "-o", dir / "inbound"}));
  EXPECT_EQ(result.status, 1) << result.out << result.err;  // c.bad saves nothing
  EXPECT_EQ(ReadFile(dir / "a.bad"), good + "junk") << "the originals are left as they were";
  EXPECT_EQ(ReadFile(dir / "c.bad"), nothing);
  EXPECT_EQ(ReadFile(dir / "inbound/keep.pkt"), "not ours");
  std::vector<std::string> made;
  for (const std::string& name : ListDirectory(dir / "inbound")) {
    if (name == "keep.pkt") continue;
    EXPECT_EQ(name.size(), 12u) << name;  // eight hexadecimal digits and .PKT
    EXPECT_EQ(name.substr(8), ".PKT") << name;
    made.push_back(ReadFile(dir / "inbound/" + name));
  }
  ASSERT_EQ(made.size(), 2u) << result.out;
  std::sort(made.begin(), made.end());
  std::vector<std::string> expected = {good, feed};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(made, expected);
  EXPECT_NE(result.out.find("== " + (dir / "b.bad") + "\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("AREA line \"AREA:SKELDA.TEST\\x0C\" written \"AREA:SKELDA.TEST\""),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("\\x5C"), std::string::npos) << "escaped twice:\n" << result.out;
  EXPECT_NE(result.out.find(dir / "c.bad" + ": not written: nothing of the packet can be saved"),
            std::string::npos)
      << result.out;
  EXPECT_NE(
      result.out.find("3 files repaired: 2 messages written (1 kept, 1 mended) in 2 packets\n"),
      std::string::npos)
      << result.out;
}

// A file named twice, or under a second name (a hard link), is repaired
// once: a second packet of its messages would be tossed as dupes.
TEST(Repair, AFileNamedTwiceIsRepairedOnce) {
  ScratchDir dir;
  MakeDirectory(dir / "inbound");
  const std::string good = kPacketHeader + Msg(EchoText(1)) + kEnd;
  WriteFile(dir / "a.bad", good + "junk");
  ASSERT_EQ(link((dir / "a.bad").c_str(), (dir / "b.bad").c_str()), 0);
  const ToolResult result =
      RunProgram(kBuiltViewer, RunWithArgs({"--repair", dir / "a.bad", dir / "a.bad", dir / "b.bad",
                                            "-o", dir / "inbound"}));
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  const std::vector<std::string> made = ListDirectory(dir / "inbound");
  ASSERT_EQ(made.size(), 1u) << result.out;
  EXPECT_EQ(ReadFile(dir / "inbound/" + made[0]), good);
  for (const char* name : {"a.bad", "b.bad"}) {
    EXPECT_NE(result.out.find(dir / name + ": not written: the same file as " + (dir / "a.bad") +
                              ", repaired once\n"),
              std::string::npos)
        << name << "\n"
        << result.out;
  }
}

// With --for, a file the tosser renamed before reading a message of it
// (hpt's .sec) or left holds none it stored: every message is written; a
// .ntu holds no echomail it stored.
TEST(Repair, AFileTheTosserDidNotReadHoldsNothingItStored) {
  ScratchDir dir;
  const std::string packet = kPacketHeader + Msg(EchoText(1)) + kEnd;
  for (const char* name : {"0000abcd.sec", "0000abcd.ntu", "0000abcd.pkt"}) {
    WriteFile(dir / name, packet);
    const std::string out = dir / (std::string(name) + ".out");
    const ToolResult result =
        RunProgram(kBuiltViewer, RunWithArgs({"--repair", "--for", "hpt", dir / name, "-o", out}));
    EXPECT_EQ(result.status, 0) << name << "\n" << result.out << result.err;
    EXPECT_EQ(ReadFile(out), packet) << name << "\n" << result.out;
  }
  WriteFile(dir / "0000abcd.bad", packet);
  const ToolResult result = RunProgram(
      kBuiltViewer,
      RunWithArgs({"--repair", "--for", "hpt", dir / "0000abcd.bad", "-o", dir / "bad.out"}));
  EXPECT_NE(result.out.find("message 1: already stored by hpt"), std::string::npos) << result.out;
  EXPECT_FALSE(FileExists(dir / "bad.out"));
}

// hpt-prot was seen to write a netmail to a packet for the fake net
// 2:-1/100, then rename the packet .ntu at its first echomail: the netmail
// is its, the echomail and all after it are written.
TEST(Repair, AFileHptRenamedNtuHoldsTheNetmailsBeforeItsFirstEchomail) {
  ScratchDir dir;
  const std::string netmail = "\x01INTL 2:250/100 2:250/100\rHello\r";
  const std::string messages = Msg(netmail) + Msg(EchoText(2)) + Msg(netmail + "Bye\r") + kEnd;
  const struct Case {
    const char* what;
    std::string header;
    std::string written;  // the header the repair writes
  } cases[] = {
      // The destination net at 22 written 0xFFFF.
      {"Type 2+", kPacketHeader.substr(0, 22) + "\xff\xff" + kPacketHeader.substr(24),
       kPacketHeader},
      // From point 7 (at 4) to the fake net: hpt-prot would rename it .sec
      // for the point it reads no point of, but the fake net comes first.
      {"Type 2.2 from a point",
       Hex("64 00 64 00 07 00 00 00 00 00 00 00 00 00 00 00 02 00 02 00 fa 00 ff ff 00 00"
           "00 00 00 00 00 00 00 00 02 00 02 00") +
           std::string(16, '\0') + Hex("00 00 00 00"),
       Hex("64 00 64 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 fa 00 fa 00 00 00"
           "00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 01 00 00 01 00 02 00 02 00 07 00 00 00"
           "00 00 00 00")},
  };
  for (const Case& c : cases) {
    const std::string in =
        dir / (std::string(c.what) == "Type 2+" ? "0000abcd.ntu" : "0000abce.ntu");
    const std::string out = in + ".out";
    WriteFile(in, c.header + messages);
    const ToolResult result =
        RunProgram(kBuiltViewer, RunWithArgs({"--repair", "--for", "hpt", in, "-o", out}));
    EXPECT_EQ(result.status, 0) << c.what << "\n" << result.out << result.err;
    EXPECT_NE(result.out.find("message 1: already stored by hpt\n"), std::string::npos)
        << c.what << "\n"
        << result.out;
    EXPECT_EQ(ToHex(ReadFile(out)),
              ToHex(c.written + Msg(EchoText(2)) + Msg(netmail + "Bye\r") + kEnd))
        << c.what << "\n"
        << result.out;
  }
}
