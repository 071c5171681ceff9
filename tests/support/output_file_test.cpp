/*
 * Tests buffered output against real files: what was put must arrive whole and in order, creating
 * a file must leave an existing one alone, and a failed write must still be reported at the end.
 */
#include "support/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/test_support.h"

namespace {

TEST(OutputFile, SmallAndLargePutsArriveInOrder) {
  ScratchDir dir;
  OutputFile out;
  int error = 0;
  AttachOutputFile(out, PlatformCreateNew((dir / "out").c_str(), &error));
  ASSERT_TRUE(out.file.IsOpen());

  std::string expected;
  // One text is larger than the buffer and one smaller than half of it, so that puts both overrun
  // the buffer and share it.
  const std::string large(OUTPUT_BUFFER_SIZE + 3, 'L');
  const std::string medium(OUTPUT_BUFFER_SIZE / 2 - 1, 'M');
  for (int round = 0; round < 3; ++round) {
    OutputPutText(out, "head");
    OutputPutByte(out, 0);
    OutputPut(out, large.data(), large.size());
    OutputPut(out, medium.data(), medium.size());
    expected += std::string("head") + '\0' + large + medium;
  }
  ASSERT_TRUE(OutputFinish(out));
  EXPECT_TRUE(ReadFile(dir / "out") == expected);
}

TEST(OutputFile, CreateNewNeverOpensAnExistingFile) {
  ScratchDir dir;
  WriteFile(dir / "taken", "waiting packet");
  int error = 0;
  FileHandle file = PlatformCreateNew((dir / "taken").c_str(), &error);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(ReadFile(dir / "taken"), "waiting packet");

  file = PlatformCreateNew((dir / "no/such/dir").c_str(), &error);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(error, ENOENT);
}

TEST(OutputFile, AFailedWriteSticks) {
  OutputFile out;
  AttachOutputFile(out, PlatformOpenRead("/dev/null"));  // open, but not for writing
  ASSERT_TRUE(out.file.IsOpen());
  // The put itself reports nothing; the failure shows at the flush, and finishing repeats it.
  OutputPutText(out, "lost");
  EXPECT_FALSE(OutputFlush(out));
  EXPECT_TRUE(out.failed);
  EXPECT_FALSE(OutputFinish(out));
}

}  // namespace
