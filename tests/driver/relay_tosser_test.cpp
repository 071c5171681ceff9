// What a relayed body and an attached file's name can do to a post once
// real tossers (crashmail, hpt) and a real mailer (binkd, on loopback) take
// it: a body's SEEN-BY and PATH lines must not keep the post from the nodes
// they name, and a name must not have the tosser toss the file, send
// another file for it, or send a linked node's file under our netmail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/driver/tossers.h"

namespace {

// A body relayed from elsewhere, with the SEEN-BY and PATH lines of the
// message it came from: they name the node itself, its uplink and another
// link of the area.
const std::string kRelayedBody =
    "Forwarded from another echo:\nSEEN-BY: 250/1 250/2 250/100\n\x01PATH: 250/2\nEnd of it.\n";

// Whether the outbound holds a flow file for net 250's node, with a packet
// for it (the post, exported to that link).
bool ExportedTo(const std::string& outbound, int node) {
  char name[16];
  std::snprintf(name, sizeof name, "00fa%04x.flo", node);
  return FileExists(outbound + "/" + name);
}

TEST(RelayedBody, CrashmailExportsThePostToEveryNodeTheBodyNames) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed";
  Tosser node("LOCAL.CHAT", "NODE 2:250/1 \"\" \"\"\nNODE 2:250/2 \"\" \"\"\nCHECKSEENBY",
              "2:250/100.0", "2:250/1 2:250/2");
  ToolSandbox sandbox;
  sandbox.WriteConfig("Address 2:250/100\nAddressFrom 2:250/100\nPKTdir " + sandbox.OutDir() +
                      "\nOrigin Node (2:250/100)\n");
  const ToolResult posted = sandbox.Post({"LOCAL.CHAT", "Joe", "All", "Relayed"}, kRelayedBody);
  ASSERT_EQ(posted.status, 0) << posted.err;
  EXPECT_NE(posted.err.find("skelda: 2 body lines begin as a SEEN-BY or ^APATH line does"),
            std::string::npos)
      << posted.err;
  const std::string log = node.Toss(sandbox.OutDir());
  EXPECT_TRUE(ExportedTo(node.Path("outbound"), 1)) << log;
  EXPECT_TRUE(ExportedTo(node.Path("outbound"), 2)) << log;
  const std::vector<StoredMessage> stored = node.Messages("area");
  ASSERT_EQ(stored.size(), 1u) << log;
  EXPECT_NE(stored[0].text.find("\r SEEN-BY: 250/1 250/2 250/100\r@PATH: 250/2\rEnd of it.\r"),
            std::string::npos)
      << stored[0].text;
}

// hpt at the node itself was never misled (it takes SEEN-BY only from
// behind the text): the changed lines must not mislead it either.
TEST(RelayedBody, HptExportsThePostToEveryNodeTheBodyNames) {
  if (HptPath() == nullptr) GTEST_SKIP() << "no hpt: SKELDA_HPT names none";
  Hpt node("SKELDA.TEST", "2:250/100.7 2:250/1 2:250/2",
           "\nlink Other\naka 2:250/2\nouraka 2:250/100\n");
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("PKTdir " + node.Path("local") + "\n");
  ASSERT_EQ(sandbox.Post({"SKELDA.TEST", "Joe", "All", "Relayed"}, kRelayedBody).status, 0);
  const std::string log = node.Run({"toss"});
  EXPECT_TRUE(ExportedTo(node.Path("out"), 1)) << log;
  EXPECT_TRUE(ExportedTo(node.Path("out"), 2)) << log;
}

// End to end: a point's crashmail (not checking SEEN-BY, so it exports the
// post to its boss whatever the body says, but merging the body's SEEN-BY
// into the post's) exports the post, binkd carries it, and the boss's hpt
// with its defaults exports it on to its uplink and its other link, both
// named in the body.
TEST(RelayedBody, TheBossesHptSendsAPointsPostOnToEveryNode) {
  if (!HaveCrashmail() || !Have("binkd") || HptPath() == nullptr) {
    GTEST_SKIP() << "needs crashmail, binkd and hpt";
  }
  Tosser point("LOCAL.CHAT", "NODE 2:250/100 \"\" \"\"", "2:250/100.7", "2:250/100");
  Hpt boss("LOCAL.CHAT", "2:250/100.7 2:250/1 2:250/2",
           "\nlink Other\naka 2:250/2\nouraka 2:250/100\n");
  ToolSandbox sandbox;
  sandbox.WriteConfig("Address 2:250/100.7\nAddressFrom 2:250/100.7\nPKTdir " + sandbox.OutDir() +
                      "\nOrigin Point station (2:250/100.7)\n");
  ASSERT_EQ(sandbox.Post({"-q", "LOCAL.CHAT", "Joe Point", "All", "Relayed"}, kRelayedBody).status,
            0);
  const std::string pointLog = point.Toss(sandbox.OutDir());
  const int port = FreePort();
  ASSERT_GT(port, 0);
  Mailer bossMailer("2:250/100", boss.Path("out"), boss.Path("prot"), "node 2:250/100.7@fidonet -",
                    port);
  Mailer pointMailer("2:250/100.7", point.Path("outbound"), point.Path("inbound"),
                     "node 2:250/100@fidonet 127.0.0.1:" + std::to_string(port) + " -", 0);
  EXPECT_EQ(Session(bossMailer, port, pointMailer, "2:250/100").status, 0) << pointMailer.Log();
  const std::string log = boss.Run({"toss"});
  EXPECT_TRUE(ExportedTo(boss.Path("out"), 1)) << pointLog << log << bossMailer.Log();
  EXPECT_TRUE(ExportedTo(boss.Path("out"), 2)) << pointLog << log;
}

