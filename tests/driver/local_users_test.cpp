// What another local user can do to a post: replace its configuration, read
// the packet password in the packet directory, or plant a file name that the
// bash completion would run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::vector<std::string> kArgs = {"SKELDA.TEST", "Joe Sysop", "All", "Hello there"};

bool IsRoot() {
  return geteuid() == 0;
}

// Runs a shell command line; its exit status.
int Shell(const std::string& command) {
  return std::system(command.c_str());
}

// As sshd's StrictModes: the configuration and every directory above it
// belong to root or the poster, and no other user may write them (the
// group may); an ACL that lets another user write counts as writing.
TEST(LocalUsers, AConfigurationAnotherUserCouldReplaceIsRefused) {
  const bool acl = Shell("command -v setfacl >/dev/null") == 0;
  enum Who { Mine, Nobody };
  const struct {
    const char* what;
    mode_t directoryMode, fileMode;
    Who directoryOwner, fileOwner;
    const char* directoryAcl;  // setfacl -m on the directory; null: none
    const char* fileAcl;
    std::string reason;  // empty: the post goes on; "*" stands for the sandbox
  } cases[] = {
      {"a group-writable file", 0755, 0664, Mine, Mine, nullptr, nullptr, ""},
      {"a group-writable directory", 02775, 0640, Mine, Mine, nullptr, nullptr, ""},
      {"a file every user may write", 0755, 0666, Mine, Mine, nullptr, nullptr,
       "is writable by every user (chmod o-w */cfg/skelda.CFG)"},
      {"another user's file", 0755, 0644, Mine, Nobody, nullptr, nullptr,
       "is owned by nobody, who is neither root nor the posting user (chown * */cfg/skelda.CFG)"},
      {"another user's file in a sticky directory", 01777, 0644, Mine, Nobody, nullptr, nullptr,
       "is owned by nobody, who is neither root nor the posting user (chown * */cfg/skelda.CFG)"},
      {"the poster's file in a sticky directory", 01777, 0644, Mine, Mine, nullptr, nullptr, ""},
      {"a directory every user may write", 0777, 0644, Mine, Mine, nullptr, nullptr,
       "its directory */cfg is writable by every user, who could replace it (chmod o-w */cfg)"},
      {"another user's directory", 0755, 0644, Nobody, Mine, nullptr, nullptr,
       "its directory */cfg is owned by nobody, who is neither root nor the posting user, who "
       "could replace it"},
      {"an ACL letting another user write the file", 0755, 0640, Mine, Mine, nullptr, "u:nobody:rw",
       "is writable by user nobody through an ACL (setfacl -b */cfg/skelda.CFG)"},
      {"an ACL letting another group write the directory", 0755, 0640, Mine, Mine, "g:nogroup:rwx",
       nullptr,
       "its directory */cfg is writable by group nogroup through an ACL, who could "
       "replace it"},
      {"an ACL that only lets another user read", 0755, 0640, Mine, Mine, nullptr, "u:nobody:r",
       ""},
  };
  for (const auto& c : cases) {
    const bool needsRoot = c.directoryOwner == Nobody || c.fileOwner == Nobody;
    if ((needsRoot && !IsRoot()) || ((c.directoryAcl || c.fileAcl) && !acl)) continue;
    ToolSandbox sandbox;
    const std::string directory = sandbox.Path("cfg"), config = directory + "/skelda.CFG";
    MakeDirectory(directory);
    WriteFile(config, "Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " + sandbox.OutDir() +
                          "\nOrigin Station (2:250/100.7)\n");
    chmod(sandbox.Path("").c_str(), 0755);
    ASSERT_EQ(chmod(config.c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(directory.c_str(), c.directoryMode), 0);
    if (c.fileOwner == Nobody) {
      ASSERT_EQ(chown(config.c_str(), 65534, 65534), 0);
    }
    if (c.directoryOwner == Nobody) {
      ASSERT_EQ(chown(directory.c_str(), 65534, 65534), 0);
    }
    if (c.fileAcl) {
      ASSERT_EQ(Shell(std::string("setfacl -m ") + c.fileAcl + " " + config), 0);
    }
    if (c.directoryAcl) {
      ASSERT_EQ(Shell(std::string("setfacl -m ") + c.directoryAcl + " " + directory), 0);
    }
    // Named directly, through a link from a safe place, through a link to
    // its directory and through one to a directory above that: the check
    // is on where the file really is, and names the directories so.
    ASSERT_EQ(symlink(config.c_str(), sandbox.Path("link.CFG").c_str()), 0);
    ASSERT_EQ(symlink(directory.c_str(), sandbox.Path("linked").c_str()), 0);
    ASSERT_EQ(symlink(sandbox.Path("").c_str(), sandbox.Path("up").c_str()), 0);
    for (const std::string& named :
         {config, sandbox.Path("link.CFG"), sandbox.Path("linked/skelda.CFG"),
          sandbox.Path("up/cfg/skelda.CFG")}) {
      std::vector<std::string> args = {"-c", named};
      args.insert(args.end(), kArgs.begin(), kArgs.end());
      const ToolResult result = sandbox.Post(args, "x\n");
      if (c.reason.empty()) {
        EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
        continue;
      }
      EXPECT_EQ(result.status, 2) << c.what;
      for (const char* unresolved : {"/up/cfg ", "/up/cfg)"}) {
        EXPECT_EQ(result.err.find(unresolved), std::string::npos) << c.what << ": " << result.err;
      }
      EXPECT_TRUE(MatchesShape(result.out, "*\nCan not open " + named + "\n"))
          << c.what << ": " << result.out;
      EXPECT_TRUE(MatchesShape(result.err, "skelda: Can not open " + named + "\nskelda: " + named +
                                               ": " + c.reason + "\n"))
          << c.what << ": " << result.err;
    }
    EXPECT_EQ(sandbox.Packets().size(), c.reason.empty() ? 4u : 0u) << c.what;
  }
}

// A packet that holds the packet password is readable by the packet
// directory's owner and group only, whatever the umask; one without keeps
// the umask's mode. A root test post into the tosser's directory is the
// tosser's to take.
TEST(LocalUsers, APacketPasswordIsNeverReadableByEveryUser) {
  const struct {
    const char* umask;
    mode_t directoryMode;
    bool password;
    mode_t packetMode;
  } cases[] = {
      {"022", 0755, true, 0640},  {"002", 0755, true, 0640},  {"022", 02775, true, 0660},
      {"002", 02770, true, 0660}, {"022", 0755, false, 0644}, {"002", 0775, false, 0664},
  };
  for (const auto& c : cases) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig(c.password ? "Password SECRET\n" : "");
    chmod(sandbox.ConfigPath().c_str(), 0640);
    chmod(sandbox.Path("").c_str(), 0755);
    ASSERT_EQ(chmod(sandbox.OutDir().c_str(), c.directoryMode), 0);
    if (IsRoot()) {
      ASSERT_EQ(chown(sandbox.OutDir().c_str(), 65534, 65534), 0);
    }
    ToolRun run = sandbox.PostRun(kArgs, "x\n");
    run.wrapper = {"sh", "-c", std::string("umask ") + c.umask + "; exec \"$0\" \"$@\""};
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(sandbox.Packets().size(), 1u);
    const std::string packet = sandbox.OutDir() + "/" + sandbox.Packets()[0];
    struct stat info {};
    ASSERT_EQ(stat(packet.c_str(), &info), 0);
    const std::string what = std::string("umask ") + c.umask + ", directory " +
                             std::to_string(c.directoryMode) + (c.password ? ", password" : "");
    EXPECT_EQ(info.st_mode & 07777, c.packetMode) << what;
    if (!IsRoot() || !c.password) continue;
    // The directory's: its owner's and its group's.
    EXPECT_EQ(info.st_uid, 65534u) << what;
    EXPECT_EQ(info.st_gid, 65534u) << what;
    ToolRun reader = RunWithArgs({packet});
    reader.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    EXPECT_EQ(RunProgram("cat", reader).status, 0) << what << ": the tosser's user cannot read it";
  }
}

