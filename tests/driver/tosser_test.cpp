// Packets from the real binary tossed by a real tosser, crashmail, into *.MSG
// areas: the message must arrive in its area, whole, never in bad or dupes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "tests/driver/tossers.h"
#include "tests/packet/packet_fixtures.h"

namespace {

class TosserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  }
};

TEST_F(TosserTest, APostedMessageArrivesWhole) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const std::string from(40, 'F');  // longer than the field: cut, not rejected
  const std::string subject =
      "A subject of more than seventy-one characters, which tossers reject "
      "when written whole";
  const ToolResult posted =
      sandbox.Post({"SKELDA.TEST", from, "All", subject},
                   "First line of the body\r\nSecond line\n\nAfter an empty line\n");
  ASSERT_EQ(posted.status, 0) << posted.out;

  Tosser tosser("SKELDA.TEST");
  const std::string log = tosser.Toss(sandbox.OutDir());
  EXPECT_TRUE(sandbox.Packets().empty()) << "crashmail took the packet: " << log;
  EXPECT_TRUE(tosser.Messages("bad").empty()) << log;

  const std::vector<StoredMessage> messages = tosser.Messages("area");
  ASSERT_EQ(messages.size(), 1u) << log;
  const StoredMessage& message = messages[0];
  EXPECT_EQ(message.from, from.substr(0, 35));
  EXPECT_EQ(message.to, "All");
  EXPECT_EQ(message.subject, subject.substr(0, 71));
  EXPECT_NE(message.text.find("\x01MSGID: 2:250/100.7 "), std::string::npos);
  EXPECT_NE(message.text.find("\rFirst line of the body\rSecond line\r\rAfter an empty line\r"
                              "\r--- \r * Origin: Skelda test station (2:250/100.7)\r"),
            std::string::npos)
      << message.text;
}

TEST_F(TosserTest, PostsInTheSameSecondAllArrive) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  std::vector<ToolRun> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(sandbox.PostRun({"SKELDA.TEST", "Sysop", "All", "Burst"},
                                   "Message number " + std::to_string(i) + "\n"));
  }
  for (const ToolResult& result : RunPrograms(sandbox.Binary(), runs)) {
    ASSERT_EQ(result.status, 0) << result.out;
  }
  ASSERT_EQ(sandbox.Packets().size(), 8u);

  Tosser tosser("SKELDA.TEST");
  const std::string log = tosser.Toss(sandbox.OutDir());
  EXPECT_TRUE(tosser.Messages("bad").empty()) << "a duplicate or bad packet: " << log;
  std::set<std::string> bodies;
  for (const StoredMessage& message : tosser.Messages("area")) {
    const std::size_t at = message.text.find("Message number ");
    if (at != std::string::npos) bodies.insert(message.text.substr(at, 16));
  }
  EXPECT_EQ(bodies.size(), 8u) << log;
}

TEST_F(TosserTest, APostedNetmailArrivesInNetmail) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const ToolResult posted =
      sandbox.Post({"-n", "2:250/100", "Joe Point", "Areafix", "secret", "P"}, "%LIST\n%HELP\n");
  ASSERT_EQ(posted.status, 0) << posted.out;

  Tosser tosser("SKELDA.TEST");
  const std::string log = tosser.Toss(sandbox.OutDir());
  EXPECT_TRUE(tosser.Messages("bad").empty()) << log;
  EXPECT_TRUE(tosser.Messages("area").empty()) << log;
  const std::vector<StoredMessage> messages = tosser.Messages("netmail");
  ASSERT_EQ(messages.size(), 1u) << log;
  const StoredMessage& message = messages[0];
  EXPECT_EQ(message.from, "Joe Point");
  EXPECT_EQ(message.to, "Areafix");
  EXPECT_EQ(message.subject, "secret");
  // Destination node 100, origin node 100, origin net 250, destination net
  // 250, zones 2 and 2, destination point 0, origin point 7.
  EXPECT_EQ(ToHex(message.header.substr(166, 4)), ToHex(Hex("64 00 64 00")));
  EXPECT_EQ(ToHex(message.header.substr(172, 12)),
            ToHex(Hex("fa 00 fa 00 02 00 02 00 00 00 07 00")));
  EXPECT_EQ(Word(message.header, 186) & 0x0001, 0x0001u) << "private";
  EXPECT_EQ(message.text.find("AREA:"), std::string::npos);
  EXPECT_EQ(message.text.find("\x01INTL 2:250/100 2:250/100\r\x01"
                              "FMPT 7\r\x01MSGID: 2:250/100.7 "),
            0u)
      << message.text;
  EXPECT_NE(message.text.find("\r%LIST\r%HELP\r\r--- \r"), std::string::npos) << message.text;
  EXPECT_EQ(message.text.find("Origin"), std::string::npos);
}