// Posts a netmail to 2:250/1 that sends the file at path; the result.
ToolResult PostAttach(ToolSandbox& sandbox, const std::string& path) {
  return sandbox.Post({"-q", "-n", "2:250/1", "--attach", "Joe", "Uplink Sysop", path},
                      "This week's file.\n");
}

// Names crashmail and hpt would toss as mail, or split into the names of
// other files of their inbound: refused, so that neither tosser files
// anything in BAD, routes any file, or loses the file b.zip a link sent.
TEST(AttachedNames, NoNameHasATosserTossItOrSendAnotherFile) {
  const char* const names[] = {"weekly.pkt", "0000abcd.mo0", "a,b.zip", "a\\b.zip"};
  for (const bool hpt : {false, true}) {
    if (hpt ? HptPath() == nullptr : !HaveCrashmail()) continue;
    Tosser crashmail("LOCAL.CHAT",
                     "NODE 2:250/1 \"\" \"\"\nROUTE \"*\" \"2:250/1\" 2:250/100\n"
                     "FILEATTACH \"2:250/1\"",
                     "2:250/100.0", "2:250/1");
    Hpt hptNode("SKELDA.TEST", "2:250/100.7", "routeFile normal 2:250/1 *\n");
    const std::string inbound = hpt ? hptNode.Path("in") : crashmail.Path("inbound");
    const std::string outbound = hpt ? hptNode.Path("out") : crashmail.Path("outbound");
    ToolSandbox sandbox;
    sandbox.WriteConfig("Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " +
                        (hpt ? hptNode.Path("local") : sandbox.OutDir()) + "\nAttachDir " +
                        inbound + "\nOrigin Node (2:250/100)\n");
    WriteFile(inbound + "/b.zip", "a linked node's file\n");
    for (const char* name : names) {
      WriteFile(sandbox.Path(name), std::string(200, 'x'));
      EXPECT_EQ(PostAttach(sandbox, sandbox.Path(name)).status, 1) << name;
    }
    std::string log;
    if (hpt) {
      log = hptNode.Run({"toss"}) + hptNode.Run({"pack"});
      EXPECT_TRUE(StoredMessages(hptNode.Path("msgb/bad")).empty()) << log;
    } else {
      log = crashmail.Toss(sandbox.OutDir());
      EXPECT_TRUE(crashmail.Messages("bad").empty()) << log;
      EXPECT_TRUE(crashmail.BadPackets().empty()) << log;
    }
    EXPECT_EQ(ListDirectory(inbound), std::vector<std::string>{"b.zip"}) << hpt << log;
    EXPECT_TRUE(ListDirectory(outbound).empty()) << hpt << log;
  }
}

// The directory the hpt recipe of doc/tossers.md names for key, as the
// scratch node calls it: "in" for its Inbound, "prot" for its ProtInbound.
std::string HptRecipeDirectory(const std::string& key) {
  const std::string readme = ReadFile(std::string(SKELDA_SOURCE_DIR) + "/doc/tossers.md");
  const std::size_t recipe = readme.find("**hpt** stores the netmail when it tosses");
  const auto valueOf = [&](const std::string& line) {
    const std::size_t at = readme.find("\n    " + line + " ", recipe);
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + 6 + line.size();
    return readme.substr(start, readme.find('\n', start) - start);
  };
  const std::string value = valueOf(key);
  if (!value.empty() && value == valueOf("ProtInbound")) return "prot";
  if (!value.empty() && value == valueOf("Inbound")) return "in";
  return "";
}