// A root test post makes the log; the cron user of the log directory's
// group still appends to it afterwards, whatever root's umask.
TEST(LocalUsers, ARootTestPostNeverShutsTheCronUserOutOfTheLog) {
  if (!IsRoot()) GTEST_SKIP() << "needs root, to post as root and then as nobody";
  for (const mode_t directoryMode : {02770, 0770}) {
    ToolSandbox sandbox;
    const std::string log = sandbox.Path("log/skelda.log");
    sandbox.WriteStandardConfig("LogFile " + log + "\n");
    chmod(sandbox.Path("").c_str(), 0755);
    chmod(sandbox.ConfigPath().c_str(), 0644);
    chmod(sandbox.OutDir().c_str(), 01777);
    MakeDirectory(sandbox.Path("log"));
    ASSERT_EQ(chown(sandbox.Path("log").c_str(), 0, 65534), 0);
    ASSERT_EQ(chmod(sandbox.Path("log").c_str(), directoryMode), 0);
    MakeDirectory(sandbox.Path("state"));
    ASSERT_EQ(chown(sandbox.Path("state").c_str(), 0, 65534), 0);
    ASSERT_EQ(chmod(sandbox.Path("state").c_str(), 02770), 0);
    // The root post begins the counter too, in the directory's group.
    ASSERT_EQ(unlink(sandbox.StatePath().c_str()), 0);
    ToolRun asRoot = sandbox.PostRun({"-q", "AREA", "F", "T", "S"}, "as root\n");
    asRoot.wrapper = {"sh", "-c", "umask 077; exec \"$0\" \"$@\""};
    ASSERT_EQ(RunProgram(sandbox.Binary(), asRoot).status, 0);
    struct stat info {};
    ASSERT_EQ(stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u) << directoryMode;
    EXPECT_EQ(info.st_gid, 65534u) << directoryMode;
    ToolRun asNobody = sandbox.PostRun({"-q", "AREA", "F", "T", "S"}, "as nobody\n");
    asNobody.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    const ToolResult result = RunProgram(sandbox.Binary(), asNobody);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "") << directoryMode;
    const std::string logged = ReadFile(log);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2) << logged;
  }
}