TEST_F(TosserTest, ASecureTosserTakesThePacketWithItsLinksPassword) {
  struct Case {
    const char* what;
    std::string configured;  // Password line of skelda's configuration
    std::string linkPassword;
    bool tossed;  // true: in the area; false: the packet renamed .bad
  } const cases[] = {
      {"the station declared as a link without a password", "", "", true},
      {"the link's packet password", "Password SECRET\n", "SECRET", true},
      {"a wrong password", "Password WRONG\n", "SECRET", false},
      {"no password where the link has one", "", "SECRET", false},
  };
  for (const Case& c : cases) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig(c.configured);
    ASSERT_EQ(sandbox.Post({"SKELDA.TEST", "Sysop", "All", "Secure"}, "Through security\n").status,
              0);
    Tosser tosser("SKELDA.TEST", "NODE 2:250/100.7 \"\" \"" + c.linkPassword + "\"");
    const std::string log = tosser.Toss(sandbox.OutDir(), true);
    EXPECT_EQ(tosser.Messages("area").size(), c.tossed ? 1u : 0u) << c.what << "\n" << log;
    EXPECT_TRUE(tosser.Messages("bad").empty()) << c.what << "\n" << log;
    EXPECT_EQ(tosser.BadPackets().size(), c.tossed ? 0u : 1u) << c.what << "\n" << log;
  }
}

// A post that quotes an earlier message's MSGID line, as a script that
// posts text from outside may: the quote no longer passes for the post's
// own MSGID, so neither tosser takes the post for a dupe of that message.
TEST_F(TosserTest, AQuotedMsgidNeverMakesAPostADupe) {
  for (const bool hpt : {false, true}) {
    if (hpt && HptPath() == nullptr) continue;
    ToolSandbox sandbox;
    Hpt hptNode;
    sandbox.WriteStandardConfig(hpt ? "PKTdir " + hptNode.Path("local") + "\n" : "");
    const std::string directory = hpt ? hptNode.Path("local") : sandbox.OutDir();
    ASSERT_EQ(sandbox.Post({"SKELDA.TEST", "Joe", "All", "First"}, "The first message.\n").status,
              0);
    std::string quoted;
    for (const std::string& name : ListDirectory(directory)) {
      const std::string text = ParsePacket(ReadFile(directory + "/" + name)).text;
      quoted = text.substr(text.find("\x01MSGID: "),
                           text.find('\r', text.find("\x01MSGID: ")) - text.find("\x01MSGID: "));
    }
    ASSERT_FALSE(quoted.empty());
    const ToolResult second = sandbox.Post({"SKELDA.TEST", "Bob", "Joe", "Re: First"},
                                           quoted + "\n> The first message.\nIndeed.\n");
    ASSERT_EQ(second.status, 0);
    EXPECT_NE(second.err.find("1 body line begins with ^A"), std::string::npos) << second.err;
    if (hpt) {
      const std::string log = hptNode.Run({"toss"});
      EXPECT_EQ(StoredMessages(hptNode.Path("msgb/area")).size(), 2u) << log;
      EXPECT_TRUE(StoredMessages(hptNode.Path("msgb/dupe")).empty()) << log;
      EXPECT_TRUE(StoredMessages(hptNode.Path("msgb/bad")).empty()) << log;
    } else {
      Tosser tosser("SKELDA.TEST");
      const std::string log = tosser.Toss(directory);
      EXPECT_EQ(tosser.Messages("area").size(), 2u) << log;
      EXPECT_TRUE(tosser.Messages("bad").empty()) << "filed as a dupe: " << log;
    }
  }
}

