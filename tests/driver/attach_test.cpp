// --attach: a netmail that sends a file, the file copied where the tosser
// takes attached files from, before the packet, never over another; and
// every mistake stopping the post with nothing written.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string kBanner = "Skelda 0.2 (c) 2026 the Skelda developers\n";

std::vector<std::string> Attach(const std::string& file) {
  return {"-n", "2:250/1", "--attach", "Joe Sysop", "Uplink Sysop", file};
}

// Bytes of every value, a zero and a CR among them: copied, never read as text.
std::string FileBytes() {
  std::string bytes;
  for (int round = 0; round < 700; ++round) {
    for (int byte = 0; byte < 256; ++byte)
      bytes += static_cast<char>(byte);
  }
  return bytes;
}

TEST(Attach, ANetmailSendsTheFileItsSubjectNames) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("LogFile " + sandbox.Path("skelda.log") + "\n");
  WriteFile(sandbox.Path("report.zip"), FileBytes());
  const ToolResult result =
      sandbox.Post(Attach(sandbox.Path("report.zip")), "The weekly report.\n");
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> packets = sandbox.Packets();
  ASSERT_EQ(packets.size(), 1u);
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + packets[0]));
  // The file-attach bit (FTS-0001: 0x0010), and the file's own name.
  EXPECT_EQ(Word(packet.messageHeader, 10) & 0x0010u, 0x0010u);
  EXPECT_EQ(packet.subject, "report.zip");
  EXPECT_NE(packet.text.find("The weekly report.\r"), std::string::npos);
  EXPECT_EQ(ReadFile(sandbox.OutDir() + "/report.zip"), FileBytes());
  EXPECT_EQ(ReadFile(sandbox.Path("report.zip")), FileBytes()) << "the file itself stays";
  // The log holds the subject the packet holds, and the file's path.
  EXPECT_TRUE(MatchesShape(ReadFile(sandbox.Path("skelda.log")),
                           "* subject \"report.zip\" msgid ???????? attached \"" +
                               sandbox.Path("report.zip") + "\" copied to \"" + sandbox.OutDir() +
                               "/report.zip\" packet \"*"))
      << ReadFile(sandbox.Path("skelda.log"));
  // AttachDir: where the tosser looks, when that is not PKTdir.
  MakeDirectory(sandbox.Path("inbound"));
  sandbox.WriteStandardConfig("AttachDir " + sandbox.Path("inbound") + "\n");
  WriteFile(sandbox.Path("second.txt"), "second\n");
  ASSERT_EQ(sandbox.Post(Attach(sandbox.Path("second.txt")), "Another.\n").status, 0);
  EXPECT_EQ(ReadFile(sandbox.Path("inbound/second.txt")), "second\n");
  EXPECT_FALSE(FileExists(sandbox.OutDir() + "/second.txt"));
}

