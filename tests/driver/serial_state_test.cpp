// The MSGID serial state through the real binary: one counter per address
// whoever posts and whatever the set-up, a new counter said, no state
// directory made by a post, old states taken over only when sound, planted
// links and files never written, a queue of posts on a slow disk, and -t
// saying what the post does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/build_info.h"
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

// What a post says when it begins the counter of the standard address in
// the state directory states.
std::string NewCounterLine(const std::string& states) {
  return "skelda: a new MSGID counter for 2:250/100.7 begins in " + states + "/2_250_100_7.msgid\n";
}

// Two set-ups with one AddressFrom, one straight into the boss's inbound and
// one for the local tosser, posting in the same second: without a SerialFile
// they share the address's serial state, and so never one MSGID. The first
// post begins the counter, and says so; the others say nothing.
TEST(SerialState, PostsFromOneAddressShareTheirSerialsWhateverTheDirectory) {
  ToolSandbox local, boss;
  local.WriteStandardConfig();
  boss.WriteStandardConfig();
  const std::string states = local.Path("shared-state");
  MakeDirectory(states);
  const std::uint32_t frozen = Now();
  std::set<std::uint32_t> serials;
  std::string said;
  for (ToolSandbox* sandbox : {&local, &boss, &local}) {
    ToolRun run = sandbox->PostRun(kArgs, "x\n");
    Frozen(run, frozen, states);
    const ToolResult result = RunProgram(sandbox->Binary(), run);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    said += result.err;
    const std::string packet = sandbox->OutDir() + "/" + sandbox->Packets().back();
    serials.insert(MsgidSerial(ParsePacket(ReadFile(packet)).text));
  }
  EXPECT_EQ(said, NewCounterLine(states));
  EXPECT_EQ(serials, (std::set<std::uint32_t>{frozen, frozen + 1, frozen + 2}));
  EXPECT_EQ(ListDirectory(states), std::vector<std::string>{"2_250_100_7.msgid"});
  EXPECT_EQ(ReadFile(states + "/2_250_100_7.msgid"), SerialStateText(frozen + 2));
  EXPECT_FALSE(FileExists(local.OutDir() + "/.skelda-msgid"));
}

// A slip (SKELDA_STATE_DIR set in one environment and not in another, or
// mistyped) makes a second counter only where a directory is there for it,
// and then its first post says so on standard error and in the log, where
// cron mails and the sysop reads it; later posts say nothing.
TEST(SerialState, ANewCounterIsSaidOnceOnStandardErrorAndInTheLog) {
  ToolSandbox sandbox;
  const std::string log = sandbox.Path("skelda.log");
  sandbox.WriteStandardConfig("LogFile " + log + "\n");
  const std::string other = sandbox.Path("other-state");
  MakeDirectory(other);
  std::vector<std::string> said;
  for (int post = 0; post < 2; ++post) {
    ToolRun run = sandbox.PostRun({"-q", "AREA", "F", "T", "S"}, "x\n");
    run.environment = {"SKELDA_STATE_DIR=" + other};
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    ASSERT_EQ(result.status, 0) << result.err;
    said.push_back(result.err);
  }
  EXPECT_EQ(said, (std::vector<std::string>{NewCounterLine(other), ""}));
  const std::string logged = ReadFile(log);
  const std::size_t firstEnd = logged.find('\n');
  ASSERT_NE(firstEnd, std::string::npos) << logged;
  EXPECT_TRUE(MatchesShape(logged.substr(0, firstEnd + 1),
                           "= * echomail in AREA from \"F\" to \"T\" subject \"S\" msgid "
                           "???????? (a new counter) packet \"*\" (* bytes)\n"))
      << logged;
  EXPECT_EQ(logged.find("(a new counter)", firstEnd), std::string::npos) << logged;
  // The sandbox's own state, begun beforehand, begins nothing.
  const ToolResult usual = sandbox.Post({"-q", "AREA", "F", "T", "S"}, "x\n");
  EXPECT_EQ(usual.err, "");
}