TEST_F(TosserTest, APointsPostReachesItsBossOverBinkd) {
  if (!Have("binkd")) GTEST_SKIP() << "binkd is not installed (apt-get install binkd)";
  // The point 2:250/100.7: skelda posts into a directory its crashmail
  // tosses as its own, crashmail exports the echomail to the boss, binkd
  // sends it; the boss 2:250/100 tosses its protected inbound.
  Tosser point("LOCAL.CHAT", "NODE 2:250/100 \"\" \"\"", "2:250/100.7", "2:250/100");
  Tosser boss("LOCAL.CHAT", "NODE 2:250/100.7 \"\" \"\"", "2:250/100.0", "2:250/100.7");
  ToolSandbox sandbox;
  sandbox.WriteConfig("Address 2:250/100.7\nAddressFrom 2:250/100.7\nPKTdir " + sandbox.OutDir() +
                      "\nOrigin Point station (2:250/100.7)\n");
  ASSERT_EQ(
      sandbox
          .Post({"-q", "LOCAL.CHAT", "Joe Point", "All", "Over binkd"}, "Hello boss, over binkp.\n")
          .status,
      0);
  const std::string pointLog = point.Toss(sandbox.OutDir());
  ASSERT_EQ(point.Messages("area").size(), 1u) << pointLog;

  const int port = FreePort();
  ASSERT_GT(port, 0);
  Mailer bossMailer("2:250/100", boss.Path("outbound"), boss.Path("inbound"),
                    "node 2:250/100.7@fidonet -", port);
  Mailer pointMailer("2:250/100.7", point.Path("outbound"), point.Path("inbound"),
                     "node 2:250/100@fidonet 127.0.0.1:" + std::to_string(port) + " -", 0);
  EXPECT_EQ(Session(bossMailer, port, pointMailer, "2:250/100").status, 0) << pointMailer.Log();

  const std::string bossLog = boss.TossInbound();
  EXPECT_TRUE(boss.Messages("bad").empty()) << bossLog;
  const std::vector<StoredMessage> arrived = boss.Messages("area");
  ASSERT_EQ(arrived.size(), 1u) << bossLog << "\n" << bossMailer.Log() << pointMailer.Log();
  EXPECT_EQ(arrived[0].from, "Joe Point");
  EXPECT_EQ(arrived[0].subject, "Over binkd");
  EXPECT_NE(arrived[0].text.find("\x01MSGID: 2:250/100.7 "), std::string::npos);
  EXPECT_NE(arrived[0].text.find("Hello boss, over binkp.\r"), std::string::npos);
  EXPECT_NE(arrived[0].text.find(" * Origin: Point station (2:250/100.7)\r"), std::string::npos);
}

// Posts a netmail to the uplink 2:250/1 that sends weekly.zip of bytes;
// the post's status.
int PostWeeklyFile(ToolSandbox& sandbox, const std::string& bytes, const char* from) {
  WriteFile(sandbox.Path("weekly.zip"), bytes);
  return sandbox
      .Post({"-q", "-n", "2:250/1", "--attach", from, "Uplink Sysop", sandbox.Path("weekly.zip")},
            "This week's file.\n")
      .status;
}

// A file sent with a netmail, end to end: skelda copies it into crashmail's
// inbound, crashmail (FILEATTACH for the uplink) moves it into its outbound
// and lists it in the uplink's flow file, and binkd sends it on loopback to
// the uplink's binkd, which receives it byte for byte; the node's copy is
// gone once sent.
TEST_F(TosserTest, AnAttachedFileReachesTheUplinkOverBinkd) {
  if (!Have("binkd")) GTEST_SKIP() << "binkd is not installed (apt-get install binkd)";
  Tosser node("LOCAL.CHAT",
              "NODE 2:250/1 \"\" \"\"\nROUTE \"*\" \"2:250/1\" 2:250/100\nFILEATTACH \"2:250/1\"",
              "2:250/100.0", "2:250/1");
  ToolSandbox sandbox;
  sandbox.WriteConfig("Address 2:250/100\nAddressFrom 2:250/100\nPKTdir " + sandbox.OutDir() +
                      "\nAttachDir " + node.Path("inbound") + "\nOrigin Node (2:250/100)\n");
  std::string bytes;
  for (unsigned i = 0; i < 300000; ++i)
    bytes += static_cast<char>(i * 7919u % 251);
  ASSERT_EQ(PostWeeklyFile(sandbox, bytes, "Joe Sysop"), 0);
  const std::string log = node.Toss(sandbox.OutDir());
  EXPECT_NE(log.find("Routing file weekly.zip to 2:250/1"), std::string::npos) << log;
  // crashmail moves it from its inbound into its outbound, and lists it there.
  EXPECT_EQ(ReadFile(node.Path("outbound/00fa0001.dlo")),
            "^" + node.Path("outbound/weekly.zip") + "\n")
      << log;
  EXPECT_FALSE(FileExists(node.Path("inbound/weekly.zip")));

  ScratchDir uplinkInbound;
  const int port = FreePort();
  ASSERT_GT(port, 0);
  Mailer uplink("2:250/1", uplinkInbound / "outbound", uplinkInbound.path(),
                "node 2:250/100@fidonet -", port);
  Mailer sender("2:250/100", node.Path("outbound"), node.Path("inbound"),
                "node 2:250/1@fidonet 127.0.0.1:" + std::to_string(port) + " -", 0);
  MakeDirectory(uplinkInbound / "outbound");
  EXPECT_EQ(Session(uplink, port, sender, "2:250/1").status, 0) << sender.Log();
  ASSERT_TRUE(FileExists(uplinkInbound / "weekly.zip")) << sender.Log() << uplink.Log();
  EXPECT_TRUE(ReadFile(uplinkInbound / "weekly.zip") == bytes) << "the file arrived changed";
  EXPECT_FALSE(FileExists(node.Path("outbound/weekly.zip"))) << "sent with ^: deleted once sent";
  // And the netmail that names it, in a packet beside it.
  bool netmail = false;
  for (const std::string& name : ListDirectory(uplinkInbound.path())) {
    if (name.size() == 12 && name.substr(8) == ".pkt") {
      const Packet packet = ParsePacket(ReadFile(uplinkInbound / name));
      netmail = netmail ||
                (packet.subject == "weekly.zip" && (Word(packet.messageHeader, 10) & 0x0010u) != 0);
    }
  }
  EXPECT_TRUE(netmail) << uplink.Log();
}

