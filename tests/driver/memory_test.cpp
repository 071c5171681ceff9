// Running out of memory at every allocation in turn, through the real
// binaries: a preloaded library fails the Nth allocation, for N = 1, 2, ...
// until a run meets none. Each run must end as its stage ends on failure, or
// post whole; never crash, never leave a temporary, never spoil the state.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The sanitizers bring an allocator of their own, in front of the one the
// library fails.
#define SKIP_UNDER_SANITIZERS() \
  if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator stands in front of the fault library"

constexpr int kMostAllocations = 3000;

const std::string kBanner = "Skelda 0.2 (c) 2026 the Skelda developers\n";

// Whether the run of a post, with the Nth allocation failed, ended as the
// policy says.
void ExpectStageEnd(const ToolResult& result, const ToolSandbox& sandbox, int n,
                    const std::string& what) {
  const std::string where = what + ", allocation " + std::to_string(n);
  ASSERT_LT(result.status, 128) << where << ": a signal";
  if (result.status == 0) {
    EXPECT_EQ(sandbox.Packets().size(), 1u) << where;
    if (sandbox.Packets().size() == 1) {
      const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]));
      EXPECT_EQ(packet.end, std::string(2, '\0')) << where;
    }
  } else {
    EXPECT_TRUE(result.status == 2 || result.status == 3) << where << ": " << result.status;
    EXPECT_TRUE(sandbox.Packets().empty()) << where;
    EXPECT_GT(result.out.size(), kBanner.size()) << where << ": no message\n" << result.out;
    EXPECT_NE(result.err.find("out of memory"), std::string::npos)
        << where << ": " << result.out << result.err;
  }
  for (const std::string& name : Leftovers(sandbox)) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << where << ": " << name << " left";
  }
}

struct PostSetup {
  const char* what;
  std::string lines;
  std::vector<std::string> args;
  bool reported = false;  // with -p and a LogFile: a published packet is named in both
};

// A published packet's path is the last line on standard output, and the
// log's last line names it.
void ExpectReported(const ToolResult& result, const ToolSandbox& sandbox, const std::string& log,
                    const std::string& where) {
  if (result.status != 0 || sandbox.Packets().size() != 1) return;
  const std::string path = sandbox.OutDir() + "/" + sandbox.Packets()[0];
  EXPECT_TRUE(
      result.out.size() >= path.size() + 1 &&
      result.out.compare(result.out.size() - path.size() - 1, std::string::npos, path + "\n") == 0)
      << where << ": the path is missing\n"
      << result.out;
  const std::string logged = FileExists(log) ? ReadFile(log) : "";
  EXPECT_NE(logged.find(" packet \"" + path + "\" ("), std::string::npos)
      << where << ": the log line is missing\n"
      << logged;
}

TEST(Memory, EveryAllocationFailureEndsAsItsStageEnds) {
  SKIP_UNDER_SANITIZERS();
  const PostSetup setups[] = {
      {"an echomail", "", {"SKELDA.TEST", "Joe Sysop", "All", "Hello"}},
      {"a netmail", "", {"-n", "2:250/1.2", "Joe Sysop", "Sysop", "Hello", "P"}},
      {"Charset, TZUTC and Password",
       "Charset CP866\nTZUTC yes\nPassword SECRET\n",
       {"SKELDA.TEST", "\xd0\x96", "All", "\xd0\x96"}},
      {"-p and a LogFile", "", {"-q", "-p", "SKELDA.TEST", "Joe Sysop", "All", "Hello"}, true},
  };
  for (const PostSetup& setup : setups) {
    ToolSandbox sandbox;
    const std::string log = sandbox.Path("skelda.log");
    sandbox.WriteStandardConfig(setup.lines + (setup.reported ? "LogFile " + log + "\n" : ""));
    const std::string report = sandbox.Path("injected");
    int n = 1;
    for (; n <= kMostAllocations; ++n) {
      unlink(report.c_str());
      ToolRun run = sandbox.PostRun(setup.args, "A body\n\xd0\x96\n");
      run.fault = "alloc:" + std::to_string(n);
      run.environment = {"SKELDA_TEST_FAULT_REPORT=" + report};
      const ToolResult result = RunProgram(sandbox.Binary(), run);
      const bool injected = FileExists(report);
      ExpectStageEnd(result, sandbox, n, setup.what);
      if (setup.reported) {
        ExpectReported(result, sandbox, log,
                       std::string(setup.what) + ", allocation " + std::to_string(n));
        unlink(log.c_str());
      }
      for (const std::string& name : sandbox.Packets())
        unlink((sandbox.OutDir() + "/" + name).c_str());
      if (!injected) {
        EXPECT_EQ(result.status, 0) << setup.what;
        break;
      }
    }
    EXPECT_LT(n, kMostAllocations) << setup.what << ": the sweep never ended";
    EXPECT_GT(n, 20) << setup.what << ": suspiciously few allocations";
    // The state survived every run: the next post gets the next serial.
    const ToolResult after = sandbox.Post(setup.args, "after\n");
    EXPECT_EQ(after.status, 0) << setup.what << after.out << after.err;
  }
}

