// The real binary in hostile set-ups: planted links, held locks, odd files
// in place of the configuration, signals at every moment, closed pipes,
// small stacks. Whatever happens, no message is lost or half-written,
// nothing is left behind, and the exit status tells the truth.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "packet/packet_file.h"
#include "support/platform.h"
#include "support/test_support.h"

namespace {

const std::string kBanner = "Skelda 0.2 (c) 2026 the Skelda developers\n";
const std::vector<std::string> kArgs = {"SKELDA.TEST", "Joe Sysop", "All", "Hello there"};

// A body file that must stay unread, opened as standard input; the offset
// tells afterwards whether it was touched.
struct UnreadBody {
  explicit UnreadBody(const ToolSandbox& sandbox) {
    WriteFile(sandbox.Path("unread-body"), "a body that must stay unread\n");
    fd = open(sandbox.Path("unread-body").c_str(), O_RDONLY);
  }
  ~UnreadBody() { close(fd); }
  bool Untouched() const { return lseek(fd, 0, SEEK_CUR) == 0; }
  int fd;
};

// Sets a file's times to seconds ago.
void MakeOld(const std::string& path, long seconds) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

TEST(Hostile, TheSerialStateIsNeverFollowedThroughALink) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  WriteFile(sandbox.Path("victim"), "precious");
  const std::string state = sandbox.StatePath();
  ASSERT_EQ(unlink(state.c_str()), 0);
  struct Case {
    const char* what;
    std::string target;
  } const cases[] = {
      {"a link to a file that exists", sandbox.Path("victim")},
      {"a link to a file that does not", sandbox.Path("created-through-link")},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(symlink(c.target.c_str(), state.c_str()), 0);
    UnreadBody body(sandbox);
    ToolRun run;
    run.args = kArgs;
    run.stdinFd = body.fd;
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    EXPECT_EQ(result.status, 3) << c.what;
    EXPECT_TRUE(MatchesShape(result.out, kBanner + "Error creating */out/########.PKT\n"))
        << result.out;
    EXPECT_EQ(result.err,
              FailureErr(result, "skelda: " + state + ": a symbolic link, not followed\n"));
    EXPECT_TRUE(body.Untouched()) << c.what;
    EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty()) << c.what;
    unlink(state.c_str());
  }
  EXPECT_EQ(ReadFile(sandbox.Path("victim")), "precious");
  EXPECT_FALSE(FileExists(sandbox.Path("created-through-link")));

  // A FIFO in its place is no state file either.
  ASSERT_EQ(mkfifo(state.c_str(), 0644), 0);
  const ToolResult result = sandbox.Post(kArgs, "body\n");
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, FailureErr(result, "skelda: " + state + ": not a regular file\n"));
  EXPECT_TRUE(sandbox.Packets().empty());
}

TEST(Hostile, AHeldLockStallsAPostOnlyFiveSeconds) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  MakeDirectory(sandbox.Path("state"));
  const std::string state = sandbox.StatePath();
  WriteFile(state, "");
  // A read lock needs only read access: anyone who can read the file can take it.
  const int held = open(state.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_SETLK, &lock), 0);

  UnreadBody body(sandbox);
  ToolRun run;
  run.args = kArgs;
  run.stdinFd = body.fd;
  const auto start = std::chrono::steady_clock::now();
  const ToolResult result = RunProgram(sandbox.Binary(), run);
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(held);
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(MatchesShape(result.out, kBanner + "Error creating */out/########.PKT\n"))
      << result.out;
  EXPECT_EQ(
      result.err,
      FailureErr(result, "skelda: " + state +
                             ": still locked by another process and unchanged for 5 seconds\n"));
  EXPECT_GE(waited, 4.5);
  EXPECT_LT(waited, 15.0);
  EXPECT_TRUE(body.Untouched());
  EXPECT_TRUE(Leftovers(sandbox).empty());
}

