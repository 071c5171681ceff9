// Packets from the real binary tossed by a real tosser, crashmail, into *.MSG
// areas: the message must arrive in its area, whole, never in bad or dupes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

bool HaveCrashmail() {
  return access("/usr/bin/crashmail", X_OK) == 0 || access("/usr/local/bin/crashmail", X_OK) == 0;
}

// A stored message (FTS-0001 *.MSG): from, to and subject in fixed fields
// of 36, 36 and 72 bytes, the addressing words from offset 166, the text
// from offset 190.
struct StoredMessage {
  std::string from, to, subject, text;
  std::string header;  // the 190 bytes before the text
};

std::string Field(const std::string& bytes, std::size_t offset, std::size_t size) {
  const std::string field = bytes.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

// A crashmail setup whose AKA is the packet's destination, with one echo area,
// a bad area, and duplicates sent to bad.
class Tosser {
 public:
  explicit Tosser(const std::string& area) {
    for (const char* sub : {"inbound", "outbound", "tmp", "netmail", "bad", "area"}) {
      MakeDirectory(dir_ / sub);
    }
    WriteFile(dir_ / "prefs",
              "SYSOP \"Test Sysop\"\n"
              "LOGFILE \"" +
                  (dir_ / "log") +
                  "\"\n"
                  "LOGLEVEL 3\n"
                  "DUPEFILE \"" +
                  (dir_ / "dupes") +
                  "\" 1000\n"
                  "DUPEMODE BAD\n"
                  "DEFAULTZONE 2\n"
                  "INBOUND \"" +
                  (dir_ / "inbound") +
                  "\"\n"
                  "OUTBOUND \"" +
                  (dir_ / "outbound") +
                  "\"\n"
                  "TEMPDIR \"" +
                  (dir_ / "tmp") +
                  "\"\n"
                  "CREATEPKTDIR \"" +
                  (dir_ / "tmp") +
                  "\"\n"
                  "PACKETDIR \"" +
                  (dir_ / "outbound") +
                  "\"\n"
                  "STATSFILE \"" +
                  (dir_ / "stats") +
                  "\"\n"
                  "AKA 2:250/100.0\n"
                  "DOMAIN \"FidoNet\"\n"
                  "NETMAIL \"NETMAIL\" 2:250/100.0 MSG \"" +
                  (dir_ / "netmail") +
                  "\"\n"
                  "AREA \"BAD\" 2:250/100.0 MSG \"" +
                  (dir_ / "bad") +
                  "\"\n"
                  "AREA \"" +
                  area + "\" 2:250/100.0 MSG \"" + (dir_ / "area") + "\"\n");
  }

  // Tosses every packet in directory; crashmail's own output.
  std::string Toss(const std::string& directory) {
    ToolRun run;
    run.args = {"SETTINGS", dir_ / "prefs", "TOSSDIR", directory, "NOSECURITY"};
    run.directory = dir_.path();
    const ToolResult result = RunProgram("crashmail", run);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return result.out;
  }

  std::vector<StoredMessage> Messages(const std::string& sub) const {
    std::vector<StoredMessage> messages;
    for (const std::string& name : ListDirectory(dir_ / sub)) {
      const std::string bytes = ReadFile(dir_ / (sub + "/" + name));
      if (bytes.size() < 190) continue;
      StoredMessage message{Field(bytes, 0, 36), Field(bytes, 36, 36), Field(bytes, 72, 72),
                            bytes.substr(190), bytes.substr(0, 190)};
      message.text = message.text.substr(0, message.text.find('\0'));
      messages.push_back(message);
    }
    return messages;
  }

 private:
  ScratchDir dir_;
};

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

}  // namespace