// Without FILEATTACH for the destination, crashmail routes neither the
// netmail nor the file: it logs the refusal and bounces the netmail to its
// sender, here its own address, in its NETMAIL; its status stays 0.
TEST_F(TosserTest, CrashmailRefusesAnAttachItHasNoFileattachFor) {
  Tosser node("LOCAL.CHAT", "NODE 2:250/1 \"\" \"\"\nROUTE \"*\" \"2:250/1\" 2:250/100",
              "2:250/100.0", "2:250/1");
  ToolSandbox sandbox;
  sandbox.WriteConfig("Address 2:250/100\nAddressFrom 2:250/100\nPKTdir " + sandbox.OutDir() +
                      "\nAttachDir " + node.Path("inbound") + "\nOrigin Node (2:250/100)\n");
  ASSERT_EQ(PostWeeklyFile(sandbox, "zip\n", "Joe Sysop"), 0);
  const std::string log = node.Toss(sandbox.OutDir());
  EXPECT_NE(log.find("Refused to route file-attach from 2:250/100.0 to 2:250/1.0"),
            std::string::npos)
      << log;
  EXPECT_TRUE(ListDirectory(node.Path("outbound")).empty()) << log;
  const std::vector<StoredMessage> bounced = node.Messages("netmail");
  ASSERT_EQ(bounced.size(), 1u) << log;
  EXPECT_EQ(bounced[0].subject, "Bounced message");
  EXPECT_EQ(bounced[0].to, "Joe Sysop");
  EXPECT_TRUE(FileExists(node.Path("inbound/weekly.zip")));
}

// hpt stores the netmail when it tosses its LocalInbound; hpt pack, with a
// routeFile line, lists the file from its Inbound in the uplink's flow file.
TEST_F(TosserTest, HptListsAnAttachedFileWhenItPacks) {
  if (HptPath() == nullptr) GTEST_SKIP() << "no hpt: SKELDA_HPT names none";
  Hpt hpt("SKELDA.TEST", "2:250/100.7", "routeFile normal 2:250/1 *\n");
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("PKTdir " + hpt.Path("local") + "\nAttachDir " + hpt.Path("in") +
                              "\n");
  const std::string bytes = std::string("PK\x03\x04", 4) + std::string(5000, '\0') + "end";
  ASSERT_EQ(PostWeeklyFile(sandbox, bytes, "Joe Point"), 0);
  std::string log = hpt.Run({"toss"});
  log = hpt.Run({"pack"});
  const std::string flow = hpt.Path("out/00fa0001.flo");
  ASSERT_TRUE(FileExists(flow)) << log;
  const std::string listed = ReadFile(flow);
  EXPECT_EQ(listed, "^" + hpt.Path("in/weekly.zip") + "\n") << log;
  EXPECT_TRUE(ReadFile(listed.substr(1, listed.size() - 2)) == bytes);
  EXPECT_NE(log.find("File weekly.zip: 2:250/100.7 -> 2:250/1 routed via 2:250/1"),
            std::string::npos)
      << log;
}

}  // namespace

