// The LogFile through the real binary: one line a run, fields no name can
// forge, lines that never interleave or swallow each other, and a log that
// cannot be written never failing the post.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/build_info.h"
#include "support/test_support.h"

namespace {

TEST(Log, TheLogTellsWhatEachRunDid) {
  ToolSandbox sandbox;
  const std::string log = sandbox.Path("skelda.log");
  sandbox.WriteStandardConfig("LogFile " + log + "\n");
  ASSERT_EQ(sandbox.Post({"LOCAL.NEWS", "Joe Sysop", "All", "Weekly report"}, "body\n").status, 0);
  const std::string packet = sandbox.OutDir() + "/" + sandbox.Packets()[0];
  const std::string size = std::to_string(ReadFile(packet).size());
  ASSERT_EQ(sandbox.Post({"-n", "2:250/1.2", "Joe", "Sysop", "Hi"}, "x\n").status, 0);
  // A failure after the configuration was read: the message printed.
  sandbox.WriteStandardConfig("LogFile " + log + "\nPKTdir " + sandbox.Path("absent") + "\n");
  ASSERT_EQ(sandbox.Post({"LOCAL.NEWS", "Joe", "All", "S"}, "x\n").status, 3);

  const std::string text = ReadFile(log);
  const std::string stamp =
      "~~-"
      "???"
      "-~~ ~~:~~:~~ ";
  EXPECT_TRUE(MatchesShape(
      text,
      "= " + stamp +
          "echomail in LOCAL.NEWS from \"Joe Sysop\" to "
          "\"All\" subject \"Weekly report\" msgid ???????? packet \"" +
          packet + "\" (" + size +
          " bytes)\n"
          "= " +
          stamp +
          "netmail to 2:250/1.2 from \"Joe\" to "
          "\"Sysop\" subject \"Hi\" msgid ???????? packet \"*/out/########.PKT\" "
          "(* bytes)\n"
          "! " +
          stamp +
          "failed: Error creating */absent/########.PKT (*/absent/: No such file or directory)\n"))
      << text;
}

// A post a signal ends before its packet is published (Ctrl-C while the
// body is typed, a cron job killed) says so in the log: a failure, nothing
// posted; the signal still ends the run.
TEST(Log, APostEndedBySignalIsLoggedAsPostingNothing) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ToolSandbox sandbox;
    const std::string log = sandbox.Path("skelda.log");
    sandbox.WriteStandardConfig("LogFile " + log + "\n");
    const PipedPost post = StartPipedPost(sandbox, {"AREA", "F", "T", "S"});
    ASSERT_EQ(write(post.bodyWriter, "half a body\n", 12), 12);
    kill(post.child, signal);
    const ToolResult result = WaitProgram(post.child);
    close(post.bodyWriter);
    EXPECT_EQ(result.status, 128 + signal);
    EXPECT_TRUE(MatchesShape(ReadFile(log),
                             "! ~~-???"
                             "-~~ ~~:~~:~~ failed: ended by a signal (hangup, interrupt or "
                             "termination) before the packet was published: nothing was posted\n"))
        << signal << ": " << ReadFile(log);
    EXPECT_TRUE(sandbox.Packets().empty());
  }
}

// A name cannot make the log line say what did not happen: quotes and
// backslashes inside a quoted field, controls, C1 and bidi controls are
// escaped wherever they stand.
TEST(Log, NoFieldCanForgeTheLogLine) {
  ToolSandbox sandbox;
  const std::string log = sandbox.Path("skelda.log");
  sandbox.WriteStandardConfig("LogFile " + log + "\n");
  ASSERT_EQ(sandbox
                .Post({"AREA", "Joe\" to \"Evil", "All\\x22",
                       "S\xc2\x9b"
                       "2J\xe2\x80\xae\tend"},
                      "x\n")
                .status,
            0);
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find(" from \"Joe\\x22 to \\x22Evil\" to \"All\\x5Cx22\" subject "
                      "\"S\\xC2\\x9B2J\\xE2\\x80\\xAE\\x09end\" msgid "),
            std::string::npos)
      << text;
}

// A line that a full disk cut short never swallows the next run's line.
TEST(Log, ALogLineStartsOnALineOfItsOwn) {
  ToolSandbox sandbox;
  const std::string log = sandbox.Path("skelda.log");
  sandbox.WriteStandardConfig("LogFile " + log + "\n");
  WriteFile(log, "= 24-Dec-26 06:00:01 echomail in AR");
  ASSERT_EQ(sandbox.Post({"AREA", "F", "T", "S"}, "x\n").status, 0);
  ASSERT_EQ(sandbox.Post({"AREA", "F", "T", "S"}, "x\n").status, 0);
  const std::string text = ReadFile(log);
  EXPECT_TRUE(MatchesShape(text,
                           "= 24-Dec-26 06:00:01 echomail in AR\n= * echomail in AREA from "
                           "*\n= * echomail in AREA from *\n"))
      << text;
}

TEST(Log, PostsAtOnceNeverInterleaveTheirLogLines) {
  ToolSandbox sandbox;
  const std::string log = sandbox.Path("skelda.log");
  sandbox.WriteStandardConfig("LogFile " + log + "\n");
  std::vector<ToolRun> runs;
  for (int i = 0; i < 8; ++i)
    runs.push_back(sandbox.PostRun({"AREA", "From " + std::to_string(i), "All", "S"}, "x\n"));
  for (const ToolResult& result : RunPrograms(sandbox.Binary(), runs))
    EXPECT_EQ(result.status, 0) << result.out << result.err;
  const std::string text = ReadFile(log);
  int lines = 0;
  for (std::size_t start = 0; start < text.size(); ++lines) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(MatchesShape(text.substr(start, end - start),
                             "= * echomail in AREA from \"From ~\" to \"All\" subject \"S\" *"))
        << text.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_EQ(lines, 8);
}

TEST(Log, AnUnwritableLogNeverFailsThePost) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("LogFile " + sandbox.Path("no/such/dir/skelda.log") + "\n");
  const ToolResult result = sandbox.Post({"-q", "AREA", "F", "T", "S"}, "x\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "skelda: log " + sandbox.Path("no/such/dir/skelda.log") +
                            ": No such file or directory (the post is not affected)\n");
  EXPECT_EQ(sandbox.Packets().size(), 1u);

  // A post that failed is affected: the log's warning does not say otherwise.
  sandbox.WriteStandardConfig("LogFile " + sandbox.Path("no/such/dir/skelda.log") + "\nPKTdir " +
                              sandbox.Path("absent") + "\n");
  const ToolResult failed = sandbox.Post({"-q", "AREA", "F", "T", "S"}, "x\n");
  EXPECT_EQ(failed.status, 3);
  EXPECT_TRUE(MatchesShape(failed.err,
                           "skelda: Error creating */absent/########.PKT\n"
                           "skelda: */absent/: No such file or directory\n"
                           "skelda: log */no/such/dir/skelda.log: No such file or "
                           "directory\n"))
      << failed.err;
}

}  // namespace