// What the message for running out of memory names comes from the
// command line or a file, like any other message's: its control bytes never
// reach the terminal.
TEST(Memory, TheMessageForWantOfMemoryShowsNoControlByte) {
  SKIP_UNDER_SANITIZERS();
  ToolSandbox sandbox;
  const std::string config = sandbox.Path("odd\x1b]0;x\x07.CFG");
  sandbox.WriteStandardConfig();
  ASSERT_EQ(rename(sandbox.ConfigPath().c_str(), config.c_str()), 0);
  const std::string report = sandbox.Path("injected");
  int failed = 0;
  int n = 1;
  for (; n <= kMostAllocations; ++n) {
    unlink(report.c_str());
    ToolRun run = sandbox.PostRun({"-c", config, "AREA", "F", "T", "S"}, "x\n");
    run.fault = "alloc:" + std::to_string(n);
    run.environment = {"SKELDA_TEST_FAULT_REPORT=" + report};
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    if (!FileExists(report)) break;
    EXPECT_EQ((result.out + result.err).find('\x1b'), std::string::npos)
        << "allocation " << n << ":\n"
        << result.out << result.err;
    // Once the configuration is chosen, the message names it, escaped.
    if (result.status == 2 && result.out.find("odd") != std::string::npos) {
      ++failed;
      EXPECT_NE(result.out.find("odd\\x1B]0;x\\x07.CFG\n"), std::string::npos) << result.out;
      EXPECT_NE(result.err.find("odd\\x1B]0;x\\x07.CFG: out of memory\n"), std::string::npos)
          << result.err;
    }
  }
  EXPECT_LT(n, kMostAllocations);
  EXPECT_GT(failed, 0) << "no allocation failed while the configuration was read";
}

TEST(Memory, TheViewerNeverCrashesForWantOfMemory) {
  SKIP_UNDER_SANITIZERS();
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("Charset CP866\n");
  ASSERT_EQ(sandbox.Post({"SKELDA.TEST", "\xd0\x96", "All", "S"}, "\xd0\x96\n").status, 0);
  const std::string packet = sandbox.OutDir() + "/" + sandbox.Packets()[0];
  const std::string report = sandbox.Path("injected");
  for (const char* mode : {"--check", "--raw", "--show-password"}) {
    int n = 1;
    for (; n <= kMostAllocations; ++n) {
      unlink(report.c_str());
      ToolRun run;
      run.args = {mode, packet};
      run.fault = "alloc:" + std::to_string(n);
      run.environment = {"SKELDA_TEST_FAULT_REPORT=" + report};
      const ToolResult result = RunProgram(kBuiltViewer, run);
      const std::string where = std::string(mode) + ", allocation " + std::to_string(n);
      ASSERT_LT(result.status, 128) << where;
      if (!FileExists(report)) {
        EXPECT_EQ(result.status, 0) << where;
        break;
      }
      EXPECT_TRUE(result.status == 0 || result.status == 2) << where << ": " << result.out;
      if (result.status == 2) {
        EXPECT_NE((result.out + result.err).find("out of memory"), std::string::npos)
            << where << ": " << result.out << result.err;
      }
      // A packet that ran out of memory on the way is counted in the total
      // as one that could not be read, never as checked nor left out.
      const bool packetFailed =
          result.err.find(": cannot be read: out of memory") != std::string::npos;
      if (std::string(mode) == "--check" && packetFailed &&
          result.out.find(" checked: ") != std::string::npos) {
        EXPECT_TRUE(MatchesShape(result.out,
                                 "*0 packets checked: 0 with errors, 0 with warnings only; 1 could "
                                 "not be read\n"))
            << where << ": " << result.out;
      }
    }
    EXPECT_LT(n, kMostAllocations) << mode;
  }
}

}  // namespace
