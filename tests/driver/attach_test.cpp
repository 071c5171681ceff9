// --attach: a netmail that sends a file, the file copied where the tosser
// takes attached files from, before the packet, never over another; and
// every mistake stopping the post with nothing written.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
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
           "/taken.txt: File exists: another file of that name (a linked node's, or an earlier "
           "post's not yet sent), which the tosser would send for this one: rename yours, or post "
           "once that file is gone\n"},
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

// A name a tosser or mailer acts on where the copy goes, or one it would
// split into the names of other files, is refused before anything is
// copied: the copy would be tossed as mail, taken for a flow or control
// file, or another file of the inbound sent in its place.
TEST(Attach, ANameATosserWouldActOnIsRefused) {
  const std::string actedOn =
      ": its name is one a tosser or mailer acts on where the copy goes (a packet, a bundle, a "
      "flow or control file, or skelda's own): it would be tossed or taken, not sent\n";
  const std::string split =
      ": its name holds a comma or a backslash, where tossers split a subject into the names of "
      "other files, and send those\n";
  const struct {
    const char* name;
    const std::string& reason;
  } cases[] = {
      {"weekly.pkt", actedOn},   {"WEEKLY.PKT", actedOn},    {"0000abcd.mo0", actedOn},
      {"report.SU9", actedOn},   {"report.thz", actedOn},    {"00fa0001.flo", actedOn},
      {"00fa0001.dlo", actedOn}, {"00fa0001.out", actedOn},  {"00fa0001.hut", actedOn},
      {"00fa0001.req", actedOn}, {"00fa0001.bsy", actedOn},  {"00fa0001.csy", actedOn},
      {"00fa0001.hld", actedOn}, {"00fa0001.try", actedOn},  {"6B3AE603.bad", actedOn},
      {"6B3AE603.sec", actedOn}, {".skelda-msgid", actedOn}, {".SKELDA-host-1-0.tmp", actedOn},
      {"a,b.zip", split},        {"a\\b.zip", split},
  };
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  for (const auto& c : cases) {
    const std::string path = sandbox.Path(c.name);
    WriteFile(path, "the file\n");
    const ToolResult result = sandbox.Post(Attach(path), "body\n");
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.out, kBanner + "Can not attach " + path + "\n") << c.name;
    EXPECT_EQ(result.err, "skelda: Can not attach " + path + "\nskelda: " + path + c.reason)
        << c.name;
    EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty()) << c.name;
  }
  // Names that only come near them are sent.
  for (const char* name : {"weekly.pkt.zip", "pkt", "report.mond", "report.m0", "notes.lo"}) {
    WriteFile(sandbox.Path(name), "near\n");
    EXPECT_EQ(sandbox.Post(Attach(sandbox.Path(name)), "body\n").status, 0) << name;
    EXPECT_TRUE(FileExists(sandbox.OutDir() + "/" + name)) << name;
  }
}

// The copy is the inbound's owner's and group's to read, whatever the
// file's own mode and the umask: a file its owner kept to himself does not
// become readable by every user. As root, the copy is the directory's
// owner's, for the tosser and the mailer to move and send.
TEST(Attach, TheCopyIsKeptFromOtherUsers) {
  const struct {
    const char* umask;
    mode_t directoryMode;
    mode_t copyMode;
  } cases[] = {
      {"022", 0755, 0640}, {"000", 0755, 0640}, {"022", 02775, 0660}, {"002", 02770, 0660}};
  for (const auto& c : cases) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig();
    chmod(sandbox.ConfigPath().c_str(), 0640);
    ASSERT_EQ(chmod(sandbox.OutDir().c_str(), c.directoryMode), 0);
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(sandbox.OutDir().c_str(), 65534, 65534), 0);
    }
    WriteFile(sandbox.Path("report.txt"), "for the uplink only\n");
    ASSERT_EQ(chmod(sandbox.Path("report.txt").c_str(), 0600), 0);
    ToolRun run = sandbox.PostRun(Attach(sandbox.Path("report.txt")), "body\n");
    run.wrapper = {"sh", "-c", std::string("umask ") + c.umask + "; exec \"$0\" \"$@\""};
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    ASSERT_EQ(result.status, 0) << result.err;
    struct stat info {};
    ASSERT_EQ(stat((sandbox.OutDir() + "/report.txt").c_str(), &info), 0);
    const std::string what =
        std::string("umask ") + c.umask + ", directory " + std::to_string(c.directoryMode);
    EXPECT_EQ(info.st_mode & 07777, c.copyMode) << what;
    if (!root) continue;
    EXPECT_EQ(info.st_uid, 65534u) << what;
    EXPECT_EQ(info.st_gid, 65534u) << what;
  }
}