namespace {

// What the tossers do with a netmail's flags, tossed from the packet
// directory into a node whose netmail for other nodes goes through its boss
// (2:250/1). Measured: both clear Crash and Hold (the sending system's own
// bits) and route the netmail to the boss as Normal mail; crashmail passes
// the FLAGS line on, hpt drops it. Neither sends anything crash, hold,
// direct or immediate because of them.
class NetmailFlagsTest : public ::testing::Test {
 protected:
  // The netmail posted with flag, as the tosser sent it on.
  struct Sent {
    std::string name;  // the outbound file it is in
    Packet packet;
  };
  static Sent Only(const std::string& directory) {
    const std::vector<std::string> names = ListDirectory(directory);
    EXPECT_EQ(names.size(), 1u) << directory;
    if (names.size() != 1) return Sent{};
    return Sent{names[0], ParsePacket(ReadFile(directory + "/" + names[0]))};
  }
  static void ExpectRoutedAsNormal(const Sent& sent, const std::string& flagsLine,
                                   const std::string& what) {
    EXPECT_EQ(sent.name, "00fa0001.out") << what << ": Normal, to 2:250/1";
    EXPECT_EQ(Word(sent.packet.header, 2), 1u) << what;     // to node 1
    EXPECT_EQ(Word(sent.packet.header, 22), 250u) << what;  // of net 250
    EXPECT_EQ(Word(sent.packet.messageHeader, 10), 0u) << what << ": Crash and Hold cleared";
    EXPECT_EQ(sent.packet.text.find("\x01"
                                    "FLAGS"),
              flagsLine.empty() ? std::string::npos : sent.packet.text.find(flagsLine))
        << what << "\n"
        << sent.packet.text;
  }
  struct Flag {
    const char* option;
    const char* flagsLine;  // what skelda writes
  };
  static constexpr Flag kFlags[] = {{"--crash", ""},
                                    {"--hold", ""},
                                    {"--direct",
                                     "\x01"
                                     "FLAGS DIR\r"},
                                    {"--immediate",
                                     "\x01"
                                     "FLAGS IMM\r"}};
};

TEST_F(NetmailFlagsTest, CrashmailRoutesThemAsNormalMailAndKeepsTheFlagsLine) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  for (const Flag& flag : kFlags) {
    for (const bool secure : {false, true}) {
      const std::string what = std::string(flag.option) + (secure ? ", with security" : "");
      Tosser tosser("SKELDA.TEST",
                    "NODE 2:250/100.7 \"\" \"\"\nNODE 2:250/1 \"\" \"\"\n"
                    "ROUTE \"*:*/*.*\" \"2:250/1.0\" 2:250/100.0");
      ToolSandbox sandbox;
      sandbox.WriteStandardConfig("PKTdir " + tosser.Path("inbound") + "\n");
      ASSERT_EQ(
          sandbox.Post({flag.option, "-n", "2:5020/1", "Joe", "Sysop", "Flagged"}, "x\n").status,
          0);
      const std::string log =
          secure ? tosser.TossInbound() : tosser.Toss(tosser.Path("inbound"), false);
      EXPECT_TRUE(tosser.Messages("netmail").empty()) << what << log;
      ExpectRoutedAsNormal(Only(tosser.Path("outbound")), flag.flagsLine, what);
    }
  }
}

TEST_F(NetmailFlagsTest, HptRoutesThemAsNormalMailAndDropsTheFlagsLine) {
  if (HptPath() == nullptr) GTEST_SKIP() << "no hpt: SKELDA_HPT names none (.ci/run builds it)";
  for (const Flag& flag : kFlags) {
    for (const char* inbound : {"local", "prot"}) {
      const std::string what = std::string(flag.option) + ", " + inbound + "inbound";
      Hpt hpt;
      ToolSandbox sandbox;
      sandbox.WriteStandardConfig("PKTdir " + hpt.Path(inbound) + "\n");
      ASSERT_EQ(
          sandbox.Post({flag.option, "-n", "2:5020/1", "Joe", "Sysop", "Flagged"}, "x\n").status,
          0);
      hpt.Run({"toss"});
      const std::string log = hpt.Run({"pack"});
      EXPECT_NE(log.find("Msg from 2:250/100.7 to 2:5020/1 packed via 2:250/1"), std::string::npos)
          << what << log;
      ExpectRoutedAsNormal(Only(hpt.Path("out")), "", what);
    }
  }
}

}  // namespace
