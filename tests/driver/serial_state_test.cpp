// The MSGID serial state through the real binary: one counter per address
// whoever posts and whatever the set-up, old states taken over only when
// sound, planted links and files never written, a queue of posts on a slow
// disk, and -t saying what the post does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::vector<std::string> kArgs = {"SKELDA.TEST", "Joe Sysop", "All", "Hello there"};

// A post run as another user: nobody, in the group given.
void AsNobody(ToolRun& run, const std::string& group) {
  run.wrapper = {"setpriv", "--reuid=65534", "--regid=" + group, "--clear-groups", "--"};
}

// The calendar time stands still for the run, as for posts in one second.
void Frozen(ToolRun& run, std::uint32_t frozen, const std::string& states = "") {
  run.fault = "frozen-clock";
  run.environment.push_back("SKELDA_TEST_FROZEN_TIME=" + std::to_string(frozen));
  if (!states.empty()) run.environment.push_back("SKELDA_STATE_DIR=" + states);
}

// The MSGID serials of every packet in the sandbox's packet directory.
std::multiset<std::uint32_t> Serials(const ToolSandbox& sandbox) {
  std::multiset<std::uint32_t> serials;
  for (const std::string& name : sandbox.Packets())
    serials.insert(MsgidSerial(ParsePacket(ReadFile(sandbox.OutDir() + "/" + name)).text));
  return serials;
}

// Lets every user reach the sandbox's configuration and packet directory.
void OpenToEveryUser(const ToolSandbox& sandbox) {
  chmod(sandbox.Path("").c_str(), 0755);
  chmod(sandbox.Path("bin").c_str(), 0755);
  chmod(sandbox.ConfigPath().c_str(), 0644);
  chmod(sandbox.OutDir().c_str(), 01777);
}

// Two set-ups with one AddressFrom, one straight into the boss's inbound and
// one for the local tosser, posting in the same second: without a SerialFile
// they share the address's serial state, and so never one MSGID.
TEST(SerialState, PostsFromOneAddressShareTheirSerialsWhateverTheDirectory) {
  ToolSandbox local, boss;
  local.WriteStandardConfig();
  boss.WriteStandardConfig();
  const std::string states = local.Path("shared-state");
  const std::uint32_t frozen = Now();
  std::set<std::uint32_t> serials;
  for (ToolSandbox* sandbox : {&local, &boss, &local}) {
    ToolRun run = sandbox->PostRun(kArgs, "x\n");
    Frozen(run, frozen, states);
    const ToolResult result = RunProgram(sandbox->Binary(), run);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    const std::string packet = sandbox->OutDir() + "/" + sandbox->Packets().back();
    serials.insert(MsgidSerial(ParsePacket(ReadFile(packet)).text));
  }
  EXPECT_EQ(serials, (std::set<std::uint32_t>{frozen, frozen + 1, frozen + 2}));
  EXPECT_EQ(ListDirectory(states), std::vector<std::string>{"2_250_100_7.msgid"});
  EXPECT_EQ(ReadFile(states + "/2_250_100_7.msgid"), SerialStateText(frozen + 2));
  EXPECT_FALSE(FileExists(local.OutDir() + "/.skelda-msgid"));
}

// A configuration with SerialFile and one without, for one AddressFrom, in
// one second: the SerialFile post keeps the shared state in step, so the
// two never issue one serial.
TEST(SerialState, ASerialFileNeverCountsApartFromTheSharedState) {
  ToolSandbox plain, withFile;
  plain.WriteStandardConfig();
  withFile.WriteStandardConfig("SerialFile " + withFile.Path("serial") + "\n");
  const std::string states = plain.Path("shared-state");
  const std::uint32_t frozen = Now();
  for (int i = 0; i < 3; ++i) {
    for (ToolSandbox* sandbox : {&withFile, &plain}) {
      ToolRun run = sandbox->PostRun(kArgs, "x\n");
      Frozen(run, frozen, states);
      const ToolResult result = RunProgram(sandbox->Binary(), run);
      ASSERT_EQ(result.status, 0) << result.out << result.err;
      EXPECT_EQ(result.err, "");
    }
  }
  std::multiset<std::uint32_t> serials = Serials(plain);
  for (std::uint32_t serial : Serials(withFile))
    serials.insert(serial);
  EXPECT_EQ(serials, (std::multiset<std::uint32_t>{frozen, frozen + 1, frozen + 2, frozen + 3,
                                                   frozen + 4, frozen + 5}));
  EXPECT_EQ(ReadFile(states + "/2_250_100_7.msgid"), SerialStateText(frozen + 5));
  EXPECT_EQ(ReadFile(withFile.Path("serial")), SerialStateText(frozen + 4));
}