TEST(Hostile, AConfigurationThatIsNoRegularFileIsUnreadable) {
  ToolSandbox sandbox;
  struct Case {
    const char* what;
    bool fifo;
    const char* linkTarget;
  } const cases[] = {
      {"a FIFO, which would block the open", true, nullptr},
      {"a link to /dev/zero, which never ends", false, "/dev/zero"},
      {"a directory", false, "/"},
  };
  for (const Case& c : cases) {
    unlink(sandbox.ConfigPath().c_str());
    if (c.fifo) {
      ASSERT_EQ(mkfifo(sandbox.ConfigPath().c_str(), 0644), 0);
    } else {
      ASSERT_EQ(symlink(c.linkTarget, sandbox.ConfigPath().c_str()), 0);
    }
    const ToolResult result = sandbox.Post(kArgs, "body\n");
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.out, kBanner + "Error reading " + sandbox.ConfigPath() + "\n") << c.what;
    EXPECT_EQ(result.err,
              FailureErr(result, "skelda: " + sandbox.ConfigPath() + ": not a regular file\n"))
        << c.what;
  }
  unlink(sandbox.ConfigPath().c_str());
}

TEST(Hostile, ConfigurationsSharingASerialFileNeverShareASerial) {
  // Two networks' set-ups with one AddressFrom but two packet directories:
  // without a shared serial file they issue the same serials, which a
  // tosser taking both drops as dupes.
  ToolSandbox first, second;
  const std::string serials = first.Path("serial");
  first.WriteStandardConfig("SerialFile " + serials + "\n");
  second.WriteStandardConfig("SerialFile " + serials + "\n");
  std::vector<ToolRun> firstRuns, secondRuns;
  for (int i = 0; i < 10; ++i) {
    firstRuns.push_back(first.PostRun(kArgs, "first " + std::to_string(i) + "\n"));
    secondRuns.push_back(second.PostRun(kArgs, "second " + std::to_string(i) + "\n"));
  }
  std::vector<int> children;
  for (int i = 0; i < 10; ++i) {
    children.push_back(StartProgram(first.Binary(), firstRuns[i]));
    children.push_back(StartProgram(second.Binary(), secondRuns[i]));
  }
  for (int child : children)
    EXPECT_EQ(WaitProgram(child).status, 0);

  std::set<std::uint32_t> issued;
  for (const ToolSandbox* sandbox : {&first, &second}) {
    ASSERT_EQ(sandbox->Packets().size(), 10u);
    for (const std::string& name : sandbox->Packets()) {
      issued.insert(MsgidSerial(ParsePacket(ReadFile(sandbox->OutDir() + "/" + name)).text));
    }
    EXPECT_FALSE(FileExists(sandbox->OutDir() + "/.skelda-msgid"))
        << "the serial file replaces the one in PKTdir";
  }
  EXPECT_EQ(issued.size(), 20u);
  EXPECT_EQ(ReadFile(serials), SerialStateText(*issued.rbegin()));
}

TEST(Hostile, SignalsTheCallerIgnoresStayIgnored) {
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig();
    int body[2];
    ASSERT_EQ(pipe2(body, O_CLOEXEC), 0);
    ToolRun run;
    run.args = kArgs;
    run.stdinFd = body[0];
    run.ignoredSignals = {signal};  // as nohup does, or trap '' TERM
    const pid_t child = StartProgram(sandbox.Binary(), run);
    close(body[0]);
    ASSERT_EQ(write(body[1], "first half\n", 11), 11);
    for (int wait = 0; wait < 500 && Leftovers(sandbox).empty(); ++wait)
      usleep(10000);
    // An ignored signal is dropped as it is sent: nothing to wait for.
    kill(child, signal);
    ASSERT_EQ(write(body[1], "second half\n", 12), 12);
    close(body[1]);
    const ToolResult result = WaitProgram(child);
    EXPECT_EQ(result.status, 0) << signal;
    ASSERT_EQ(sandbox.Packets().size(), 1u) << signal;
    EXPECT_NE(
        ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]).find("first half\rsecond half\r"),
        std::string::npos);
  }
}

TEST(Hostile, AKillAtAnyMomentLeavesAPacketOrNothing) {
  // Killed before the packet is published: status 143 and nothing left; after
  // it: the packet stands and the run ends with 0. Never a temporary file,
  // never a packet with a failed status.
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  std::mt19937 random(600);
  int killed = 0, written = 0;
  for (int round = 0; round < 300; ++round) {
    const pid_t child = StartProgram(sandbox.Binary(), sandbox.PostRun(kArgs, "body\n"));
    usleep(random() % 4000);
    kill(child, SIGTERM);
    const ToolResult result = WaitProgram(child);
    const std::size_t packets = sandbox.Packets().size();
    ASSERT_TRUE(result.status == 0 || result.status == 128 + SIGTERM) << result.status;
    if (result.status == 0) {
      ++written;
      ASSERT_EQ(packets, static_cast<std::size_t>(written)) << "round " << round;
    } else {
      ++killed;
      ASSERT_EQ(packets, static_cast<std::size_t>(written)) << "round " << round;
    }
    ASSERT_EQ(Leftovers(sandbox).size(), packets) << "a temporary file left in round " << round;
  }
  EXPECT_GT(killed, 0);
}

