// -t through the real binary: the configuration read as a post reads it,
// what a post would do, and nothing read or written.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/build_info.h"
#include "support/test_support.h"

namespace {

const std::string kBanner = "Skelda 0.2 (c) 2026 the Skelda developers\n";
const std::string kUsage = " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename\n";

// -t reads the configuration as a post would, shows what a post would use,
// and checks what it would write, without reading standard input or
// writing anything.
TEST(TestConfig, TestConfigShowsWhatAPostWouldUseAndPostsNothing) {
  ToolSandbox sandbox;
  const std::string log = sandbox.Path("skelda.log");
  sandbox.WriteStandardConfig("Password S3cr3t\nCharset CP866\nAttr PK\nLogFile " + log + "\n");
  chmod(sandbox.ConfigPath().c_str(), 0600);
  WriteFile(sandbox.Path("body"), "a body that must stay unread\n");
  ASSERT_EQ(unlink(sandbox.StatePath().c_str()), 0);
  for (const char* option : {"-t", "--test-config"}) {
    ToolRun run = RunWithArgs({option});
    run.stdinPath = sandbox.Path("body");
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "configuration  " + sandbox.ConfigPath() +
                              "\n"
                              "Address        2:250/100.0\n"
                              "AddressFrom    2:250/100.7\n"
                              "PKTdir         " +
                              sandbox.OutDir() +
                              "/ (writable)\n"
                              "Origin         Skelda test station (2:250/100.7)\n"
                              "Attr           0x0081 (P private, K kill/sent)\n"
                              "MSGID serial   the counter of 2:250/100.7, " +
                              sandbox.StatePath() +
                              " (not there yet: the next post begins a new counter)\n"
                              "Password       set\n"
                              "Charset        CP866 (CHRS CP866 2), text taken as UTF-8\n"
                              "TZUTC          no\n"
                              "LogFile        " +
                              log +
                              " (made by the first post)\n"
                              "AttachDir      (none: a file sent with --attach goes into PKTdir)\n"
                              "the configuration is fine: a post would go into " +
                              sandbox.OutDir() + "/\n");
  }
  EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty());
  EXPECT_TRUE(ListDirectory(sandbox.Path("state")).empty());
  EXPECT_FALSE(FileExists(log));

  // What would fail a post fails the test, with the post's message and status.
  sandbox.WriteStandardConfig("PKTdir " + sandbox.Path("absent") + "\n");
  ToolResult result = sandbox.Post({"-t"});
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(MatchesShape(result.out, "*\nError creating */absent/########.PKT\n")) << result.out;
  EXPECT_EQ(result.err, FailureErr(result, "skelda: " + sandbox.Path("absent") +
                                               "/: No such file or directory\n"));
  sandbox.WriteStandardConfig("Bogus line\n");
  result = sandbox.Post({"-t"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "Invalid string in CFG-file: Bogus line\n");
  // -c counts as it does for a post.
  result = sandbox.Post({"-c", sandbox.Path("absent.CFG"), "-t"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "Can not open " + sandbox.Path("absent.CFG") + "\n");
}

// -t shows each word as the packet will hold it: converted into Charset
// (and read back from it), cut to its field, "?" where its input set
// defines a byte not; and it warns of them as the post does.
TEST(TestConfig, WordsAreShownAsThePacketWillHoldThem) {
  ToolSandbox sandbox;
  const std::string privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // "Привет"
  std::string zhe40;  // forty "Ж" in UTF-8, 80 bytes, 40 in CP866
  for (int i = 0; i < 40; ++i)
    zhe40 += "\xd0\x96";
  const struct {
    const char* what;
    std::string lines;
    std::string from, subject;
    std::string shown;    // the From and Subject lines
    std::string warning;  // a piece of standard error; empty: nothing on it
  } cases[] = {
      {"words in UTF-8 into CP866", "Charset CP866\n", "Joe", privet,
       "From           \"Joe\" at 2:250/100.7\nTo             \"T\" at 2:250/100.0\n"
       "Subject        \"" +
           privet + "\"\n",
       ""},
      {"a name cut after conversion", "Charset CP866\n", zhe40, "S",
       "From           \"" + zhe40.substr(0, 70) + "\" at",
       "the from name \"" + zhe40 + "\" is 40 bytes in the packet: cut to its first 35 bytes"},
      {"a subject not in the input set", "Charset CP866\n", "Joe", "caf\xe9",
       "Subject        \"caf?\"\n",
       "the subject \"caf\xe9\" holds 1 byte not valid in the input set UTF-8 (the default "
       "without InputCharset): each became \"?\""},
      {"8-bit words without Charset", "", "K\xc3\xa5re", "S", "From           \"K\xc3\xa5re\" at",
       "no Charset, and 8-bit bytes in the from name: the message goes out without a CHRS line"},
  };
  for (const auto& c : cases) {
    sandbox.WriteStandardConfig(c.lines);
    const ToolResult result = sandbox.Post({"-t", "AREA", c.from, "T", c.subject});
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << c.what << "\n" << result.out;
    if (c.warning.empty()) {
      EXPECT_EQ(result.err, "") << c.what;
    } else {
      EXPECT_NE(result.err.find(c.warning), std::string::npos) << c.what << "\n" << result.err;
    }
  }
}

// Words given to -t are judged as a post judges them, and the message a
// post of them would write is shown; the status stays the post's. A log the
// post could not write is said in the last line too.
TEST(TestConfig, WordsGivenAreJudgedAsAPostJudgesThem) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("Attr P\n");
  ToolResult result = sandbox.Post({"-t", "-n", "2:250", "Joe", "Boss", "Subj"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBanner + "Invalid address 2:250\n");
  result = sandbox.Post({"-t", "AREA", "Joe"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBanner + kUsage);

  result = sandbox.Post(
      {"-t", "--crash", "-n", "2:5020/1.3@fidonet", "Joe", "Boss", std::string(75, 's'), "PL"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Message        netmail to 2:5020/1.3\n"
                            "From           \"Joe\" at 2:250/100.7\n"
                            "To             \"Boss\" at 2:5020/1.3\n"
                            "Subject        \"" +
                            std::string(71, 's') +
                            "\"\n"
                            "Attributes     0x0103 (P private, L local, crash)\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.err, "skelda: the subject \"" + std::string(75, 's') +
                            "\" is 75 bytes in the packet: cut to its first 71 bytes (its field "
                            "holds 71)\n");
  result = sandbox.Post({"-t", "LOCAL.CHAT", "Joe", "All", "Hi"});
  EXPECT_NE(result.out.find("Message        echomail in LOCAL.CHAT\n"
                            "From           \"Joe\" at 2:250/100.7\n"
                            "To             \"All\" at 2:250/100.0\n"),
            std::string::npos)
      << result.out;

  MakeDirectory(sandbox.Path("log"));
  ASSERT_EQ(mkfifo(sandbox.Path("log/skelda.log").c_str(), 0600), 0);
  sandbox.WriteStandardConfig("LogFile " + sandbox.Path("log/skelda.log") + "\n");
  result = sandbox.Post({"-t"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(MatchesShape(result.out, "*\nthe configuration is fine: a post would go into " +
                                           sandbox.OutDir() + "/, but not be logged (log " +
                                           sandbox.Path("log/skelda.log") +
                                           ": not a regular file)\n"))
      << result.out;
  EXPECT_TRUE(sandbox.Packets().empty());
}

}  // namespace