// A post that cannot use its address's state does not post, and says what
// to do; there is no second counter to fall back to.
TEST(SerialState, APostThatCannotUseItsAddressStateDoesNotPost) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ToolRun run = sandbox.PostRun(kArgs, "x\n");
  const std::string missing = sandbox.Path("no/such/state");
  run.environment = {"SKELDA_STATE_DIR=" + missing};
  const ToolResult result = RunProgram(sandbox.Binary(), run);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(
      result.err,
      FailureErr(result, "skelda: " + missing +
                             "/2_250_100_7.msgid: No such file or directory (make " + missing +
                             " (mode 2770, in the posting users' group), or name another "
                             "state directory with SKELDA_STATE_DIR)\n"));
  EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty());
}

// A test post as root, then the cron post as the tosser's user in the same
// second. In the state directory's group the second post shares the serial;
// outside it, it fails and names the group to join, and never takes the
// first post's serial.
TEST(SerialState, AUserOutsideTheStateGroupIsToldToJoinIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to post as root and then as nobody";
  const struct {
    const char* what;
    gid_t group;         // of the state directory; -1: made by the root post
    std::string advice;  // empty: the second post posts
  } cases[] = {
      {"the posters' group", 65534, ""},
      {"another group", 8,
       "Permission denied (add nobody to the group mail: adduser nobody mail, then log in again; "
       "or name another state directory with SKELDA_STATE_DIR)"},
      {"made by root", static_cast<gid_t>(-1),
       "Permission denied (the state directory */state is the group root's: give it the posting "
       "users' group (chgrp GROUP */state) and add nobody to that group; or name another state "
       "directory with SKELDA_STATE_DIR)"},
  };
  for (const auto& c : cases) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig();
    OpenToEveryUser(sandbox);
    if (c.group != static_cast<gid_t>(-1)) {
      // As the package sets it up: the directory's group is the posters'.
      MakeDirectory(sandbox.Path("state"));
      ASSERT_EQ(chown(sandbox.Path("state").c_str(), 0, c.group), 0);
      ASSERT_EQ(chmod(sandbox.Path("state").c_str(), 02770), 0);
    }
    const std::uint32_t frozen = Now();
    ToolRun first = sandbox.PostRun({"-q", "AREA", "F", "T", "S"}, "as root\n");
    Frozen(first, frozen);
    ASSERT_EQ(RunProgram(sandbox.Binary(), first).status, 0) << c.what;
    ToolRun second = sandbox.PostRun({"-q", "AREA", "F", "T", "S"}, "as nobody\n");
    Frozen(second, frozen);
    AsNobody(second, "65534");
    const ToolResult result = RunProgram(sandbox.Binary(), second);
    if (c.advice.empty()) {
      EXPECT_EQ(result.status, 0) << c.what << result.out << result.err;
      EXPECT_EQ(result.err, "") << c.what;
      EXPECT_EQ(Serials(sandbox), (std::multiset<std::uint32_t>{frozen, frozen + 1})) << c.what;
    } else {
      EXPECT_EQ(result.status, 3) << c.what;
      EXPECT_TRUE(MatchesShape(
          result.err, FailureErr(result, "skelda: */state/2_250_100_7.msgid: " + c.advice + "\n")))
          << c.what << ": " << result.err;
      EXPECT_EQ(Serials(sandbox), (std::multiset<std::uint32_t>{frozen})) << c.what;
      EXPECT_EQ(ListDirectory(sandbox.OutDir()).size(), 1u) << c.what;
    }
  }
}