TEST(Hostile, ASignalAfterThePacketIsPublishedDoesNotFailTheRun) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ToolRun run = sandbox.PostRun(kArgs, "body\n");
  run.fault = "term-after-link";
  const ToolResult result = RunProgram(sandbox.Binary(), run);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(sandbox.Packets().size(), 1u);
  EXPECT_EQ(Leftovers(sandbox).size(), 1u);
}

TEST(Hostile, AClosedPipeForMessagesDoesNotChangeTheStatus) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ToolRun run = sandbox.PostRun(kArgs, "body\n");
  run.stdoutClosed = true;  // skelda ... | true
  EXPECT_EQ(RunProgram(sandbox.Binary(), run).status, 0);
  EXPECT_EQ(sandbox.Packets().size(), 1u);

  // A failure still tells its own status.
  sandbox.WriteConfig("Address 2:250/100\n");
  EXPECT_EQ(RunProgram(sandbox.Binary(), run).status, 2);
}

TEST(Hostile, StaleTemporariesOfDeadWritersAreSwept) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const std::string host = EncodeHostName(PlatformHostName().get()).get();
  // A process id that is surely gone: a child that has exited.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(getpid());
  struct Leftover {
    std::string name;
    long age;
    bool swept;
  } const leftovers[] = {
      {".skelda-" + host + "-" + dead + "-0.tmp", 3600, true},
      {".skelda-" + host + "-" + dead + "-1.tmp", 60, false},     // too young to judge
      {".skelda-" + host + "-" + alive + "-0.tmp", 3600, false},  // its writer still runs
      {".skelda-otherhost-" + dead + "-0.tmp", 3600, false},      // another host's to judge
      {".skelda-" + host + "-x-0.tmp", 3600, false},              // not one of ours
      {"notes.tmp", 3600, false},
  };
  for (const Leftover& leftover : leftovers) {
    WriteFile(sandbox.OutDir() + "/" + leftover.name, "half a packet");
    MakeOld(sandbox.OutDir() + "/" + leftover.name, leftover.age);
  }
  MakeDirectory(sandbox.Path("state"));
  const std::string state = sandbox.StatePath();
  // A serial ahead of the clock decides what the next post gets: first one
  // that does not sweep, then one that does.
  const std::uint32_t due = (Now() / 16 + 1000) * 16;
  WriteFile(state, SerialStateText(due + 4));
  ASSERT_EQ(sandbox.Post(kArgs, "not due\n").status, 0);
  EXPECT_EQ(Leftovers(sandbox).size(), std::size(leftovers) + 1) << "swept on every post";

  WriteFile(state, SerialStateText(due - 1));
  ASSERT_EQ(sandbox.Post(kArgs, "due\n").status, 0);
  for (const Leftover& leftover : leftovers) {
    EXPECT_EQ(FileExists(sandbox.OutDir() + "/" + leftover.name), !leftover.swept) << leftover.name;
  }
  EXPECT_EQ(sandbox.Packets().size(), 2u);
}

