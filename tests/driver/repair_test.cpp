// skelda-view --repair through its command line: a new packet only, never
// over a file; its words and their mistakes; and, with the view and the
// check, a packet larger than any limit streamed from a pipe.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string kUsage =
    "skelda-view: Usage: skelda-view [--check [-q]] [--show-password] [--raw] "
    "PACKET|DIRECTORY... | --findings | --repair [--for hpt|crashmail] PACKET... -o "
    "OUT|DIRECTORY\n";

// A posted packet with four bytes after its end, which hpt refuses.
std::string RefusedPacket(ToolSandbox& sandbox, const std::string& config = "") {
  sandbox.WriteStandardConfig(config);
  const ToolResult posted = sandbox.Post({"SKELDA.TEST", "Joe", "All", "Hi"}, "Hello\n");
  EXPECT_EQ(posted.status, 0) << posted.out << posted.err;
  const std::string path = sandbox.Path("refused.bad");
  WriteFile(path, ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]) + "junk");
  return path;
}

TEST(Repair, WritesANewPacketOnlyAndSaysWhatItDid) {
  ToolSandbox sandbox;
  const std::string refused = RefusedPacket(sandbox);
  const std::string bytes = ReadFile(refused);
  const std::string out = sandbox.Path("mended.pkt");
  ToolResult result = RunProgram(kBuiltViewer, RunWithArgs({"--repair", refused, "-o", out}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "message 1: kept\n"
            "packet: mended: the 4 bytes after its end dropped\n" +
                out + ": 1 message written (1 kept, 0 mended)\n");
  EXPECT_EQ(ReadFile(out), bytes.substr(0, bytes.size() - 4));
  EXPECT_EQ(ReadFile(refused), bytes) << "the refused packet is never changed";
  // An OUT that exists is never written over, whatever it is.
  WriteFile(out, "mine");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--repair", refused, "-o", out},
        std::vector<std::string>{"--repair", refused, "--output=" + out},
        std::vector<std::string>{"--repair", refused, "-o", refused}}) {
    result = RunProgram(kBuiltViewer, RunWithArgs(args));
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_EQ(result.err, "skelda-view: " + args.back().substr(args.back().find('/')) +
                              ": exists already; the repair writes a new file only\n");
  }
  EXPECT_EQ(ReadFile(out), "mine");
  symlink("nowhere", sandbox.Path("link.pkt").c_str());
  result =
      RunProgram(kBuiltViewer, RunWithArgs({"--repair", refused, "-o", sandbox.Path("link.pkt")}));
  EXPECT_EQ(result.status, 2) << "a dangling link is a name taken";
  // Nothing of a repair stays behind but its packet.
  result = RunProgram(kBuiltViewer, RunWithArgs({"--repair", "--for=hpt", refused,
                                                 "--output=" + sandbox.Path("again.pkt")}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("message 1: already stored by hpt\n"), std::string::npos) << result.out;
  for (const std::string& name : ListDirectory(sandbox.Path(""))) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST(Repair, MistakenWordsAreRefused) {
  ToolSandbox sandbox;
  const std::string refused = RefusedPacket(sandbox);
  const std::string out = sandbox.Path("out.pkt");
  struct Case {
    std::vector<std::string> args;
    std::string said;  // before the usage line
  } const cases[] = {
      {{"--repair", refused}, "skelda-view: --repair needs -o OUT\n"},
      {{"--repair", "-o", out}, "skelda-view: --repair takes a packet\n"},
      {{"--repair", refused, refused, "-o", out},
       "skelda-view: --repair of several packets needs -o DIRECTORY\n"},
      {{"--for", "hpt", refused}, "skelda-view: --for and -o go with --repair\n"},
      {{refused, "-o", out}, "skelda-view: --for and -o go with --repair\n"},
      {{"--repair", "--for", "fastecho", refused, "-o", out},
       "skelda-view: --for takes hpt or crashmail, not 'fastecho'\n"},
      {{"--repair", "--check", refused, "-o", out}, "skelda-view: --repair goes without --check\n"},
  };
  for (const Case& c : cases) {
    const ToolResult result = RunProgram(kBuiltViewer, RunWithArgs(c.args));
    EXPECT_EQ(result.status, 2) << c.said;
    EXPECT_EQ(result.err, c.said + kUsage);
    EXPECT_FALSE(FileExists(out)) << c.said;
  }
  // An OUT in a directory that is not there.
  const ToolResult result = RunProgram(
      kBuiltViewer, RunWithArgs({"--repair", refused, "-o", sandbox.Path("no/out.pkt")}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "skelda-view: " + sandbox.Path("no/out.pkt") +
                            ": cannot be written: No such file or directory\n");
}

TEST(Repair, APacketWithAPasswordIsKeptFromOtherUsers) {
  ToolSandbox sandbox;
  const std::string refused = RefusedPacket(sandbox, "Password secret\n");
  const std::string out = sandbox.Path("out.pkt");
  umask(022);
  ASSERT_EQ(RunProgram(kBuiltViewer, RunWithArgs({"--repair", refused, "-o", out})).status, 0);
  struct stat info {};
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07, 0u) << std::oct << info.st_mode;
  EXPECT_EQ(ReadFile(out).substr(26, 8), std::string("secret\0\0", 8));
}

// The large packet: a Type 2+ header from 2:250/100.7 to 2:250/100, and
// one echomail whose text is three control lines of 53 bytes, 300 blocks
// of 13108 lines of 80 bytes with a two-byte character in each, and 34
// bytes of tear and origin line: 314592087 bytes, its zero at 314592193
// (after the 58-byte header, the 34 of the message's and 14 of fields).
constexpr int kBlocks = 300;
constexpr std::size_t kLargeText = 53 + kBlocks * 13108u * 80u + 34;

void WriteLargePacket(int fd) {
  std::string start =
      Hex("64 00 64 00 ea 07 0b 00 19 00 06 00 00 00 01 00 00 00 02 00 fa 00 fa 00 00 00"
          "00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 01 00 00 01 00 02 00 02 00 07 00 00 00"
          "00 00 00 00") +
      Hex("02 00 64 00 64 00 fa 00 fa 00 00 00 00 00") + "25 Dec 26  06:00:01" + '\0' + "All" +
      '\0' + "Sysop" + '\0' + "Big" + '\0' +
      "AREA:BIG\r\x01MSGID: 2:250/100.7 12345678\r\x01"
      "CHRS: UTF-8 4\r";
  std::string block;
  for (int line = 0; line < 13108; ++line)
    block += std::string(69, 'x') + "\xc3\xa9" + std::string(8, 'y') + "\r";
  const std::string end = "--- \r * Origin: Big (2:250/100.7)\r" + std::string(3, '\0');
  const auto put = [fd](const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t wrote = write(fd, bytes.data() + at, bytes.size() - at);
      if (wrote <= 0) return false;
      at += static_cast<std::size_t>(wrote);
    }
    return true;
  };
  bool fine = put(start);
  for (int written = 0; fine && written < kBlocks; ++written)
    fine = put(block);
  if (fine) put(end);
  close(fd);
}