// A linked node sends a file named as ours (in another case) over binkd
// into hpt's protected inbound before our post; with AttachDir where
// the recipe puts it, hpt lists our copy, and binkd sends our bytes
// to the uplink, never the link's.
TEST(AttachedNames, HptNeverSendsALinksFileForOurs) {
  if (HptPath() == nullptr || !Have("binkd")) GTEST_SKIP() << "needs hpt and binkd";
  const std::string attachDirectory = HptRecipeDirectory("AttachDir");
  ASSERT_FALSE(attachDirectory.empty()) << "the hpt recipe names no AttachDir hpt has";
  Hpt node("SKELDA.TEST", "2:250/100.7", "routeFile normal 2:250/1 *\n");
  ScratchDir uplink;
  MakeDirectory(uplink / "outbound");
  MakeDirectory(uplink / "inbound");
  WriteFile(uplink / "WEEKLY.ZIP", "the link's own file\n");
  WriteFile(uplink / "outbound/00fa0064.flo", uplink / "WEEKLY.ZIP" + "\n");
  int port = FreePort();
  ASSERT_GT(port, 0);
  {
    Mailer answering("2:250/100", node.Path("out"), node.Path("prot"), "node 2:250/1@fidonet -",
                     port);
    Mailer calling("2:250/1", uplink / "outbound", uplink / "inbound",
                   "node 2:250/100@fidonet 127.0.0.1:" + std::to_string(port) + " -", 0);
    EXPECT_EQ(Session(answering, port, calling, "2:250/100").status, 0) << calling.Log();
  }
  ASSERT_TRUE(FileExists(node.Path("prot/WEEKLY.ZIP"))) << "the link's file did not arrive";

  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("PKTdir " + node.Path("local") + "\nAttachDir " +
                              node.Path(attachDirectory) + "\n");
  WriteFile(sandbox.Path("weekly.zip"), "our weekly file\n");
  ASSERT_EQ(PostAttach(sandbox, sandbox.Path("weekly.zip")).status, 0);
  std::string log = node.Run({"toss"});
  log += node.Run({"pack"});
  EXPECT_EQ(ReadFile(node.Path("out/00fa0001.flo")),
            "^" + node.Path(attachDirectory + "/weekly.zip") + "\n")
      << log;

  port = FreePort();
  ASSERT_GT(port, 0);
  Mailer answering("2:250/1", uplink / "outbound", uplink / "inbound", "node 2:250/100@fidonet -",
                   port);
  Mailer calling("2:250/100", node.Path("out"), node.Path("prot"),
                 "node 2:250/1@fidonet 127.0.0.1:" + std::to_string(port) + " -", 0);
  EXPECT_EQ(Session(answering, port, calling, "2:250/1").status, 0) << calling.Log();
  ASSERT_TRUE(FileExists(uplink / "inbound/weekly.zip")) << answering.Log() << calling.Log();
  EXPECT_EQ(ReadFile(uplink / "inbound/weekly.zip"), "our weekly file\n");
}

// crashmail takes an attached file from its INBOUND, where binkd puts the
// files links send: a link's file of our name there is said to be another
// file, the post is refused, and crashmail routes nothing for it.
TEST(AttachedNames, CrashmailNeverSendsALinksFileForOurs) {
  if (!HaveCrashmail() || !Have("binkd")) GTEST_SKIP() << "needs crashmail and binkd";
  Tosser node("LOCAL.CHAT",
              "NODE 2:250/1 \"\" \"\"\nROUTE \"*\" \"2:250/1\" 2:250/100\nFILEATTACH \"2:250/1\"",
              "2:250/100.0", "2:250/1");
  ScratchDir uplink;
  MakeDirectory(uplink / "outbound");
  WriteFile(uplink / "weekly.zip", "the link's own file\n");
  WriteFile(uplink / "outbound/00fa0064.flo", uplink / "weekly.zip" + "\n");
  const int port = FreePort();
  ASSERT_GT(port, 0);
  Mailer answering("2:250/100", node.Path("outbound"), node.Path("inbound"),
                   "node 2:250/1@fidonet -", port);
  Mailer calling("2:250/1", uplink / "outbound", uplink.path(),
                 "node 2:250/100@fidonet 127.0.0.1:" + std::to_string(port) + " -", 0);
  EXPECT_EQ(Session(answering, port, calling, "2:250/100").status, 0) << calling.Log();
  ASSERT_TRUE(FileExists(node.Path("inbound/weekly.zip")));

  ToolSandbox sandbox;
  sandbox.WriteConfig("Address 2:250/100\nAddressFrom 2:250/100\nPKTdir " + sandbox.OutDir() +
                      "\nAttachDir " + node.Path("inbound") + "\nOrigin Node (2:250/100)\n");
  WriteFile(sandbox.Path("weekly.zip"), "our weekly file\n");
  const ToolResult posted = PostAttach(sandbox, sandbox.Path("weekly.zip"));
  EXPECT_EQ(posted.status, 3);
  EXPECT_NE(posted.err.find(node.Path("inbound") +
                            "/weekly.zip: File exists: another file of that name (a linked "
                            "node's, or an earlier post's not yet sent)"),
            std::string::npos)
      << posted.err;
  const std::string log = node.Toss(sandbox.OutDir());
  EXPECT_TRUE(ListDirectory(node.Path("outbound")).empty()) << log;
  EXPECT_EQ(ReadFile(node.Path("inbound/weekly.zip")), "the link's own file\n");
}

}  // namespace