TEST(Hostile, AnAreaTagThatWouldBreakTheMessageIsRefused) {
  ToolSandbox sandbox;  // no configuration: the tag is judged before it is read
  // Echoed with its control bytes as \xNN, harmless on the terminal.
  const struct {
    std::string tag, shown;
  } bad[] = {{"", ""},
             {"TWO WORDS", "TWO WORDS"},
             {"E\r\x01MSGID: 9:9/9 00000001", "E\\x0D\\x01MSGID: 9:9/9 00000001"},
             {"TAB\tBED", "TAB\tBED"},
             {std::string("DEL\x7f"), "DEL\\x7F"},
             {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
             // hpt takes these for no part of the tag and files the post in BAD.
             {"VOIL\xc3\xa0", "VOIL\xc3\xa0"},
             {"ECHO\x8d", "ECHO\x8d"}};
  for (const auto& c : bad) {
    const ToolResult result = sandbox.Post({c.tag, "Joe", "All", "Subject"}, "body\n");
    EXPECT_EQ(result.status, 1) << ToHex(c.tag);
    EXPECT_EQ(result.out, kBanner + "Invalid area tag " + c.shown + "\n") << ToHex(c.tag);
  }
  // Case, length and bytes beyond ASCII are the caller's.
  sandbox.WriteStandardConfig();
  for (const std::string& tag :
       {std::string("local.chat"), std::string("\xc3\x85REA"), std::string(80, 'A')}) {
    EXPECT_EQ(sandbox.Post({tag, "Joe", "All", "Subject"}, "body\n").status, 0) << tag;
  }
}

TEST(Hostile, CarriageReturnLineEndsKeepTheirLines) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ASSERT_EQ(sandbox.Post(kArgs, "one\rtwo\rthree\n\r\r\nfour\r\rfive").status, 0);
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]));
  EXPECT_NE(packet.text.find("developers\rone\rtwo\rthree\r\rfour\r\rfive\r--- \r"),
            std::string::npos)
      << packet.text;
}

// A packet directory that cannot be written, or (a drop box) cannot be
// opened for its sync: the post fails before anything is written there and
// before the body is read.
TEST(Hostile, AnUnusablePacketDirectoryFailsBeforeAnythingIsWritten) {
  const struct {
    const char* what;
    mode_t mode;
  } cases[] = {{"read-only", 0555}, {"a drop box: write, but no read", 0333}};
  for (const auto& c : cases) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig();
    UnreadBody body(sandbox);
    ToolRun run;
    run.args = kArgs;
    run.stdinFd = body.fd;
    if (geteuid() == 0) {
      // Root may write and open anything: post as nobody.
      chmod(sandbox.Path("").c_str(), 0755);
      chmod(sandbox.Path("bin/skelda.CFG").c_str(), 0644);
      run.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    chmod(sandbox.OutDir().c_str(), c.mode);
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    chmod(sandbox.OutDir().c_str(), 0755);
    EXPECT_EQ(result.status, 3) << c.what << ": " << result.out << result.err;
    EXPECT_TRUE(MatchesShape(result.out, kBanner + "Error creating */out/########.PKT\n"))
        << c.what << ": " << result.out;
    // Posting as nobody into root's directory: the reason says who owns it.
    const std::string owner = geteuid() == 0 ? " (owned by root; post as root, or: chown nobody " +
                                                   sandbox.OutDir() + "/)"
                                             : "";
    EXPECT_EQ(result.err, FailureErr(result, "skelda: " + sandbox.OutDir() +
                                                 "/: Permission denied" + owner + "\n"))
        << c.what;
    EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty()) << c.what;
    EXPECT_TRUE(body.Untouched()) << c.what;
  }
}

TEST(Hostile, ASmallStackIsEnough) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  std::string body;
  while (body.size() < 1024 * 1024)
    body += "A line of a body that spans several buffers.\n";
  ToolRun run = sandbox.PostRun(kArgs, body);
  run.wrapper = {"prlimit", "--stack=262144", "--"};
  const ToolResult result = RunProgram(sandbox.Binary(), run);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(sandbox.Packets().size(), 1u);
}

TEST(Hostile, ANonBlockingStandardInputIsWaitedFor) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  // Once its temporary packet stands, it reads the empty pipe: the body
  // comes late, in two parts.
  const PipedPost post = StartPipedPost(sandbox, kArgs, true);
  ASSERT_FALSE(Leftovers(sandbox).empty()) << "the post never reached its body";
  ASSERT_EQ(write(post.bodyWriter, "late\n", 5), 5);
  ASSERT_EQ(write(post.bodyWriter, "later\n", 6), 6);
  close(post.bodyWriter);
  const ToolResult result = WaitProgram(post.child);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  ASSERT_EQ(sandbox.Packets().size(), 1u);
  EXPECT_NE(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]).find("late\rlater\r"),
            std::string::npos);
}