// Each mistake is said, and nothing is posted or copied.
TEST(Attach, AMistakeStopsThePostWithNothingWritten) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  WriteFile(sandbox.Path("ok.txt"), "ok\n");
  const std::string longName = std::string(68, 'n') + ".txt";
  WriteFile(sandbox.Path(longName), "long\n");
  WriteFile(sandbox.Path("two words.txt"), "two\n");
  ASSERT_EQ(mkfifo(sandbox.Path("waiting.txt").c_str(), 0600), 0);
  // A file of that name already waits to be sent: it is never replaced.
  WriteFile(sandbox.OutDir() + "/taken.txt", "the first one\n");
  WriteFile(sandbox.Path("taken.txt"), "the second one\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // after the banner
    std::string err;
  } const cases[] = {
      {{"--attach", "AREA", "Joe", "All", sandbox.Path("ok.txt")},
       1,
       " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename\n",
       "skelda: option '--attach' is for a netmail (-n ADDRESS) (skelda --help lists the "
       "options)\n"},
      {Attach(sandbox.Path("missing.txt")), 1,
       "Can not attach " + sandbox.Path("missing.txt") + "\n",
       sandbox.Path("missing.txt") + ": No such file or directory\n"},
      {Attach(sandbox.Path("")), 1, "Can not attach " + sandbox.Path("") + "\n",
       sandbox.Path("") + ": names no file\n"},
      {Attach(sandbox.Path("waiting.txt")), 1,
       "Can not attach " + sandbox.Path("waiting.txt") + "\n",
       sandbox.Path("waiting.txt") + ": not a regular file\n"},
      {Attach(sandbox.Path("two words.txt")), 1,
       "Can not attach " + sandbox.Path("two words.txt") + "\n",
       sandbox.Path("two words.txt") +
           ": its name holds a blank or a byte outside printable ASCII, which tossers and "
           "mailers cannot find it by\n"},
      {Attach(sandbox.Path(longName)), 1, "Can not attach " + sandbox.Path(longName) + "\n",
       sandbox.Path(longName) + ": its name is 72 bytes, more than the 71 a subject holds\n"},
      {Attach(sandbox.Path("taken.txt")), 3, "Error creating " + sandbox.OutDir() + "/taken.txt\n",
       sandbox.OutDir() +
           "/taken.txt: File exists: an earlier file of that name still waits there for the "
           "mailer to send it (post again once it is sent, or send this one under another "
           "name)\n"},
  };
  for (const Case& c : cases) {
    const ToolResult result = sandbox.Post(c.args, "body\n");
    EXPECT_EQ(result.status, c.status) << c.out;
    EXPECT_EQ(result.out, kBanner + c.out);
    if (c.status != 1 || c.err.rfind("skelda: ", 0) == 0) {
      EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.err, "skelda: " + c.out + "skelda: " + c.err);
    }
    EXPECT_TRUE(sandbox.Packets().empty()) << c.out;
    EXPECT_EQ(ListDirectory(sandbox.OutDir()), std::vector<std::string>{"taken.txt"}) << c.out;
  }
  EXPECT_EQ(ReadFile(sandbox.OutDir() + "/taken.txt"), "the first one\n");
}

// A file the posting user may not read: the reason says what fits, to make
// it readable by that user or a group of its, not to post as its owner.
TEST(Attach, AFileThePosterMayNotReadSaysHowToLetItRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to post as nobody a file of root's";
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  chmod(sandbox.Path("").c_str(), 0755);
  chmod(sandbox.Path("bin/skelda.CFG").c_str(), 0644);
  WriteFile(sandbox.Path("secret.txt"), "root's\n");
  chmod(sandbox.Path("secret.txt").c_str(), 0600);
  ToolRun run = sandbox.PostRun(Attach(sandbox.Path("secret.txt")));
  run.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  const ToolResult result = RunProgram(sandbox.Binary(), run);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBanner + "Can not attach " + sandbox.Path("secret.txt") + "\n");
  EXPECT_EQ(result.err, "skelda: Can not attach " + sandbox.Path("secret.txt") +
                            "\nskelda: " + sandbox.Path("secret.txt") +
                            ": Permission denied (owned by root; make " +
                            sandbox.Path("secret.txt") +
                            " readable by nobody, who posts, or by a group nobody is in)\n");
  EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty());
}

// A post that fails after the file was copied takes the copy back: no file
// waits in the inbound for a netmail that never came.
TEST(Attach, APostThatFailsLeavesNoCopy) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  WriteFile(sandbox.Path("ok.txt"), "ok\n");
  ToolRun run = sandbox.PostRun(Attach(sandbox.Path("ok.txt")));
  run.stdinPath = sandbox.Path("");  // a directory: reading the body fails
  const ToolResult result = RunProgram(sandbox.Binary(), run);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, kBanner + "Error reading standard input\n");
  EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty());
}

// -t judges the file as the post would, and copies nothing.
TEST(Attach, TestConfigJudgesTheFileAsAPostWould) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  WriteFile(sandbox.Path("ok.txt"), "ok\n");
  std::vector<std::string> args = Attach(sandbox.Path("ok.txt"));
  args.insert(args.begin(), "-t");
  ToolResult result = sandbox.Post(args);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Subject        \"ok.txt\", the file \"" + sandbox.Path("ok.txt") +
                            "\" copied into " + sandbox.OutDir() + "/\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Attributes     0x0010 (file attached)\n"), std::string::npos)
      << result.out;
  EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty());
  args.back() = sandbox.Path("missing.txt");
  result = sandbox.Post(args);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("Can not attach " + sandbox.Path("missing.txt") + "\n"),
            std::string::npos)
      << result.out;
}

}  // namespace