// A configuration with SerialFile and one without, for one AddressFrom, in
// one second: the SerialFile post keeps the shared state in step, so the
// two never issue one serial.
TEST(SerialState, ASerialFileNeverCountsApartFromTheSharedState) {
  ToolSandbox plain, withFile;
  plain.WriteStandardConfig();
  withFile.WriteStandardConfig("SerialFile " + withFile.Path("serial") + "\n");
  const std::string states = plain.Path("shared-state");
  MakeDirectory(states);
  const std::uint32_t frozen = Now();
  std::string said;
  for (int i = 0; i < 3; ++i) {
    for (ToolSandbox* sandbox : {&withFile, &plain}) {
      ToolRun run = sandbox->PostRun(kArgs, "x\n");
      Frozen(run, frozen, states);
      const ToolResult result = RunProgram(sandbox->Binary(), run);
      ASSERT_EQ(result.status, 0) << result.out << result.err;
      said += result.err;
    }
  }
  EXPECT_EQ(said, NewCounterLine(states));
  std::multiset<std::uint32_t> serials = Serials(plain);
  for (std::uint32_t serial : Serials(withFile))
    serials.insert(serial);
  EXPECT_EQ(serials, (std::multiset<std::uint32_t>{frozen, frozen + 1, frozen + 2, frozen + 3,
                                                   frozen + 4, frozen + 5}));
  EXPECT_EQ(ReadFile(states + "/2_250_100_7.msgid"), SerialStateText(frozen + 5));
  EXPECT_EQ(ReadFile(withFile.Path("serial")), SerialStateText(frozen + 4));
  // Made as the shared state is made: the group's to write.
  struct stat info {};
  ASSERT_EQ(stat(withFile.Path("serial").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
}

// A post never makes the state directory: a missing one (named, mistyped,
// or lost) fails the post before its body is read, with how to make it, and
// -t ends the same way; no counter begins anywhere.
TEST(SerialState, AMissingStateDirectoryIsNeverMade) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const struct {
    const char* what;
    std::string states;
  } cases[] = {
      {"a directory named that is not there", sandbox.Path("no/such/state")},
      {"a slip of the name", sandbox.Path("stat")},
      {"a state directory lost", sandbox.Path("lost")},
  };
  for (const auto& c : cases) {
    const std::string reason =
        "skelda: " + c.states +
        ": No such file or directory (make it for the posting users' group: install -d -m 2770 "
        "-g skelda " +
        c.states + "; or name another state directory with SKELDA_STATE_DIR)\n";
    WriteFile(sandbox.Path("body"), "a body that stays unread\n");
    const int body = open(sandbox.Path("body").c_str(), O_RDONLY);
    ASSERT_GE(body, 0);
    ToolRun run = RunWithArgs(kArgs);
    run.stdinFd = body;
    run.environment = {"SKELDA_STATE_DIR=" + c.states};
    const ToolResult posted = RunProgram(sandbox.Binary(), run);
    EXPECT_EQ(lseek(body, 0, SEEK_CUR), 0) << c.what << ": the body was read";
    close(body);
    ToolRun test = RunWithArgs({"-t"});
    test.environment = run.environment;
    const ToolResult tested = RunProgram(sandbox.Binary(), test);
    EXPECT_EQ(posted.status, 3) << c.what;
    EXPECT_EQ(tested.status, 3) << c.what;
    EXPECT_EQ(posted.err, FailureErr(posted, reason)) << c.what;
    EXPECT_EQ(tested.err, FailureErr(tested, reason)) << c.what;
    EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty()) << c.what;
    EXPECT_FALSE(FileExists(c.states)) << c.what;
  }
}

// A binary run from its build tree keeps no state of its own: without
// SKELDA_STATE_DIR (or with it empty) it takes the installation's directory,
// as the installed binary does, so that both never count apart.
TEST(SerialState, TheBuildTreesBinaryUsesTheInstalledStateDirectory) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ToolRun run = RunWithArgs({"-c", sandbox.ConfigPath(), "-t"});
  run.environment = {"SKELDA_STATE_DIR="};
  const ToolResult result = RunProgram(kBuiltBinary, run);
  const std::string installed = std::string(SKELDA_STATEDIR);
  // Whether the installation's directory is there or not on this machine.
  EXPECT_TRUE(result.out.find("MSGID serial   the counter of 2:250/100.7, " + installed +
                              "/2_250_100_7.msgid") != std::string::npos ||
              result.err.find("skelda: " + installed + ": No such file or directory") !=
                  std::string::npos)
      << result.out << result.err;
}