// File names planted in a directory being completed (an inbound, /tmp) are
// names, never code: Tab after a key that names a file, after -c and
// --config=, and in skelda-view runs nothing a name holds, and offers the
// names as they are.
TEST(LocalUsers, CompletingPlantedFileNamesRunsNothing) {
  if (Shell("command -v bash >/dev/null") != 0) GTEST_SKIP() << "no bash";
  ToolSandbox sandbox;
  MakeDirectory(sandbox.Path("in"));
  MakeDirectory(sandbox.Path("etc"));
  MakeDirectory(sandbox.Path("etc/skelda"));
  const char* planted[] = {"$(touch ran-dollar)", "`touch ran-backtick`", "a b;touch ran-semi",
                           "*"};
  for (const char* name : planted)
    WriteFile(sandbox.Path("in/") + name + ".pkt", "");
  std::string viewer = sandbox.Path("bin/skelda-view");
  WriteFile(viewer, ReadFile(kBuiltViewer));
  chmod(viewer.c_str(), 0755);
  Terminal bash(sandbox.Path(""), {"bash", "--norc", "--noprofile", "-i"});
  ASSERT_TRUE(bash.started());
  const std::string source = std::string(SKELDA_SOURCE_DIR) + "/completion/";
  bash.Type("PATH=" + sandbox.Path("bin") + ":$PATH; source '" + source + "skelda'; source '" +
                source + "skelda-view'; echo READY\n",
            "READY\r\n");
  struct Line {
    std::string typed;
    std::string offered;  // a piece of what the terminal shows after Tab Tab
  } const lines[] = {
      {"skelda -o PKTdir=in/", "$(touch ran-dollar).pkt"},
      {"skelda -o SerialFile=in/", "`touch ran-backtick`.pkt"},
      {"skelda --option=LogFile=in/", "a b;touch ran-semi.pkt"},
      {"skelda -c in/", "$(touch ran-dollar).pkt"},
      {"skelda --config=in/", "`touch ran-backtick`.pkt"},
      {"skelda-view in/", "a b;touch ran-semi.pkt"},
  };
  for (const Line& line : lines) {
    // Tab twice lists the candidates; Ctrl-U drops the line again.
    const std::string shown = bash.Type(line.typed +
                                            "\t\t\x15"
                                            "echo DONE\n",
                                        "DONE\r\n");
    EXPECT_NE(shown.find(line.offered), std::string::npos) << line.typed << ":\n" << shown;
  }
  for (const char* ran : {"ran-dollar", "ran-backtick", "ran-semi"}) {
    EXPECT_FALSE(FileExists(sandbox.Path(ran))) << ran;
    EXPECT_FALSE(FileExists(sandbox.Path("in/") + ran)) << ran;
  }

  // A directory is completed with its "/" and nothing after it, ready for
  // the name of the file in it.
  const std::string shown = bash.Type(
      "skelda -c et\t\x15"
      "echo DONE\n",
      "DONE\r\n");
  EXPECT_NE(shown.find("skelda -c etc/"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("skelda -c etc/ "), std::string::npos) << shown;
}

}  // namespace