// A file of the old state's name can come from anywhere: a linked node
// sends one through binkd, a user plants one. It counts once when sound
// (then it is renamed aside), and otherwise never fails a post, lowers its
// serial or repeats one.
TEST(SerialState, AnOldStateIsTakenOverOnceAndOnlyWhenSound) {
  const std::uint32_t frozen = Now();
  enum Kind { Text, Symlink, HardLink };
  const struct {
    const char* what;
    Kind kind;
    std::string text;
    std::uint32_t shared;  // the shared state before; 0: none
    std::uint32_t serial;  // the post's
    std::string warning;   // after "skelda: <old state>: "; empty: none
  } cases[] = {
      {"a serial ahead", Text, SerialStateText(frozen + 500), 0, frozen + 501, ""},
      {"behind the shared state", Text, SerialStateText(frozen + 500), frozen + 900, frozen + 901,
       ""},
      {"the last serial there is", Text, "ffffffff\n", 0, frozen,
       "passed over as an earlier version's MSGID state: holds ffffffff, more than three years "
       "ahead of the clock (remove it)"},
      {"years ahead", Text, SerialStateText(frozen + 100000000), 0, frozen,
       "passed over as an earlier version's MSGID state: holds " +
           SerialStateText(frozen + 100000000).substr(0, 8) +
           ", more than three years ahead of the clock (remove it)"},
      {"text", Text, "garbage\n", 0, frozen,
       "passed over as an earlier version's MSGID state: holds no MSGID serial (remove it)"},
      {"a symbolic link", Symlink, SerialStateText(frozen + 500), 0, frozen,
       "passed over as an earlier version's MSGID state: is a symbolic link (remove it)"},
      {"a hard link", HardLink, SerialStateText(frozen + 500), 0, frozen,
       "passed over as an earlier version's MSGID state: has another link (a hard link names it "
       "elsewhere too) (remove it)"},
  };
  for (const auto& c : cases) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig();
    const std::string old = sandbox.OutDir() + "/.skelda-msgid";
    const std::string mine = sandbox.Path("mine");
    if (c.kind == Text) {
      WriteFile(old, c.text);
    } else {
      WriteFile(mine, c.text);
      ASSERT_EQ((c.kind == Symlink ? symlink : link)(mine.c_str(), old.c_str()), 0) << c.what;
    }
    if (c.shared != 0) {
      MakeDirectory(sandbox.Path("state"));
      WriteFile(sandbox.StatePath(), SerialStateText(c.shared));
    }
    for (int post = 0; post < 2; ++post) {
      ToolRun run = sandbox.PostRun(kArgs, "x\n");
      Frozen(run, frozen);
      const ToolResult result = RunProgram(sandbox.Binary(), run);
      ASSERT_EQ(result.status, 0) << c.what << result.out << result.err;
      EXPECT_EQ(result.err, c.warning.empty() ? "" : "skelda: " + old + ": " + c.warning + "\n")
          << c.what;
    }
    // Taken once: the second post follows the shared state alone.
    EXPECT_EQ(Serials(sandbox), (std::multiset<std::uint32_t>{c.serial, c.serial + 1})) << c.what;
    const bool taken = c.warning.empty();
    EXPECT_EQ(FileExists(old), !taken) << c.what;
    EXPECT_EQ(FileExists(old + ".taken"), taken) << c.what;
    if (c.kind != Text) {
      EXPECT_EQ(ReadFile(mine), c.text) << c.what;
    } else if (!taken) {
      EXPECT_EQ(ReadFile(old), c.text) << c.what;
    }
  }
}

TEST(SerialState, TheCounterStopsAtItsLastSerial) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  MakeDirectory(sandbox.Path("state"));
  WriteFile(sandbox.StatePath(), "ffffffff\n");
  const ToolResult result = sandbox.Post(kArgs, "x\n");
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err,
            FailureErr(result, "skelda: " + sandbox.StatePath() +
                                   ": holds ffffffff: the MSGID serials of 2:250/100.7 are used "
                                   "up\n"));
  EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty());
  EXPECT_EQ(ReadFile(sandbox.StatePath()), "ffffffff\n");
}

// An old state linked to the shared one: opening and closing it never drops
// the lock of the post that holds the shared state, so a hundred posts in
// one second get a hundred serials. A hard link makes the shared state one
// no post may write.
TEST(SerialState, ALinkedOldStateNeverDropsTheLock) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  MakeDirectory(sandbox.Path("state"));
  const std::uint32_t frozen = Now();
  WriteFile(sandbox.StatePath(), SerialStateText(frozen));
  const std::string old = sandbox.OutDir() + "/.skelda-msgid";
  ASSERT_EQ(symlink(sandbox.StatePath().c_str(), old.c_str()), 0);
  std::vector<ToolRun> runs;
  for (int i = 0; i < 100; ++i) {
    runs.push_back(sandbox.PostRun({"-q", "AREA", "F", "T", std::to_string(i)}, "x\n"));
    Frozen(runs.back(), frozen);
  }
  int failed = 0;
  for (const ToolResult& result : RunPrograms(sandbox.Binary(), runs))
    failed += result.status != 0;
  EXPECT_EQ(failed, 0);
  const std::multiset<std::uint32_t> serials = Serials(sandbox);
  EXPECT_EQ(serials.size(), 100u);
  EXPECT_EQ(std::set<std::uint32_t>(serials.begin(), serials.end()).size(), 100u);

  unlink(old.c_str());
  ASSERT_EQ(link(sandbox.StatePath().c_str(), old.c_str()), 0);
  const ToolResult result = sandbox.Post(kArgs, "x\n");
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err,
            FailureErr(result, "skelda: " + sandbox.StatePath() +
                                   ": has another link (a hard link names it elsewhere too)\n"));
}