// A test post as root, then the cron post as the tosser's user in the same
// second. In the state directory's group the second post shares the serial;
// outside it, it fails and names the group to join, and never takes the
// first post's serial, with a SerialFile or without.
TEST(SerialState, AUserOutsideTheStateGroupIsToldToJoinIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to post as root and then as nobody";
  const struct {
    const char* what;
    gid_t group;  // of the state directory
    bool serialFile;
    std::string advice;  // empty: the second post posts
  } cases[] = {
      {"the posters' group", 65534, false, ""},
      {"the posters' group, with a SerialFile", 65534, true, ""},
      {"another group", 8, false,
       "Permission denied (add nobody to the group mail: adduser nobody mail, then log in again; "
       "or name another state directory with SKELDA_STATE_DIR)"},
      {"another group, with a SerialFile", 8, true,
       "Permission denied (add nobody to the group mail: adduser nobody mail, then log in again; "
       "or name another state directory with SKELDA_STATE_DIR)"},
      {"root's group", 0, false,
       "Permission denied (*/state is the group root's: give it the posting users' group (chgrp "
       "GROUP */state) and add nobody to that group; or name another state directory with "
       "SKELDA_STATE_DIR)"},
  };
  for (const auto& c : cases) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig(
        c.serialFile ? "SerialFile " + sandbox.Path("state/fidonet.serial") + "\n" : "");
    OpenToEveryUser(sandbox);
    // As the package sets it up: the directory's group is the posters'. The
    // root post begins the counter, in that group.
    ASSERT_EQ(unlink(sandbox.StatePath().c_str()), 0);
    ASSERT_EQ(chown(sandbox.Path("state").c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod(sandbox.Path("state").c_str(), 02770), 0);
    const std::uint32_t frozen = Now();
    ToolRun first = sandbox.PostRun({"-q", "AREA", "F", "T", "S"}, "as root\n");
    Frozen(first, frozen);
    first.wrapper = {"sh", "-c", "umask 077; exec \"$0\" \"$@\""};
    const ToolResult byRoot = RunProgram(sandbox.Binary(), first);
    ASSERT_EQ(byRoot.status, 0) << c.what << byRoot.err;
    EXPECT_EQ(byRoot.err, NewCounterLine(sandbox.Path("state"))) << c.what;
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
      // -t, for the same user, ends as the post did.
      ToolRun test = RunWithArgs({"-t"});
      AsNobody(test, "65534");
      const ToolResult tested = RunProgram(sandbox.Binary(), test);
      EXPECT_EQ(tested.status, 3) << c.what;
      EXPECT_NE(tested.err.find(result.err.substr(result.err.rfind("skelda: "))), std::string::npos)
          << c.what << ": " << tested.err;
      EXPECT_EQ(Serials(sandbox), (std::multiset<std::uint32_t>{frozen})) << c.what;
      EXPECT_EQ(sandbox.Packets().size(), 1u) << c.what;
    }
  }
}

// Two members of the group post the first posts of a new state at once,
// round after round: one makes the state and says so, the other opens it
// (never a state of another mode, never a lock of its own), and their
// serials differ.
TEST(SerialState, TwoMembersFirstPostsIntoANewStateAtOnce) {
  const bool root = geteuid() == 0;
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  OpenToEveryUser(sandbox);
  if (root) {
    ASSERT_EQ(chown(sandbox.Path("state").c_str(), 0, 65534), 0);
  }
  ASSERT_EQ(chmod(sandbox.Path("state").c_str(), 02770), 0);
  const std::uint32_t frozen = Now();
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(unlink(sandbox.StatePath().c_str()), 0);
    std::vector<ToolRun> runs;
    for (const char* user : {"65534", "1"}) {
      runs.push_back(sandbox.PostRun({"-q", "AREA", "F", "T", std::to_string(round)}, "x\n"));
      Frozen(runs.back(), frozen + 10 * round);
      // Each with a umask that would leave a new file the owner's alone.
      runs.back().wrapper = {"sh", "-c", "umask 077; exec \"$0\" \"$@\""};
      if (root) {
        runs.back().wrapper.insert(
            runs.back().wrapper.begin(),
            {"setpriv", std::string("--reuid=") + user, "--regid=65534", "--clear-groups", "--"});
      }
    }
    std::string said;
    for (const ToolResult& result : RunPrograms(sandbox.Binary(), runs)) {
      EXPECT_EQ(result.status, 0) << "round " << round << ": " << result.err;
      said += result.err;
    }
    EXPECT_EQ(said, NewCounterLine(sandbox.Path("state"))) << "round " << round;
    struct stat info {};
    ASSERT_EQ(stat(sandbox.StatePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u) << "round " << round;
    if (root) {
      EXPECT_EQ(info.st_gid, 65534u) << "round " << round;
    }
    EXPECT_EQ(ListDirectory(sandbox.Path("state")), std::vector<std::string>{"2_250_100_7.msgid"});
  }
  const std::multiset<std::uint32_t> serials = Serials(sandbox);
  EXPECT_EQ(serials.size(), 80u);
  EXPECT_EQ(std::set<std::uint32_t>(serials.begin(), serials.end()).size(), 80u);
}

