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

}  // namespace
