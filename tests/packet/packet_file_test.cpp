/*
 * Takes a packet through its life on disk: bytes go into a hidden temporary in the packet
 * directory, and publishing gives them a name built from the time. WritePacket runs create, write
 * and publish in that order; tests that must look or interfere between the steps call them
 * directly. Messages come back through TakeNotedMessage, which all steps share, so it is emptied
 * before a step whose message is checked.
 */
#include "packet/packet_file.h"

#include "packet/packet_header.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The message is taken after both steps, so printed gets the complaint of whichever failed.
// published is set only on success and otherwise keeps the caller's value.
bool WritePacket(const std::string& directory, std::uint32_t time, const std::string& bytes,
                 std::string* printed, std::string* published = nullptr) {
  PendingPacket packet;
  TakeNotedMessage();
  bool ok = CreatePacketFile(packet, directory.c_str(), time);
  if (ok) {
    OutputPut(packet.out, bytes.data(), bytes.size());
    ok = PublishPacketFile(packet);
  }
  *printed = TakeNotedMessage();
  if (ok && published != nullptr) *published = packet.published.get();
  return ok;
}

TEST(PacketFile, PublishesUnderTheNameForItsTime) {
  ScratchDir dir;
  const std::string directory = dir.path() + "/";
  std::string printed, published;
  ASSERT_TRUE(WritePacket(directory, 0x2F3A1B4C, "packet bytes", &printed, &published));
  EXPECT_EQ(printed, "");
  EXPECT_EQ(published, directory + "2F3A1B4C.PKT");
  // A single entry also shows that the temporary is gone once the packet has its name.
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"2F3A1B4C.PKT"});
  EXPECT_EQ(ReadFile(published), "packet bytes");
}

TEST(PacketFile, NeverReplacesAWaitingPacket) {
  ScratchDir dir;
  const std::string directory = dir.path() + "/";
  WriteFile(dir / "0000ABCD.PKT", "earlier");
  WriteFile(dir / "0000ABCE.PKT", "earlier too");
  std::string printed, published;
  // 0xABCD and the next value, 0xABCE, are taken, so the time is stepped up twice and 0000ABCF is
  // the first free name.
  ASSERT_TRUE(WritePacket(directory, 0xABCD, "new", &printed, &published));
  EXPECT_EQ(published, directory + "0000ABCF.PKT");
  EXPECT_EQ(ReadFile(dir / "0000ABCD.PKT"), "earlier");
  EXPECT_EQ(ReadFile(dir / "0000ABCE.PKT"), "earlier too");
  EXPECT_EQ(ReadFile(dir / "0000ABCF.PKT"), "new");
}

TEST(PacketFile, GivesUpWhenEveryNameIsTaken) {
  ScratchDir dir;
  const std::string directory = dir.path() + "/";
  // Takes exactly the names the search may try, 0x1000 up to 0x1000 + PACKET_NAME_ATTEMPTS - 1;
  // one fewer would leave it a free name.
  for (std::uint32_t step = 0; step < PACKET_NAME_ATTEMPTS; ++step) {
    HeapText name = BuildPacketName(directory.c_str(), 0x1000 + step);
    WriteFile(name.get(), "");
  }
  std::string printed;
  EXPECT_FALSE(WritePacket(directory, 0x1000, "lost?", &printed));
  // The message gives the first name wanted, not the last one tried.
  EXPECT_EQ(printed, "Error creating " + directory + "00001000.PKT\n");
  EXPECT_EQ(ListDirectory(dir.path()).size(), PACKET_NAME_ATTEMPTS) << "no temporary file left";
}

TEST(PacketFile, AMissingDirectoryCannotBeCreatedIn) {
  ScratchDir dir;
  const std::string directory = dir.path() + "/absent/";
  std::string printed;
  EXPECT_FALSE(WritePacket(directory, 0xABCD, "x", &printed));
  EXPECT_EQ(printed, "Error creating " + directory + "0000ABCD.PKT\n");
}

TEST(PacketFile, AWriteErrorLeavesNothingBehind) {
  ScratchDir dir;
  const std::string directory = dir.path() + "/";
  PendingPacket packet;
  ASSERT_TRUE(CreatePacketFile(packet, directory.c_str(), 0xABCD));
  // Publishing must notice this flag, or a truncated packet would appear under a real name.
  packet.out.failed = true;  // as after a failed write
  TakeNotedMessage();
  EXPECT_FALSE(PublishPacketFile(packet));
  EXPECT_EQ(TakeNotedMessage(), "Error writing " + directory + "0000ABCD.PKT\n");
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

TEST(PacketFile, TheTemporaryNameIsHiddenAndNoPacket) {
  HeapText name = BuildTemporaryName("out/", "node.example", 4242, 3);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name.get(), "out/.skelda-node.example-4242-3.tmp");

  ScratchDir dir;
  const std::string directory = dir.path() + "/";
  PendingPacket packet;
  ASSERT_TRUE(CreatePacketFile(packet, directory.c_str(), 1));
  // Before publishing, the temporary is the only entry, and its .tmp ending keeps it from matching
  // .PKT.
  const std::vector<std::string> names = ListDirectory(dir.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].front(), '.');
  EXPECT_EQ(names[0].substr(names[0].size() - 4), ".tmp");
  DiscardPacketFile(packet);
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

// Two hosts sharing a packet directory must never take each other's live
// temporaries for their own.
TEST(PacketFile, HostNamesStayDistinctInTemporaryNames) {
  // The underscore is itself escaped, as 5F: otherwise "node-1" and "node_2D1" would both become
  // node_2D1. The hyphen is escaped because it separates the parts of a temporary name.
  const struct {
    const char* host;
    const char* encoded;
  } cases[] = {{"node.example", "node.example"}, {"node-1", "node_2D1"}, {"node_1", "node_5F1"},
               {"node_2D1", "node_5F2D1"},       {"a b/c", "a_20b_2Fc"}, {"\xc3\xa5", "_C3_A5"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(EncodeHostName(c.host).get(), c.encoded) << c.host;
  }
  unsigned long writer = 0;
  const HeapText name = BuildTemporaryName("", EncodeHostName("node-1").get(), 7, 0);
  EXPECT_TRUE(IsTemporaryNameOf(name.get(), EncodeHostName("node-1").get(), &writer));
  EXPECT_FALSE(IsTemporaryNameOf(name.get(), EncodeHostName("node_1").get(), &writer));
}

}  // namespace
