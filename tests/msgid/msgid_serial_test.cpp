#include "msgid/msgid_serial.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "support/failure.h"
#include "support/platform.h"
#include "support/test_support.h"

namespace {

TEST(MsgidSerial, TheClockUnlessAlreadyUsed) {
  struct Case {
    bool issuedBefore;
    std::uint32_t last, now;
    bool issued;
    std::uint32_t serial;
  } cases[] = {
      {false, 0, 0x2F3A1B4C, true, 0x2F3A1B4C},
      {true, 0x2F3A1B4B, 0x2F3A1B4C, true, 0x2F3A1B4C},
      {true, 0x2F3A1B4C, 0x2F3A1B4C, true, 0x2F3A1B4D},  // a second post in the same second
      {true, 0x2F3A1B60, 0x2F3A1B4C, true, 0x2F3A1B61},  // a burst ran ahead, or the clock went
                                                         // back
      {true, 0xFFFFFFFE, 0x2F3A1B4C, true, 0xFFFFFFFF},  // the last one there is
      {true, 0xFFFFFFFF, 0x2F3A1B4C, false, 0},          // none left: never wraps to 00000000
  };
  for (const Case& c : cases) {
    std::uint32_t next = 0;
    EXPECT_EQ(NextMsgidSerial(c.issuedBefore, c.last, c.now, &next), c.issued) << c.last;
    if (c.issued) {
      EXPECT_EQ(next, c.serial) << c.last;
    }
  }
}

const NodeAddress kOrigin{2, 250, 100, 7};

// A post's choice and issue in one, as the driver makes them; "" when a
// serial was issued, else the reason noted.
struct Issued {
  bool ok = false;
  std::uint32_t serial = 0;
  std::string reason;
};

Issued Issue(const std::string& states, const std::string& packets,
             const char* serialFile = nullptr) {
  SerialStateRequest request;
  const std::string directory = packets + "/";
  request.stateDirectory = states.c_str();
  request.origin = kOrigin;
  request.serialFile = serialFile;
  request.packetDirectory = directory.c_str();
  SerialChoice choice;
  Issued issued;
  issued.ok = ChooseSerialState(request, &choice) && IssueChosenSerial(choice, &issued.serial);
  issued.reason = RunFailure().reasonPath + ": " + RunFailure().reasonText;
  ResetRunFailure();
  return issued;
}

TEST(MsgidSerial, SuccessivePostsGetConsecutiveSerials) {
  ScratchDir dir;
  const std::string states = dir / "state";
  MakeDirectory(states);
  const std::uint32_t before = Now();
  Issued first = Issue(states, dir.path()), second = Issue(states, dir.path()),
         third = Issue(states, dir.path());
  ASSERT_TRUE(first.ok && second.ok && third.ok) << first.reason;
  EXPECT_GE(first.serial, before);
  EXPECT_LE(first.serial, before + 2);
  EXPECT_EQ(second.serial, first.serial + 1);
  EXPECT_EQ(third.serial, first.serial + 2);
  EXPECT_EQ(ReadFile(states + "/2_250_100_7.msgid"), SerialStateText(third.serial));
}

TEST(MsgidSerial, AStateThatCannotBeTrustedFailsThePost) {
  const char* broken[] = {"garbage\n", "2f3a1b4", "2f3a1b4c", "2f3a1b4c\nmore", "2f3a1b4g\n"};
  for (const char* text : broken) {
    ScratchDir dir;
    MakeDirectory(dir / "state");
    WriteFile(dir / "state/2_250_100_7.msgid", text);
    const Issued issued = Issue(dir / "state", dir.path());
    EXPECT_FALSE(issued.ok) << text;
    EXPECT_EQ(issued.reason, dir / "state/2_250_100_7.msgid" +
                                 ": holds no MSGID serial (skelda(1) tells how to repair it)")
        << text;
    EXPECT_EQ(ReadFile(dir / "state/2_250_100_7.msgid"), text) << "left as it was";
  }
}

// A SerialFile post takes the higher of both states and writes both, so
// that posts with and without it never issue one serial twice.
TEST(MsgidSerial, ASerialFileKeepsTheSharedStateInStep) {
  const std::uint32_t ahead = Now() + 1000;
  const struct {
    const char* what;
    std::uint32_t shared, serialFile;  // 0: not there
    std::uint32_t issued;
  } cases[] = {
      {"the shared state ahead", ahead + 5, ahead, ahead + 6},
      {"the SerialFile ahead", ahead, ahead + 5, ahead + 6},
      {"no shared state yet", 0, ahead, ahead + 1},
      {"no SerialFile yet", ahead, 0, ahead + 1},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    MakeDirectory(dir / "state");
    const std::string shared = dir / "state/2_250_100_7.msgid", file = dir / "serial";
    if (c.shared != 0) WriteFile(shared, SerialStateText(c.shared));
    if (c.serialFile != 0) WriteFile(file, SerialStateText(c.serialFile));
    const Issued issued = Issue(dir / "state", dir.path(), file.c_str());
    ASSERT_TRUE(issued.ok) << c.what << ": " << issued.reason;
    EXPECT_EQ(issued.serial, c.issued) << c.what;
    EXPECT_EQ(ReadFile(shared), SerialStateText(c.issued)) << c.what;
    EXPECT_EQ(ReadFile(file), SerialStateText(c.issued)) << c.what;
  }

  // Where the shared state cannot be used, no serial at all: the SerialFile
  // alone would count apart from the address's other posts. A SerialFile
  // that is the shared state is refused at once, never waited for.
  ScratchDir dir;
  MakeDirectory(dir / "state");
  WriteFile(dir / "not-a-directory", "");
  const std::string file = dir / "serial", shared = dir / "state/2_250_100_7.msgid";
  WriteFile(file, SerialStateText(ahead));
  WriteFile(shared, SerialStateText(ahead));
  const struct {
    std::string states;
    const char* serialFile;
    std::string reason;
  } refused[] = {
      {dir / "not-a-directory", file.c_str(),
       dir / "not-a-directory/2_250_100_7.msgid: Not a directory (name another state directory "
             "with SKELDA_STATE_DIR)"},
      {dir / "missing", file.c_str(),
       dir / "missing: No such file or directory (make it for the posting users' group: install "
             "-d -m 2770 -g skelda " +
           dir / "missing; or name another state directory with SKELDA_STATE_DIR)"},
      {dir / "state", shared.c_str(),
       shared + ": is the shared MSGID state " + shared +
           " itself (leave SerialFile out, or name a file of its own)"},
  };
  for (const auto& r : refused) {
    const Issued issued = Issue(r.states, dir.path(), r.serialFile);
    EXPECT_FALSE(issued.ok) << r.reason;
    EXPECT_EQ(issued.reason, r.reason);
  }
  EXPECT_EQ(ReadFile(file), SerialStateText(ahead));
  EXPECT_EQ(ReadFile(shared), SerialStateText(ahead));
  EXPECT_FALSE(FileExists(dir / "missing"));
}

TEST(MsgidSerial, TheLastSerialIsNeverFollowedByAWrap) {
  ScratchDir dir;
  MakeDirectory(dir / "state");
  WriteFile(dir / "state/2_250_100_7.msgid", "ffffffff\n");
  const Issued issued = Issue(dir / "state", dir.path());
  EXPECT_FALSE(issued.ok);
  EXPECT_EQ(issued.reason, dir / "state/2_250_100_7.msgid" +
                               ": holds ffffffff: the MSGID serials of 2:250/100.7 are used up");
  EXPECT_EQ(ReadFile(dir / "state/2_250_100_7.msgid"), "ffffffff\n");
}

// An earlier version's state in the packet directory counts once, when it
// is sound; then it is renamed aside. Anything else is passed over, and
// never fails the post, lowers its serial or repeats one.
TEST(MsgidSerial, AnOldStateIsTakenOverOnceAndOnlyWhenSound) {
  const std::uint32_t now = Now();
  const std::uint32_t ahead = now + 1000;
  const std::uint32_t farAhead = now + OLD_STATE_WINDOW_SECONDS + 100;
  enum Kind { Text, Symlink, HardLink, Fifo, OtherUser };
  const struct {
    const char* what;
    Kind kind;
    std::string text;
    bool taken;
  } cases[] = {
      {"a serial ahead", Text, SerialStateText(ahead), true},
      {"a serial behind the clock", Text, SerialStateText(now - 1000), true},
      {"an empty state", Text, "", true},
      {"the last serial there is", Text, "ffffffff\n", false},
      {"a serial years ahead", Text, SerialStateText(farAhead), false},
      {"text", Text, "garbage\n", false},
      {"a symbolic link to a file of the poster's", Symlink, SerialStateText(ahead), false},
      {"a hard link", HardLink, SerialStateText(ahead), false},
      {"a FIFO", Fifo, "", false},
      {"another user's file", OtherUser, SerialStateText(ahead), false},
  };
  for (const auto& c : cases) {
    if (c.kind == OtherUser && geteuid() != 0) continue;
    ScratchDir dir;
    MakeDirectory(dir / "state");
    const std::string old = dir / ".skelda-msgid";
    switch (c.kind) {
      case Text:
      case OtherUser:
        WriteFile(old, c.text);
        if (c.kind == OtherUser) {
          ASSERT_EQ(chown(old.c_str(), 65534, 65534), 0);
        }
        break;
      case Symlink:
        WriteFile(dir / "mine", c.text);
        ASSERT_EQ(symlink((dir / "mine").c_str(), old.c_str()), 0);
        break;
      case HardLink:
        WriteFile(dir / "mine", c.text);
        ASSERT_EQ(link((dir / "mine").c_str(), old.c_str()), 0);
        break;
      case Fifo:
        ASSERT_EQ(mkfifo(old.c_str(), 0600), 0);
        break;
    }
    const Issued issued = Issue(dir / "state", dir.path());
    ASSERT_TRUE(issued.ok) << c.what << ": " << issued.reason;
    const bool ahead1000 = c.taken && c.text == SerialStateText(ahead);
    if (ahead1000) {
      EXPECT_EQ(issued.serial, ahead + 1) << c.what;
    } else {
      // The clock's serial: what the old state holds changes nothing.
      EXPECT_GE(issued.serial, now) << c.what;
      EXPECT_LE(issued.serial, now + 2) << c.what;
    }
    EXPECT_EQ(FileExists(old), !c.taken) << c.what;
    EXPECT_EQ(FileExists(old + ".taken"), c.taken) << c.what;
    if (c.taken) {
      EXPECT_EQ(ReadFile(old + ".taken"), c.text) << c.what;
    }
    if (c.kind == Symlink || c.kind == HardLink) {
      EXPECT_EQ(ReadFile(dir / "mine"), c.text);
    }
    // Taken once: the next serial follows the shared state alone.
    const Issued next = Issue(dir / "state", dir.path());
    ASSERT_TRUE(next.ok) << c.what;
    if (ahead1000) {
      EXPECT_EQ(next.serial, ahead + 2) << c.what;
    }
  }
}

// Whether another process can take the state's lock now, without waiting.
bool AnotherProcessGetsTheLock(const std::string& state) {
  const pid_t child = fork();
  if (child == 0) {
    int error = 0;
    FileHandle mine = PlatformOpenState(state.c_str(), StateOpen::Existing, &error);
    const bool locked = mine.IsOpen() && PlatformLockState(mine.fd(), 0, &error);
    _exit(locked ? 0 : error == ERROR_LOCK_TIMED_OUT ? 1 : 2);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2) {
    ADD_FAILURE() << "the other process could not try the lock";
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The lock is the open file's: a post that opens the state once more (an
// old state linked to it, a SerialFile naming it) and closes it still holds
// its lock, which a lock of the process would lose with that close, and a
// second post would then issue the same serial. The lock goes only with the
// holder's own close.
TEST(MsgidSerial, ClosingAnotherDescriptorOfTheStateKeepsItsLock) {
  ScratchDir dir;
  const std::string state = dir / "2_250_100_7.msgid";
  WriteFile(state, SerialStateText(Now()));
  int error = 0;
  FileHandle held = PlatformOpenState(state.c_str(), StateOpen::Existing, &error);
  ASSERT_TRUE(held.IsOpen()) << error;
  ASSERT_TRUE(PlatformLockState(held.fd(), STATE_STILL_SECONDS, &error)) << error;
  for (StateOpen mode : {StateOpen::ReadOnly, StateOpen::Existing}) {
    FileHandle other = PlatformOpenState(state.c_str(), mode, &error);
    ASSERT_TRUE(other.IsOpen()) << error;
    other.Close();
    EXPECT_FALSE(AnotherProcessGetsTheLock(state)) << "the lock went with another descriptor";
  }
  held.Close();
  EXPECT_TRUE(AnotherProcessGetsTheLock(state)) << "the lock outlived its holder's close";
}

// A new state is born as it stays: mode 0660 whatever the umask, never
// seen with another, and locked by the post that made it, which issues its
// first serial; no temporary is left beside it.
TEST(MsgidSerial, ANewStateIsBornWithItsModeAndLocked) {
  ScratchDir dir;
  const std::string state = dir / "2_250_100_7.msgid";
  const mode_t previous = umask(077);
  FileHandle made;
  int error = 0;
  const CreateStateResult result = PlatformCreateState(state.c_str(), &made, &error);
  umask(previous);
  ASSERT_EQ(result, CreateStateResult::Created) << error;
  struct stat info {};
  ASSERT_EQ(stat(state.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  EXPECT_EQ(info.st_nlink, 1u);
  EXPECT_EQ(ReadFile(state), "");
  EXPECT_FALSE(AnotherProcessGetsTheLock(state));
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"2_250_100_7.msgid"});
  // Made once: whoever comes second opens it.
  FileHandle second;
  EXPECT_EQ(PlatformCreateState(state.c_str(), &second, &error), CreateStateResult::NameTaken);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"2_250_100_7.msgid"});
}

// -t looks and writes nothing: no state, no renaming.
TEST(MsgidSerial, AProbeMakesNothing) {
  ScratchDir dir;
  MakeDirectory(dir / "state");
  WriteFile(dir / ".skelda-msgid", SerialStateText(Now() + 1000));
  SerialStateRequest request;
  const std::string states = dir / "state", packets = dir.path() + "/";
  request.stateDirectory = states.c_str();
  request.origin = kOrigin;
  request.packetDirectory = packets.c_str();
  request.mode = SerialStateMode::Probe;
  SerialChoice choice;
  ASSERT_TRUE(ChooseSerialState(request, &choice));
  EXPECT_TRUE(choice.shared.usable);
  EXPECT_FALSE(choice.shared.present);
  EXPECT_TRUE(choice.oldState.usable);
  EXPECT_TRUE(ListDirectory(states).empty());
  EXPECT_TRUE(FileExists(dir / ".skelda-msgid"));
  EXPECT_FALSE(FileExists(dir / ".skelda-msgid.taken"));
}

}  // namespace