TEST(Hostile, AFailureAfterPublishingNamesThePacketThatFailed) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  // Other posts' packets hold the names of this second and the next two.
  const std::uint32_t now = Now();
  for (std::uint32_t t = now; t <= now + 2; ++t)
    WriteFile(sandbox.OutDir() + "/" + PacketName(t), "another post's packet");
  ToolRun run = sandbox.PostRun(kArgs, "body\n");
  run.fault = "directory-sync";
  const ToolResult result = RunProgram(sandbox.Binary(), run);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out,
            kBanner + "Error writing " + sandbox.OutDir() + "/" + PacketName(now + 3) + "\n")
      << "when the post started in that second";
  EXPECT_EQ(result.err,
            FailureErr(result, "skelda: " + sandbox.OutDir() + "/: Input/output error\n"));
  EXPECT_EQ(sandbox.Packets().size(), 3u) << "withdrawn; the others untouched";
  for (std::uint32_t t = now; t <= now + 2; ++t)
    EXPECT_EQ(ReadFile(sandbox.OutDir() + "/" + PacketName(t)), "another post's packet");
}

}  // namespace

namespace {

// What another user of a shared log directory can plant where the log
// should be: the post goes on at once, says why the log was passed over,
// and writes nothing through it.
TEST(Hostile, AnythingButARegularFileAsTheLogIsPassedOver) {
  ToolSandbox sandbox;
  const std::string log = sandbox.Path("skelda.log");
  sandbox.WriteStandardConfig("LogFile " + log + "\n");
  WriteFile(sandbox.Path("victim"), "precious");
  const struct {
    const char* what;
    std::string reason;
    void (*plant)(const std::string& log, const std::string& victim);
  } cases[] = {
      {"a FIFO", "not a regular file",
       [](const std::string& at, const std::string&) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }},
      {"a link to a file of the poster's", "a symbolic link, not followed",
       [](const std::string& at, const std::string& victim) {
         ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
       }},
      {"a dangling link", "a symbolic link, not followed",
       [](const std::string& at, const std::string& victim) {
         ASSERT_EQ(symlink((victim + ".new").c_str(), at.c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    c.plant(log, sandbox.Path("victim"));
    const auto start = std::chrono::steady_clock::now();
    const ToolResult result = sandbox.Post({"-q", "AREA", "F", "T", "S"}, "x\n");
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(result.err, "skelda: log " + log + ": " + c.reason + " (the post is not affected)\n")
        << c.what;
    EXPECT_LT(took, 30.0) << c.what << ": waited on the log";
    unlink(log.c_str());
  }
  EXPECT_EQ(ReadFile(sandbox.Path("victim")), "precious");
  EXPECT_FALSE(FileExists(sandbox.Path("victim.new")));
  EXPECT_EQ(sandbox.Packets().size(), 3u);

  // A reader on the FIFO does not make it a log either.
  ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
  const int reader = open(log.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ToolResult result = sandbox.Post({"-q", "AREA", "F", "T", "S"}, "x\n");
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
  close(reader);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "skelda: log " + log + ": not a regular file (the post is not affected)\n");
}

// Whoever may read the serial state can hold a read lock on it and stop
// every post: a new state file, and a new log, are never readable by every
// user, whatever the umask. The shared state is the group's to write (posts
// share it through its directory's group), and so is the log.
TEST(Hostile, NewStateAndLogAreNeverReadableByEveryUser) {
  for (const char* umask : {"000", "002", "022"}) {
    ToolSandbox sandbox;
    // The post makes the address's state (never its directory).
    ASSERT_EQ(unlink(sandbox.StatePath().c_str()), 0);
    const std::string log = sandbox.Path("skelda.log");
    sandbox.WriteStandardConfig("LogFile " + log + "\n");
    ToolRun run = sandbox.PostRun({"AREA", "F", "T", "S"}, "x\n");
    run.wrapper = {"sh", "-c", std::string("umask ") + umask + "; exec \"$0\" \"$@\""};
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const struct {
      std::string path;
      mode_t group;
    } made[] = {{sandbox.StatePath(), 0060}, {log, 0060u}};
    for (const auto& m : made) {
      struct stat info {};
      ASSERT_EQ(stat(m.path.c_str(), &info), 0) << m.path;
      EXPECT_EQ(info.st_mode & 0007, 0u) << m.path << " under umask " << umask;
      EXPECT_EQ(info.st_mode & 0600, 0600u) << m.path << " under umask " << umask;
      EXPECT_EQ(info.st_mode & 0070, m.group) << m.path << " under umask " << umask;
    }
  }
}

}  // namespace
