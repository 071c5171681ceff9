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
#include "tests/packet/packet_fixtures.h"

namespace {

bool Have(const char* program) {
  for (const char* directory : {"/usr/bin/", "/usr/sbin/", "/usr/local/bin/", "/usr/local/sbin/"}) {
    if (access((std::string(directory) + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool HaveCrashmail() {
  return Have("crashmail");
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
// a bad area, and duplicates sent to bad. With a node line, that node is a
// link of the tosser's and gets the area: what tossing with security needs.
class Tosser {
 public:
  // The tosser of aka; with link, a node it is linked to, that gets the area.
  explicit Tosser(const std::string& area, const std::string& nodeLine = "",
                  const std::string& aka = "2:250/100.0", const std::string& link = "2:250/100.7") {
    for (const char* sub : {"inbound", "outbound", "tmp", "netmail", "bad", "area"}) {
      MakeDirectory(dir_ / sub);
    }
    std::string prefs = "SYSOP \"Test Sysop\"\n";
    prefs += "LOGFILE \"" + (dir_ / "log") + "\"\nLOGLEVEL 3\n";
    prefs += "DUPEFILE \"" + (dir_ / "dupes") + "\" 1000\nDUPEMODE BAD\nDEFAULTZONE 2\n";
    const std::pair<const char*, const char*> directories[] = {
        {"INBOUND", "inbound"},  {"OUTBOUND", "outbound"},  {"TEMPDIR", "tmp"},
        {"CREATEPKTDIR", "tmp"}, {"PACKETDIR", "outbound"},
    };
    for (const auto& [key, sub] : directories)
      prefs += std::string(key) + " \"" + (dir_ / sub) + "\"\n";
    prefs += "STATSFILE \"" + (dir_ / "stats") + "\"\n";
    prefs += "AKA " + aka + "\nDOMAIN \"FidoNet\"\n";
    if (!nodeLine.empty()) prefs += nodeLine + "\n";  // nodes come before the areas naming them
    prefs += "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + (dir_ / "netmail") + "\"\n";
    prefs += "AREA \"BAD\" " + aka + " MSG \"" + (dir_ / "bad") + "\"\n";
    prefs += "AREA \"" + area + "\" " + aka + " MSG \"" + (dir_ / "area") + "\"\n";
    if (!nodeLine.empty()) prefs += "EXPORT " + link + "\n";
    WriteFile(dir_ / "prefs", prefs);
  }

  std::string Path(const std::string& relative) const { return dir_ / relative; }

  // Tosses its inbound, with security, as after a mailer filled it.
  std::string TossInbound() {
    ToolRun run;
    run.args = {"SETTINGS", dir_ / "prefs", "TOSS"};
    run.directory = dir_.path();
    const ToolResult result = RunProgram("crashmail", run);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return result.out;
  }

  // Tosses every packet in directory; crashmail's own output. Without
  // security, as for a directory of its own; with it, as for an inbound a
  // mailer fills.
  std::string Toss(const std::string& directory, bool secure = false) {
    ToolRun run;
    run.args = {"SETTINGS", dir_ / "prefs", "TOSSDIR", directory};
    if (!secure) run.args.push_back("NOSECURITY");
    run.directory = dir_.path();
    const ToolResult result = RunProgram("crashmail", run);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return result.out;
  }

  // Packets it refused whole: renamed .bad into its inbound.
  std::vector<std::string> BadPackets() const {
    std::vector<std::string> bad;
    for (const std::string& name : ListDirectory(dir_ / "inbound")) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".bad") bad.push_back(name);
    }
    return bad;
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

// hpt 1.9, the husky tosser, as SKELDA_HPT names it (.ci/run builds it from
// ../shared/tools/husky): a node 2:250/100 whose point 2:250/100.7 is a
// link, with its boss 2:250/1 as a link too and every netmail not its own
// routed to the boss.
const char* HptPath() {
  const char* path = std::getenv("SKELDA_HPT");
  return path != nullptr && *path != '\0' && access(path, X_OK) == 0 ? path : nullptr;
}

class Hpt {
 public:
  explicit Hpt(const std::string& area = "SKELDA.TEST") {
    for (const char* sub :
         {"in", "prot", "local", "out", "tmpin", "tmpout", "log", "dupes", "msgb"})
      MakeDirectory(dir_ / sub);
    const std::string w = dir_.path();
    std::string config = "name test node\nsysop Test Sysop\naddress 2:250/100\n";
    const std::pair<const char*, const char*> directories[] = {
        {"inbound", "in"},     {"protinbound", "prot"},     {"localinbound", "local"},
        {"outbound", "out"},   {"tempinbound", "tmpin"},    {"tempoutbound", "tmpout"},
        {"logfiledir", "log"}, {"dupehistorydir", "dupes"}, {"msgbasedir", "msgb"},
    };
    for (const auto& [key, sub] : directories)
      config += std::string(key) + " " + w + "/" + sub + "\n";
    config += "lockfile " + w + "/hpt.lck\nloglevels 0-9A-Z\nscreenloglevels 0\n\n";
    config += "link Point\naka 2:250/100.7\nouraka 2:250/100\n\n";
    config += "link Boss\naka 2:250/1\nouraka 2:250/100\n\n";
    config += "route normal 2:250/1 *\n\n";
    config += "netmailarea NETMAIL " + w + "/msgb/netmail -b msg\n";
    config += "badarea BAD " + w + "/msgb/bad -b msg\n";
    config += "dupearea DUPE " + w + "/msgb/dupe -b msg\n";
    config += "echoarea " + area + " " + w + "/msgb/area -b msg -a 2:250/100 2:250/100.7\n";
    WriteFile(dir_ / "config", config);
  }

  std::string Path(const std::string& relative) const { return dir_ / relative; }

  // Runs hpt with the words given (toss, pack); its log.
  std::string Run(const std::vector<std::string>& words) {
    ToolRun run;
    run.args = {"-c", dir_ / "config"};
    run.args.insert(run.args.end(), words.begin(), words.end());
    run.directory = dir_.path();
    const ToolResult result = RunProgram(HptPath(), run);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return FileExists(dir_ / "log/hpt.log") ? ReadFile(dir_ / "log/hpt.log") : "";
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

// A binkd of its own for one node, answering (or calling) on loopback.
class Mailer {
 public:
  Mailer(const std::string& address, const std::string& outbound, const std::string& inbound,
         const std::string& nodeLine, int listenPort) {
    MakeDirectory(dir_ / "temp-inbound");
    std::string conf = "domain fidonet " + outbound + " 2\n";
    conf += "address " + address + "@fidonet\n";
    conf += "sysname \"Test\"\nsysop \"Test Sysop\"\nlocation \"Test\"\n";
    conf += "nodeinfo 115200,TCP,BINKP\n";
    if (listenPort > 0) conf += "iport " + std::to_string(listenPort) + "\n";
    conf += "inbound " + inbound + "\ntemp-inbound " + (dir_ / "temp-inbound") + "\n";
    conf += "log " + (dir_ / "log") + "\nloglevel 4\n";
    conf += "pid-file " + (dir_ / "pid") + "\n";
    conf += nodeLine + "\n";
    WriteFile(dir_ / "binkd.conf", conf);
  }
  std::string Config() const { return dir_ / "binkd.conf"; }
  std::string Log() const { return FileExists(dir_ / "log") ? ReadFile(dir_ / "log") : ""; }

 private:
  ScratchDir dir_;
};

// A loopback port nothing listens on now.
int FreePort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(probe);
    return -1;
  }
  close(probe);
  return ntohs(address.sin_port);
}

bool Answers(int port) {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return connected;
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
  ToolRun server;
  server.args = {"-s", bossMailer.Config()};
  const int serverPid = StartProgram("binkd", server);
  for (int wait = 0; wait < 500 && !Answers(port); ++wait)
    usleep(10000);
  ToolRun poll;
  poll.args = {"-p", "-P", "2:250/100", pointMailer.Config()};
  const ToolResult polled = RunProgram("binkd", poll);
  kill(serverPid, SIGTERM);
  WaitProgram(serverPid);
  EXPECT_EQ(polled.status, 0) << pointMailer.Log();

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

}  // namespace

namespace {

// Hand-built packets, one message each unless said, from the FTS-0001
// layout: what --check says of each and what crashmail does with it.
std::string TextWithSerial(int serial, const std::string& body) {
  char id[16];
  std::snprintf(id, sizeof id, "%08x", 0x2f3a1b00 + serial);
  return "AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 " + std::string(id) + "\r" + body +
         "\r--- \r * Origin: Station (2:250/100.7)\r";
}

std::string MessageOf(const std::string& text, const std::string& date = "05 Mar 96  14:07:09",
                      const std::string& fields = kFields) {
  std::string field = date;
  field.resize(20, '\0');
  return kMessageHeader.substr(0, 14) + field + fields + text + '\0';
}

std::string PacketOfMessages(const std::vector<std::string>& messages,
                             const std::string& header = kPacketHeader,
                             const std::string& end = Hex("00 00")) {
  std::string packet = header;
  for (const std::string& message : messages)
    packet += message;
  return packet + end;
}

std::string Swap(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST_F(TosserTest, TheCheckAgreesWithWhatCrashmailDoes) {
  const std::string good = TextWithSerial(1, "Hello\rWorld");
  std::string copyZero = kPacketHeader;
  copyZero[40] = copyZero[41] = 0;
  std::string wordZero = kPacketHeader;
  wordZero[44] = 0;  // a plain Type 2 word with a Type 2+ copy
  const std::string lineFeeds = [&] {
    std::string text = good;
    for (char& c : text)
      if (c == '\r') c = '\n';
    return text;
  }();
  struct Case {
    const char* what;
    std::string packet;
    const char* finding;  // a piece of the first finding; "" for a clean packet
    const char* level;    // "error" or "warning"
    std::size_t area, netmail;
    bool renamedBad;
  } const cases[] = {
      {"a clean packet", PacketOfMessages({MessageOf(good)}), "", "", 1, 0, false},
      {"a copy of the capability word of 0", PacketOfMessages({MessageOf(good)}, copyZero),
       "do not agree: hpt renames the packet .bad", "error", 1, 0, false},
      {"a capability word of 0 with a copy", PacketOfMessages({MessageOf(good)}, wordZero),
       "do not agree: hpt renames the packet .bad", "error", 1, 0, false},
      {"an empty area tag", PacketOfMessages({MessageOf(Swap(good, "AREA:SKELDA.TEST", "AREA:"))}),
       "the area tag is empty", "error", 0, 1, false},
      {"an AREA line ended by a line feed",
       PacketOfMessages({MessageOf(Swap(good, "SKELDA.TEST\r", "SKELDA.TEST\n"))}),
       "the AREA line ends with a line feed", "error", 1, 0, false},
      {"a text of only an AREA line", PacketOfMessages({MessageOf("AREA:SKELDA.TEST")}),
       "the text is only an AREA line", "error", 1, 0, false},
      {"line feeds throughout", PacketOfMessages({MessageOf(lineFeeds)}), "line feeds throughout",
       "error", 1, 0, false},
      {"a short date", PacketOfMessages({MessageOf(good, "5 Mar 96 14:07:09")}),
       "the message date is 17 characters", "error", 0, 1, true},
      {"a short date in the second message",
       PacketOfMessages({MessageOf(good), MessageOf(TextWithSerial(2, "x"), "5 Mar 96 14:07:09"),
                         MessageOf(TextWithSerial(3, "y"))}),
       "the message date is 17 characters", "error", 1, 1, true},
      {"an overlong name in the second message",
       PacketOfMessages(
           {MessageOf(good), MessageOf(TextWithSerial(2, "x"), "05 Mar 96  14:07:09",
                                       std::string(40, 'A') + '\0' + "B" + '\0' + "C" + '\0')}),
       "crashmail imports the 1 message before it and renames the packet .bad", "error", 1, 0,
       true},
      {"no end after two messages",
       PacketOfMessages({MessageOf(good), MessageOf(TextWithSerial(2, "x"))}, kPacketHeader, ""),
       "crashmail imports its 2 messages and renames the packet .bad", "error", 2, 0, true},
      {"bytes after the end", PacketOfMessages({MessageOf(good)}) + "junk",
       "crashmail imports every message and ignores them", "error", 1, 0, false},
      {"a lower-case AREA keyword", PacketOfMessages({MessageOf(Swap(good, "AREA:", "area:"))}),
       "crashmail and hpt treat the message as netmail", "warning", 0, 1, false},
      {"8-bit bytes without CHRS", PacketOfMessages({MessageOf(Swap(good, "Hello", "H\xe9llo"))}),
       "8-bit bytes and no CHRS line", "warning", 1, 0, false},
      {"another node's origin",
       PacketOfMessages({MessageOf(Swap(good, "(2:250/100.7)", "(2:5020/1)"))}),
       "neither the packet's origin", "warning", 1, 0, false},
  };
  for (const Case& c : cases) {
    Tosser tosser("SKELDA.TEST");
    ScratchDir drop;
    const std::string packet = drop / "0000ABCD.PKT";
    WriteFile(packet, c.packet);
    ToolRun check;
    check.args = {"--check", packet};
    const ToolResult checked = RunProgram(kBuiltViewer, check);
    if (*c.finding == '\0') {
      EXPECT_EQ(checked.status, 0) << c.what << ": " << checked.out;
      EXPECT_NE(checked.out.find("0 errors, 0 warnings"), std::string::npos) << c.what;
    } else {
      const std::string line = std::string(c.level) + ": ";
      const std::size_t at = checked.out.find(line);
      ASSERT_NE(at, std::string::npos) << c.what << ": " << checked.out;
      EXPECT_NE(checked.out.find(c.finding, at), std::string::npos)
          << c.what << ": " << checked.out;
      EXPECT_EQ(checked.status, std::string(c.level) == "error" ? 1 : 0) << c.what;
    }
    const std::string log = tosser.Toss(drop.path());
    EXPECT_EQ(tosser.Messages("area").size(), c.area) << c.what << "\n" << log;
    EXPECT_EQ(tosser.Messages("netmail").size(), c.netmail) << c.what << "\n" << log;
    EXPECT_EQ(tosser.BadPackets().size(), c.renamedBad ? 1u : 0u) << c.what << "\n" << log;
  }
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