// More than any size a packet was once refused for, from a pipe: the view,
// the check and the repair read it as it streams.
TEST(Repair, APacketLargerThanAnyLimitStreamsFromAPipe) {
  ScratchDir dir;
  const std::string text = std::to_string(kLargeText);
  const std::string end = std::to_string(58 + 34 + 14 + kLargeText + 1);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> wrapper;
    std::string tail;  // how the output ends
  } const cases[] = {
      {{"-"},
       {"bash", "-c", "set -o pipefail; \"$@\" | tail -n 3", "bash"},
       "     * Origin: Big (2:250/100.7)\\r\n  text        " + text + " bytes in all\n" +
           "end of packet at offset " + end + "\n"},
      {{"--check", "-"}, {}, "1 packet checked: 0 with errors, 0 with warnings only\n"},
      {{"--repair", "-", "-o", dir / "big.pkt"}, {}, ": 1 message written (1 kept, 0 mended)\n"},
  };
  for (const Case& c : cases) {
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    ToolRun run = RunWithArgs(c.args);
    run.stdinFd = pipe_ends[0];
    run.wrapper = c.wrapper;
    const int child = StartProgram(kBuiltViewer, run);
    close(pipe_ends[0]);
    std::thread writer(WriteLargePacket, pipe_ends[1]);
    const ToolResult result = WaitProgram(child);
    writer.join();
    EXPECT_EQ(result.status, 0) << c.args[0] << "\n" << result.err;
    ASSERT_GE(result.out.size(), c.tail.size()) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - c.tail.size()), c.tail) << c.args[0];
  }
  struct stat info {};
  ASSERT_EQ(stat((dir / "big.pkt").c_str(), &info), 0);
  EXPECT_EQ(static_cast<std::size_t>(info.st_size), 58 + 34 + 14 + kLargeText + 3);
}

}  // namespace