// A group member plants, in the state directory, a hard link to a file of
// someone else's: no post changes its mode or writes into it.
TEST(SerialState, AHardLinkPlantedInTheStateDirectoryIsNeverWritten) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  MakeDirectory(sandbox.Path("state"));
  const std::string victim = sandbox.Path("victim");
  WriteFile(victim, "precious");
  chmod(victim.c_str(), 0644);
  ASSERT_EQ(link(victim.c_str(), sandbox.StatePath().c_str()), 0);
  const ToolResult result = sandbox.Post(kArgs, "x\n");
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty());
  EXPECT_EQ(ReadFile(victim), "precious");
  struct stat info {};
  ASSERT_EQ(stat(victim.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// 400 posts started together on a disk whose every sync takes 20 ms: the
// state keeps moving while they queue, so none gives up.
TEST(SerialState, AQueueOfPostsOnASlowDiskAllPublish) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  std::vector<ToolRun> runs;
  for (int i = 0; i < 400; ++i) {
    runs.push_back(sandbox.PostRun({"-q", "AREA", "F", "T", std::to_string(i)}, "x\n"));
    runs.back().fault = "slow-fsync";
    runs.back().environment = {"SKELDA_TEST_FSYNC_MS=20"};
  }
  int failed = 0;
  std::string firstFailure;
  for (const ToolResult& result : RunPrograms(sandbox.Binary(), runs)) {
    if (result.status == 0) continue;
    if (failed++ == 0) firstFailure = result.err;
  }
  EXPECT_EQ(failed, 0) << firstFailure;
  const std::multiset<std::uint32_t> serials = Serials(sandbox);
  EXPECT_EQ(std::set<std::uint32_t>(serials.begin(), serials.end()).size(), 400u);
}

// -t asks the post's own choice: for every kind of state and log it ends
// with the status the post ends with, and says why.
TEST(SerialState, TestConfigEndsAsThePostEnds) {
  enum Planted { Nothing, Symlink, Fifo, Directory, Damaged, UsedUp, HardLink };
  const struct {
    const char* what;
    Planted state, log;
    int status;
    std::string said;  // in -t's output and on the post's standard error
  } cases[] = {
      {"a fresh set-up", Nothing, Nothing, 0, ""},
      {"a state that is a symbolic link", Symlink, Nothing, 3, "Too many levels of symbolic links"},
      {"a state that is a FIFO", Fifo, Nothing, 3, "not a regular file"},
      {"a state that is a directory", Directory, Nothing, 3, "Is a directory"},
      {"a damaged state", Damaged, Nothing, 3, "holds no MSGID serial"},
      {"a used-up state", UsedUp, Nothing, 3, "are used up"},
      {"a state with another link", HardLink, Nothing, 3, "has another link"},
      {"a log that is a symbolic link", Nothing, Symlink, 0, "Too many levels of symbolic links"},
      {"a log that is a FIFO", Nothing, Fifo, 0, "not a regular file"},
  };
  for (const auto& c : cases) {
    ToolSandbox sandbox;
    const std::string log = sandbox.Path("skelda.log");
    sandbox.WriteStandardConfig("LogFile " + log + "\n");
    MakeDirectory(sandbox.Path("state"));
    WriteFile(sandbox.Path("elsewhere"), SerialStateText(Now()));
    const auto plant = [&](Planted kind, const std::string& path) {
      switch (kind) {
        case Nothing:
          break;
        case Symlink:
          ASSERT_EQ(symlink(sandbox.Path("elsewhere").c_str(), path.c_str()), 0);
          break;
        case Fifo:
          ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
          break;
        case Directory:
          MakeDirectory(path);
          break;
        case Damaged:
          WriteFile(path, "garbage\n");
          break;
        case UsedUp:
          WriteFile(path, "ffffffff\n");
          break;
        case HardLink:
          ASSERT_EQ(link(sandbox.Path("elsewhere").c_str(), path.c_str()), 0);
          break;
      }
    };
    plant(c.state, sandbox.StatePath());
    plant(c.log, log);
    const ToolResult tested = sandbox.Post({"-t"});
    const ToolResult posted = sandbox.Post(kArgs, "x\n");
    EXPECT_EQ(tested.status, c.status) << c.what << ": " << tested.out << tested.err;
    EXPECT_EQ(posted.status, c.status) << c.what << ": " << posted.out << posted.err;
    if (c.said.empty()) {
      EXPECT_EQ(tested.err, "") << c.what;
      EXPECT_EQ(posted.err, "") << c.what;
      continue;
    }
    EXPECT_NE(tested.out.find(c.said), std::string::npos) << c.what << ": " << tested.out;
    EXPECT_NE(posted.err.find(c.said), std::string::npos) << c.what << ": " << posted.err;
    if (c.log != Nothing) {
      EXPECT_NE(tested.out.find("(passed over by a post: " + c.said), std::string::npos)
          << c.what << ": " << tested.out;
    } else {
      // The same reason line as the post's.
      const std::string reason = posted.err.substr(posted.err.rfind("skelda: "));
      EXPECT_NE(tested.err.find(reason), std::string::npos) << c.what << ": " << tested.err;
    }
  }
}

}  // namespace
