/*
 * Checks the choice of a post's serial, first as a pure function of the last serial and the clock,
 * then through a state file in a scratch directory. Successive issues are linked only by that
 * file: each must go past the serial the one before left there.
 */
#include "packet/msgid_serial.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "support/test_support.h"

namespace {

TEST(MsgidSerial, TheClockUnlessAlreadyUsed) {
  struct Case {
    bool issuedBefore;
    std::uint32_t last, now, serial;
  } cases[] = {
      {false, 0, 0x2F3A1B4C, 0x2F3A1B4C},
      {true, 0x2F3A1B4B, 0x2F3A1B4C, 0x2F3A1B4C},
      {true, 0x2F3A1B4C, 0x2F3A1B4C, 0x2F3A1B4D},  // a second post in the same second
      {true, 0x2F3A1B60, 0x2F3A1B4C, 0x2F3A1B61},  // a burst ran ahead, or the clock went back
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextMsgidSerial(c.issuedBefore, c.last, c.now), c.serial);
  }
}

TEST(MsgidSerial, SuccessivePostsGetConsecutiveSerials) {
  ScratchDir dir;
  const std::string state = dir / MSGID_STATE_NAME;
  const auto before = static_cast<std::uint32_t>(std::time(nullptr));
  std::uint32_t first = 0, second = 0, third = 0;
  ASSERT_TRUE(IssueMsgidSerial(state.c_str(), &first));
  ASSERT_TRUE(IssueMsgidSerial(state.c_str(), &second));
  ASSERT_TRUE(IssueMsgidSerial(state.c_str(), &third));
  EXPECT_GE(first, before);
  // The clock may tick between the reading above and the first issue, hence the slack of two.
  EXPECT_LE(first, before + 2);
  // Holds within one second too: issued at T, the next two get T+1 and T+2, ahead of the clock.
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(third, first + 2);

  char expected[16];
  std::snprintf(expected, sizeof expected, "%08lx\n", static_cast<unsigned long>(third));
  EXPECT_EQ(ReadFile(dir / MSGID_STATE_NAME), expected);
}

TEST(MsgidSerial, ALaterSerialOnFileWins) {
  ScratchDir dir;
  // Far ahead of the clock, so the stored serial plus one must win.
  WriteFile(dir / MSGID_STATE_NAME, "fffffff0\n");
  std::uint32_t serial = 0;
  ASSERT_TRUE(IssueMsgidSerial((dir / MSGID_STATE_NAME).c_str(), &serial));
  EXPECT_EQ(serial, 0xfffffff1u);
}

TEST(MsgidSerial, AStateFileThatCannotBeTrustedFailsThePost) {
  // In turn: no hex number, seven digits, no newline, text after the newline, a digit that isn't
  // hex.
  const char* broken[] = {"garbage\n", "2f3a1b4", "2f3a1b4c", "2f3a1b4c\nmore", "2f3a1b4g\n"};
  for (const char* text : broken) {
    ScratchDir dir;
    WriteFile(dir / MSGID_STATE_NAME, text);
    std::uint32_t serial = 0;
    EXPECT_FALSE(IssueMsgidSerial((dir / MSGID_STATE_NAME).c_str(), &serial)) << text;
    EXPECT_EQ(ReadFile(dir / MSGID_STATE_NAME), text) << "left as it was";
  }

  // The directory is never made, so no state can be kept there and the issue must fail.
  ScratchDir dir;
  std::uint32_t serial = 0;
  EXPECT_FALSE(IssueMsgidSerial((dir / "absent/.skelda-msgid").c_str(), &serial));
}

}  // namespace