// A name taken by an earlier copy of the same file, still waiting to be
// sent, is said as such; another file of the name (a linked node's) is
// said to be another file, which the tosser would send for this one.
TEST(Attach, ANameTakenSaysWhoseFileWaits) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  WriteFile(sandbox.Path("weekly.zip"), FileBytes());
  ASSERT_EQ(sandbox.Post(Attach(sandbox.Path("weekly.zip")), "first\n").status, 0);
  ToolResult again = sandbox.Post(Attach(sandbox.Path("weekly.zip")), "second\n");
  EXPECT_EQ(again.status, 3);
  const std::string copy = sandbox.OutDir() + "/weekly.zip";
  EXPECT_NE(
      again.err.find(copy + ": File exists: an earlier copy of this file, not yet sent (post again "
                            "once the mailer has sent it)\n"),
      std::string::npos)
      << again.err;
  WriteFile(copy, FileBytes().substr(1));  // a linked node's file of that name
  again = sandbox.Post(Attach(sandbox.Path("weekly.zip")), "third\n");
  EXPECT_EQ(again.status, 3);
  EXPECT_NE(again.err.find(copy + ": File exists: another file of that name"), std::string::npos)
      << again.err;
  EXPECT_EQ(sandbox.Packets().size(), 1u);
}

// A directory every user may write lets any of them replace the copy
// before the mailer sends it: refused, by the post and by -t, as the
// configuration's own places are; its sticky bit keeps others' hands off
// the copy, and a directory of the tosser's group is the usual set-up.
TEST(Attach, AnAttachDirEveryUserMayReplaceIsRefused) {
  const bool acl = system("command -v setfacl >/dev/null") == 0;
  const struct {
    const char* what;
    mode_t directoryMode, parentMode;
    const char* acl;  // setfacl -m on the directory; null: none
    bool refused;
    bool inParent;  // the fault is the directory above it
    const char* who;
  } cases[] = {
      {"writable by every user", 0777, 0755, nullptr, true, false, "every user"},
      {"in a directory writable by every user", 0755, 0777, nullptr, true, true, "every user"},
      {"writable by another user through an ACL", 0755, 0755, "u:nobody:rwx", true, false,
       "user nobody through an ACL"},
      {"sticky, as /tmp", 01777, 0755, nullptr, false, false, ""},
      {"the tosser's group's", 02770, 0755, nullptr, false, false, ""},
      {"readable by another user through an ACL", 0755, 0755, "u:nobody:rx", false, false, ""},
  };
  for (const auto& c : cases) {
    if (c.acl != nullptr && !acl) continue;
    ToolSandbox sandbox;
    const std::string parent = sandbox.Path("spool"), inbound = parent + "/inbound";
    MakeDirectory(parent);
    MakeDirectory(inbound);
    sandbox.WriteStandardConfig("AttachDir " + inbound + "\n");
    ASSERT_EQ(chmod(inbound.c_str(), c.directoryMode), 0);
    ASSERT_EQ(chmod(parent.c_str(), c.parentMode), 0);
    if (c.acl != nullptr) {
      ASSERT_EQ(system(("setfacl -m " + std::string(c.acl) + " " + inbound).c_str()), 0);
    }
    WriteFile(sandbox.Path("ok.txt"), "ok\n");
    const std::string at = c.inParent ? parent : inbound;
    const std::string advice = c.acl != nullptr ? "setfacl -b " + at : "chmod o-w " + at;
    const std::string reason =
        inbound + "/: " + (c.inParent ? "lies in " + parent + ", which is" : std::string("is")) +
        " writable by " + c.who + ", who could replace the copy before the mailer sends it (" +
        advice + ")\n";
    const ToolResult posted = sandbox.Post(Attach(sandbox.Path("ok.txt")), "body\n");
    std::vector<std::string> tested = Attach(sandbox.Path("ok.txt"));
    tested.insert(tested.begin(), "-t");
    const ToolResult test = sandbox.Post(tested);
    const ToolResult plainTest = sandbox.Post({"-t"});
    chmod(parent.c_str(), 0755);
    if (!c.refused) {
      EXPECT_EQ(posted.status, 0) << c.what << posted.err;
      EXPECT_EQ(test.status, 0) << c.what << test.err;
      EXPECT_EQ(plainTest.err, "") << c.what;
      continue;
    }
    EXPECT_EQ(posted.status, 3) << c.what;
    EXPECT_EQ(posted.out, kBanner + "Error creating " + inbound + "/ok.txt\n") << c.what;
    EXPECT_NE(posted.err.find(reason), std::string::npos) << c.what << posted.err;
    EXPECT_TRUE(sandbox.Packets().empty()) << c.what;
    EXPECT_TRUE(ListDirectory(inbound).empty()) << c.what;
    EXPECT_EQ(test.status, 3) << c.what << test.out;
    EXPECT_NE(test.err.find(reason), std::string::npos) << c.what << test.err;
    // Without --attach the configuration serves plain posts, and -t says
    // what --attach would meet.
    EXPECT_EQ(plainTest.status, 0) << c.what;
    EXPECT_NE(plainTest.out.find("AttachDir      " + inbound + "/ (refused for --attach: "),
              std::string::npos)
        << c.what << plainTest.out;
    EXPECT_NE(plainTest.out.find(", but --attach refused: " + inbound + "/ "), std::string::npos)
        << c.what << plainTest.out;
  }
}

}  // namespace