// A state written but not synced could come back after a crash holding a
// serial already issued: a failed sync fails the post, nothing published.
TEST(SerialState, AStateThatCannotBeSyncedFailsThePost) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ToolRun run = sandbox.PostRun(kArgs, "x\n");
  run.fault = "state-fsync";
  const ToolResult result = RunProgram(sandbox.Binary(), run);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err,
            FailureErr(result, "skelda: " + sandbox.StatePath() + ": Input/output error\n"));
  EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty());
}

// A file of the old state's name can come from anywhere: a linked node
// sends one through binkd, a user plants one, again and again. It counts
// once, only while the address's shared state holds no serial yet and only
// when sound (then it is renamed aside); otherwise it never fails a post,
// lowers its serial or repeats one, and each post passes it over with a
// warning.
TEST(SerialState, AnOldStateIsTakenOverOnceAndOnlyWhenSound) {
  const std::uint32_t frozen = Now();
  const std::string kAlready =
      "passed over as an earlier version's MSGID state: the serials of 2:250/100.7 come from "
      "*/state/2_250_100_7.msgid already (remove it)";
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
      {"beside a shared state with a serial", Text, SerialStateText(frozen + 500), frozen + 100,
       frozen + 101, kAlready},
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
    if (c.shared != 0) WriteFile(sandbox.StatePath(), SerialStateText(c.shared));
    for (int post = 0; post < 2; ++post) {
      ToolRun run = sandbox.PostRun(kArgs, "x\n");
      Frozen(run, frozen);
      const ToolResult result = RunProgram(sandbox.Binary(), run);
      ASSERT_EQ(result.status, 0) << c.what << result.out << result.err;
      // Once the shared state holds a serial, the old one is only passed over.
      const std::string warning = post == 0 ? c.warning : c.warning.empty() ? "" : kAlready;
      EXPECT_TRUE(
          MatchesShape(result.err, warning.empty() ? "" : "skelda: " + old + ": " + warning + "\n"))
          << c.what << " (post " << post << "): " << result.err;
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

// An old state linked to the shared one: a post never drops the lock it
// holds on the shared state for it (nor opens it, once the state holds a
// serial), so a hundred posts in one second get a hundred serials. A hard
// link makes the shared state one no post may write.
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
  ASSERT_EQ(unlink(sandbox.StatePath().c_str()), 0);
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
  enum Planted { Nothing, Symlink, Fifo, Directory, Damaged, UsedUp, HardLink, Missing, Removed };
  const struct {
    const char* what;
    Planted state, log;
    bool serialFileIsState;  // a SerialFile line naming the shared state
    int status;
    std::string said;  // in -t's output and on the post's standard error
  } cases[] = {
      {"a fresh set-up", Nothing, Nothing, false, 0, ""},
      {"a state that is a symbolic link", Symlink, Nothing, false, 3,
       "a symbolic link, not followed"},
      {"a state that is a FIFO", Fifo, Nothing, false, 3, "not a regular file"},
      {"a state that is a directory", Directory, Nothing, false, 3, "Is a directory"},
      {"a damaged state", Damaged, Nothing, false, 3, "holds no MSGID serial"},
      {"a used-up state", UsedUp, Nothing, false, 3, "are used up"},
      {"a state with another link", HardLink, Nothing, false, 3, "has another link"},
      {"no state directory", Missing, Nothing, false, 3,
       "No such file or directory (make it for the posting users' group"},
      {"a SerialFile that is the shared state", Nothing, Nothing, true, 3,
       "itself (leave SerialFile out, or name a file of its own)"},
      {"no state yet", Removed, Nothing, false, 0, ""},
      {"a log that is a symbolic link", Nothing, Symlink, false, 0,
       "a symbolic link, not followed"},
      {"a log that is a FIFO", Nothing, Fifo, false, 0, "not a regular file"},
  };
  for (const auto& c : cases) {
    ToolSandbox sandbox;
    const std::string log = sandbox.Path("skelda.log");
    sandbox.WriteStandardConfig(
        "LogFile " + log + "\n" +
        (c.serialFileIsState ? "SerialFile " + sandbox.StatePath() + "\n" : std::string()));
    WriteFile(sandbox.Path("elsewhere"), SerialStateText(Now()));
    const auto plant = [&](Planted kind, const std::string& path) {
      if (kind != Nothing && FileExists(path)) {
        ASSERT_EQ(unlink(path.c_str()), 0);
      }
      switch (kind) {
        case Nothing:
        case Removed:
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
        case Missing:
          ASSERT_EQ(rmdir(sandbox.Path("state").c_str()), 0);
          break;
      }
    };
    plant(c.state, sandbox.StatePath());
    plant(c.log, log);
    const ToolResult tested = sandbox.Post({"-t"});
    const ToolResult posted = sandbox.Post(kArgs, "x\n");
    EXPECT_EQ(tested.status, c.status) << c.what << ": " << tested.out << tested.err;
    EXPECT_EQ(posted.status, c.status) << c.what << ": " << posted.out << posted.err;
    if (c.state == Removed) {
      // -t names the counter the post begins, and the post says it began it.
      EXPECT_NE(
          tested.out.find("MSGID serial   the counter of 2:250/100.7, " + sandbox.StatePath() +
                          " (not there yet: the next post begins a new counter)\n"),
          std::string::npos)
          << tested.out;
      EXPECT_EQ(posted.err, NewCounterLine(sandbox.Path("state"))) << c.what;
      continue;
    }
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

namespace {

// A user outside the group that a set-up is shared through is told to join
// it, as README sets the node up (adduser USER skelda); only what one user
// owns by design is to be given to another user.
TEST(SerialState, TheAdviceForARefusedFileFollowsItsSetUp) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to post as nobody";
  const std::string join = "add nobody to the group mail: adduser nobody mail, then log in again";
  enum Refused { Configuration, Log, PacketDirectory };
  const struct {
    const char* what;
    Refused refused;
    gid_t group;
    mode_t mode;
    std::string said;  // "*" stands for the sandbox
  } cases[] = {
      {"a configuration of the group, 640", Configuration, 8, 0640,
       "*/bin/skelda.CFG: Permission denied (" + join + ")"},
      {"a log directory of the group, 2770", Log, 8, 02770,
       "log */log/skelda.log: Permission denied (" + join + ") (the post is not affected)"},
      {"a packet directory of the group, 2775", PacketDirectory, 8, 02775,
       "*/out/: Permission denied (" + join + ")"},
      {"a packet directory of root's alone, 755", PacketDirectory, 0, 0755,
       "*/out/: Permission denied (owned by root; post as root, or: chown nobody */out/)"},
  };
  for (const auto& c : cases) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig("LogFile " + sandbox.Path("log/skelda.log") + "\n");
    OpenToEveryUser(sandbox);
    // Nobody may use the state: the failure is the one planted.
    ASSERT_EQ(chown(sandbox.Path("state").c_str(), 0, 65534), 0);
    ASSERT_EQ(chown(sandbox.StatePath().c_str(), 0, 65534), 0);
    MakeDirectory(sandbox.Path("log"));
    ASSERT_EQ(chown(sandbox.Path("log").c_str(), 0, 65534), 0);
    ASSERT_EQ(chmod(sandbox.Path("log").c_str(), 02770), 0);
    const std::string refused = c.refused == Configuration ? sandbox.ConfigPath()
                                : c.refused == Log         ? sandbox.Path("log")
                                                           : sandbox.OutDir();
    ASSERT_EQ(chown(refused.c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod(refused.c_str(), c.mode), 0);
    ToolRun run = sandbox.PostRun({"-q", "AREA", "F", "T", "S"}, "x\n");
    AsNobody(run, "65534");
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    const std::string line = "skelda: " + c.said + "\n";
    EXPECT_TRUE(MatchesShape(result.err, c.refused == Log ? line : FailureErr(result, line)))
        << c.what << ": " << result.err;
  }
}

}  // namespace
