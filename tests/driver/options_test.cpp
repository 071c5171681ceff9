// The command line a Unix user expects, through the real binary: help and
// version, long options, named mistakes, warnings for words that mean
// nothing, the packet's path, and the log.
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

TEST(Options, HelpAndVersionStandAloneOnStandardOutput) {
  ToolSandbox sandbox;  // no configuration: nothing is read
  for (const char* option : {"--help", "-h"}) {
    const ToolResult result = sandbox.Post({option, "AREA", "F", "T", "S"}, "unread\n");
    EXPECT_EQ(result.status, 0) << option;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("Usage: skelda [OPTION]... EchoArea", 0), 0u) << result.out;
    for (const char* named :
         {"-n ADDRESS FromName", "-c, --config FILE", "-n, --netmail ADDRESS", "-q, --quiet",
          "-p, --print-path", "-h, --help", "-V, --version", "SKELDA_CONFIG",
          SKELDA_SYSCONFDIR "/skelda/skelda.CFG", "skelda(1)"}) {
      EXPECT_NE(result.out.find(named), std::string::npos) << named;
    }
  }
  for (const char* option : {"--version", "-V"}) {
    const ToolResult result = sandbox.Post({option});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "skelda " SKELDA_VERSION "\n");
  }
  EXPECT_TRUE(sandbox.Packets().empty());
  EXPECT_EQ(ListDirectory(sandbox.Path("bin")), std::vector<std::string>{"skelda"});
}

TEST(Options, LongFormsMeanWhatTheShortOnesDo) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const std::string config = sandbox.ConfigPath();
  const std::vector<std::vector<std::string>> forms = {
      {"--quiet", "--config", config, "AREA", "F", "T", "S"},
      {"--quiet", "--config=" + config, "--", "AREA", "F", "T", "S"},
      {"--quiet", "--netmail", "2:250/1", "F", "T", "S"},
      {"--quiet", "--netmail=2:250/1", "F", "T", "S"},
  };
  for (const auto& args : forms) {
    const ToolResult result = sandbox.Post(args, "body\n");
    EXPECT_EQ(result.status, 0) << args[1] << result.out << result.err;
    EXPECT_EQ(result.out, "") << args[1];
    EXPECT_EQ(result.err, "") << args[1];
  }
  EXPECT_EQ(sandbox.Packets().size(), 4u);
}

TEST(Options, MistakesAreNamedBeforeTheUsageLine) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const std::string hint = " (skelda --help lists the options)\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-x", "AREA", "F", "T", "S"}, "skelda: unknown option '-x'" + hint},
      {{"-qz", "AREA", "F", "T", "S"}, "skelda: unknown option '-z'" + hint},
      {{"--frobnicate", "AREA", "F", "T", "S"}, "skelda: unknown option '--frobnicate'" + hint},
      {{"-c"}, "skelda: option '-c' needs a value" + hint},
      {{"--config"}, "skelda: option '--config' needs a value" + hint},
      {{"--netmail"}, "skelda: option '--netmail' needs a value" + hint},
      {{"--quiet=yes", "AREA", "F", "T", "S"}, "skelda: option '--quiet' takes no value" + hint},
      {{"-\x1b[2J", "AREA", "F", "T", "S"}, "skelda: unknown option '-\\x1B'" + hint},
      {{"AREA", "F", "T"}, ""},  // only words missing: the usage line says it
  };
  for (const auto& c : cases) {
    const ToolResult result = sandbox.Post(c.args);
    EXPECT_EQ(result.status, 1) << c.args[0];
    EXPECT_EQ(result.out, kBanner + kUsage) << c.args[0];
    EXPECT_EQ(result.err, c.err + FailureErr(result)) << c.args[0];
  }
  EXPECT_TRUE(sandbox.Packets().empty());
}

// A cron job that discards standard output, or a script that captures it,
// still learns why a run failed: every failure says its message on standard
// error as well, in the same words.
TEST(Options, EveryFailureIsSaidOnStandardError) {
  ToolSandbox sandbox;
  sandbox.WriteConfig("Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " + sandbox.OutDir() +
                      "\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"-n", "2:250/", "Joe", "Boss", "Subj"}, 1, "Invalid address 2:250/"},
      {{"AREA", "F", "T"}, 1, "Usage: Skelda EchoArea FromName ToName Subj [attr] < filename"},
      {{"", "F", "T", "S"}, 1, "Invalid area tag "},
      {{"AREA", "F", "T", "S"}, 2, "Missing Origin line in CFG file"},
  };
  for (const auto& c : cases) {
    const ToolResult result = sandbox.Post(c.args);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_EQ(result.err, "skelda: " + c.message + "\n") << c.message;
    EXPECT_EQ(FailureErr(result), result.err) << "the same words as on standard output";
  }
}

TEST(Options, WordsThatMeanNothingAreWarnedAbout) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"AREA", "Joe Sysop", "All", "Weekly report"}, ""},
      {{"AREA", "Joe Sysop", "All", "Weekly report", "pk"}, ""},
      {{"-n", "2:250/1", "Joe", "All", "Hi", "PL"}, ""},
      {{"AREA", "Joe", "Sysop", "All", "Weekly report"},
       "skelda: attribute word \"Weekly report\" has characters that are not attribute letters "
       "(P, T, K, L)\n"},
      {{"AREA", "F", "T", "S", "P", "extra"},
       "skelda: ignored 1 word after the attribute word: \"extra\" (quote names that contain "
       "blanks)\n"},
      {{"-q", "AREA", "Joe", "Sysop", "All", "Weekly", "report"},
       "skelda: attribute word \"Weekly\" has characters that are not attribute letters (P, T, K, "
       "L)\nskelda: ignored 1 word after the attribute word: \"report\" (quote names that contain "
       "blanks)\n"},
      {{"-n", "2:250/1", "F", "T", "S", "P", "a", "b"},
       "skelda: ignored 2 words after the attribute word: \"a\" \"b\" (quote names that contain "
       "blanks)\n"},
  };
  for (const auto& c : cases) {
    const ToolResult result = sandbox.Post(c.args, "body\n");
    EXPECT_EQ(result.status, 0) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args.back();
  }
  EXPECT_EQ(sandbox.Packets().size(), std::size(cases));
}

TEST(Options, PrintPathNamesThePublishedPacket) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  for (const bool quiet : {false, true}) {
    std::vector<std::string> args = {"-p", "AREA", "F", "T", "S"};
    if (quiet) args.insert(args.begin(), "-q");
    const ToolResult result = sandbox.Post(args, "body\n");
    ASSERT_EQ(result.status, 0);
    const std::string packet = sandbox.OutDir() + "/" + sandbox.Packets().back();
    EXPECT_EQ(result.out, (quiet ? "" : kBanner) + packet + "\n");
    unlink(packet.c_str());
  }
  // Nothing is printed for a post that failed.
  sandbox.WriteConfig("Address 2:250/100\n");
  const ToolResult result = sandbox.Post({"-qp", "AREA", "F", "T", "S"});
  EXPECT_EQ(result.out, kBanner + "Missing Origin line in CFG file\n");
}

// -p prints the path's real bytes for a script to use; only a terminal
// sees a control byte in it escaped.
TEST(Options, PrintPathGivesTheRealPathUnlessOnATerminal) {
  ToolSandbox sandbox;
  const std::string directory = sandbox.Path("in\x1b[1m");
  MakeDirectory(directory);
  sandbox.WriteConfig(
      "Address 2:250/100\nAddressFrom 2:250/100.7\nOrigin o (2:250/100.7)\nPKTdir " + directory +
      "\n");
  ToolResult result = sandbox.Post({"-q", "-p", "AREA", "F", "T", "S"}, "x\n");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  ASSERT_FALSE(result.out.empty());
  const std::string path = result.out.substr(0, result.out.size() - 1);
  EXPECT_TRUE(MatchesShape(path, directory + "/########.PKT")) << path;
  EXPECT_TRUE(FileExists(path)) << path;

  // On a terminal (script(1) gives the post one).
  if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) here";
  const std::string command = "'" + sandbox.Binary() + "' -q -p AREA F T S </dev/null";
  ToolRun run = RunWithArgs({"-q", "-e", "-c", command, "/dev/null"});
  run.environment = {"SKELDA_STATE_DIR=" + sandbox.Path("state")};
  result = RunProgram("script", run);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
  EXPECT_TRUE(MatchesShape(result.out, sandbox.Path("in\\x1B[1m") + "/########.PKT\r\n"))
      << result.out;
}

TEST(Options, TheLogTellsWhatEachRunDid) {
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
      text, "= " + stamp +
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
                stamp + "failed: Error creating */absent/########.PKT\n"))
      << text;
}

// A name cannot make the log line say what did not happen: quotes and
// backslashes inside a quoted field, controls, C1 and bidi controls are
// escaped wherever they stand.
TEST(Options, NoFieldCanForgeTheLogLine) {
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
TEST(Options, ALogLineStartsOnALineOfItsOwn) {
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

TEST(Options, PostsAtOnceNeverInterleaveTheirLogLines) {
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

TEST(Options, AnUnwritableLogNeverFailsThePost) {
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

namespace {

// A configuration of the standard lines with one more, posted through the
// binary: the message on stdout and the reason on stderr.
ToolResult PostWithLine(ToolSandbox& sandbox, const std::string& line) {
  sandbox.WriteConfig("Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " + sandbox.OutDir() +
                      "\n" + line + "\nOrigin o (2:250/100.7)\n");
  return sandbox.Post({"AREA", "F", "T", "S"}, "x\n");
}

TEST(Options, ConfigurationErrorsAreLocated) {
  ToolSandbox sandbox;
  const std::string at = "skelda: " + sandbox.ConfigPath() + ":4: ";
  const struct {
    std::string line, out, reason;
  } cases[] = {
      {"AdressFrom 2:250/100.7", "Invalid string in CFG-file: AdressFrom 2:250/100.7",
       "unknown key \"AdressFrom\" (did you mean \"AddressFrom\"?)"},
      {"Orgin Station", "Invalid string in CFG-file: Orgin Station",
       "unknown key \"Orgin\" (did you mean \"Origin\"?)"},
      {"Frobnicate yes", "Invalid string in CFG-file: Frobnicate yes",
       "unknown key \"Frobnicate\""},
      {"AddressFrom", "Invalid string in CFG-file: AddressFrom", "\"AddressFrom\" needs a value"},
      {"SerialFile", "Invalid SerialFile line in CFG file", "\"SerialFile\" needs a value"},
      {"Password 123456789", "Invalid Password line in CFG file", "a Password is 1 to 8 bytes"},
      {"TZUTC maybe", "Invalid TZUTC line in CFG file", "TZUTC takes yes or no"},
      {"Charset KOI8-R", "Invalid Charset line in CFG file",
       "Charset takes UTF-8, CP437, CP850, CP852, CP865, CP866, CP1250, CP1251, CP1252, LATIN-1, "
       "LATIN-2, LATIN-5 or LATIN-9"},
      {"Address 2:250/x", "Invalid address 2:250/x", "an address is written zone:net/node[.point]"},
      {"InputCharset UTF-16", "Invalid InputCharset line in CFG file",
       "InputCharset takes a Charset identifier, or an iconv name of a set that writes ASCII as "
       "ASCII and decodes no other byte to a control character"},
  };
  for (const auto& c : cases) {
    const ToolResult result = PostWithLine(sandbox, c.line);
    EXPECT_EQ(result.status, 2) << c.line;
    EXPECT_EQ(result.out, kBanner + c.out + "\n") << c.line;
    EXPECT_EQ(result.err, FailureErr(result, at + c.reason + "\n")) << c.line;
  }
}

// Whatever names a password keeps its value to itself: on standard output,
// on standard error and in the log, however the key is spelt or glued.
TEST(Options, NoPasswordLikeLineShowsItsValue) {
  ToolSandbox sandbox;
  const std::string log = sandbox.Path("skelda.log");
  const struct {
    std::string line, shown, reason;
  } cases[] = {
      {"Pasword S3cr3t", "Pasword ********",
       "unknown key \"Pasword\" (did you mean \"Password\"?)"},
      {"Password=S3cr3t", "Password ********",
       "\"Password\" and its value are separated by blanks, not \"=\""},
      {"password:S3cr3t", "password ********",
       "\"password\" and its value are separated by blanks, not \":\""},
      {"PASSWRD S3cr3t", "PASSWRD ********",
       "unknown key \"PASSWRD\" (did you mean \"Password\"?)"},
      {"Passwort S3cr3t", "Passwort ********",
       "unknown key \"Passwort\" (did you mean \"Password\"?)"},
      {"PktPassword S3cr3t", "PktPassword ********", "unknown key \"PktPassword\""},
      {"LinkPassword S3cr3t", "LinkPassword ********", "unknown key \"LinkPassword\""},
      {"Password_S3cr3t", "Password ********",
       "\"Password\" and its value are separated by blanks, not \"_\""},
      {"Password\xc2\xa0S3cr3t", "Password ********",
       "\"Password\" and its value are separated by blanks"},
      {"Pass S3cr3t", "Pass ********", "unknown key \"Pass\""},
      {"Pwd S3cr3t", "Pwd ********", "unknown key \"Pwd\""},
      {"pw S3cr3t", "pw ********", "unknown key \"pw\""},
      {"PASSWD=S3cr3t", "PASSWD ********", "unknown key \"PASSWD\" (did you mean \"Password\"?)"},
  };
  for (const auto& c : cases) {
    sandbox.WriteConfig("LogFile " + log + "\nAddress 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " +
                        sandbox.OutDir() + "\n" + c.line + "\nOrigin o (2:250/100.7)\n");
    const ToolResult result = sandbox.Post({"AREA", "F", "T", "S"}, "x\n");
    EXPECT_EQ(result.status, 2) << c.line;
    EXPECT_EQ(result.out, kBanner + "Invalid string in CFG-file: " + c.shown + "\n") << c.line;
    EXPECT_EQ(result.err,
              FailureErr(result, "skelda: " + sandbox.ConfigPath() + ":5: " + c.reason + "\n"))
        << c.line;
    const std::string logged = ReadFile(log);
    EXPECT_NE(logged.find("failed: Invalid string in CFG-file: " + c.shown + "\n"),
              std::string::npos)
        << logged;
    EXPECT_EQ(logged.find("S3cr3t"), std::string::npos) << logged;
    unlink(log.c_str());
  }
  // A configuration saved with carriage returns alone is one long line: the
  // message echoes it, but nothing after the password's key.
  sandbox.WriteConfig("Address 2:250/100\rPassword S3cr3t\rAddressFrom 2:250/100.7\r");
  const ToolResult result = sandbox.Post({"AREA", "F", "T", "S"}, "x\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, kBanner + "Invalid address 2:250/100Password ********\n");
  EXPECT_EQ(result.err.find("S3cr3t"), std::string::npos) << result.err;

  // Nor the rest of a password line cut at 189 bytes.
  const ToolResult cut = PostWithLine(sandbox, "Password x" + std::string(185, ' ') + "S3cr3tTail");
  EXPECT_EQ(cut.status, 2);
  EXPECT_EQ(cut.out, kBanner + "Invalid string in CFG-file: ********\n");
  EXPECT_EQ(cut.err.find("S3cr3t"), std::string::npos) << cut.err;
}

// An address the configuration takes as it reads it, but that its writer
// hardly meant: a number that wraps around, or no node at all.
TEST(Options, AddressesThatWrapOrStopShortAreWarnedAbout) {
  ToolSandbox sandbox;
  const std::string at = "skelda: " + sandbox.ConfigPath() + ":4: ";
  const struct {
    std::string line, warning;
  } cases[] = {
      {"Address 2:250/65536",
       "Address \"2:250/65536\" is read as 2:250/0.0 (a number above 32767 "
       "wraps around)"},
      {"Address 2:250/40000.1",
       "Address \"2:250/40000.1\" is read as 2:250/-25536.1 (a number "
       "above 32767 wraps around)"},
      {"Address 2:250/", "Address \"2:250/\" is read as 2:250/0.0 (it has no node number)"},
      {"Address 2:250", "Address \"2:250\" is read as 2:250/0.0 (it has no node number)"},
      {"Address 2 # the hub", "Address \"2\" is read as 2:0/0.0 (it has no node number)"},
      {"Address 2:70000/ x",
       "Address \"2:70000/\" is read as 2:4464/0.0 (a number above 32767 "
       "wraps around; it has no node number)"},
      // (And the origin line names another node now: that is said too.)
      {"AddressFrom 2:5020/",
       "AddressFrom \"2:5020/\" is read as 2:5020/0.0 (it has no node number)\nskelda: " +
           sandbox.ConfigPath() +
           ":5: the origin line's address 2:250/100.7 is neither the packet's origin 2:5020/0.0 "
           "nor "
           "the message's: replies and gateways go to another node"},
      {"Address 2:250/100 ; main hub", ""},
      {"Address 2:250/100.", ""},
  };
  for (const auto& c : cases) {
    const ToolResult result = PostWithLine(sandbox, c.line);
    EXPECT_EQ(result.status, 0) << c.line << result.out;
    EXPECT_EQ(result.err, c.warning.empty() ? "" : at + c.warning + "\n") << c.line;
  }
  // The address as read is the one posted with.
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[6]));
  EXPECT_NE(packet.text.find("\x01MSGID: 2:5020/0.0 "), std::string::npos) << packet.text;
}

// What a set-up gets wrong that the post can tell: a password every user
// can read, a configuration every user can write (refused: it could send
// the packets anywhere), an origin line without this station's address, an
// Attr word with a remark in it. The post itself stays as the lines say.
TEST(Options, SetUpMistakesAreSaid) {
  ToolSandbox sandbox;
  const std::string where = "skelda: " + sandbox.ConfigPath() + ": ";
  const std::string at5 = "skelda: " + sandbox.ConfigPath() + ":5: ";
  const std::string standard = "Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " +
                               sandbox.OutDir() + "\nOrigin Station (2:250/100.7)\n";
  const struct {
    const char* what;
    std::string config;
    mode_t mode;
    int status;
    std::string err;
  } cases[] = {
      {"a password every user can read", standard + "Password SECRET\n", 0644, 0,
       where + "holds a Password and is readable by every user (chmod 640 or 600)\n"},
      {"a password for the owner and the group", standard + "Password SECRET\n", 0640, 0, ""},
      {"writable by every user", standard, 0666, 2,
       "skelda: Can not open " + sandbox.ConfigPath() + "\n" + where +
           "is writable by every user (chmod o-w " + sandbox.ConfigPath() + ")\n"},
      {"an origin without an address", standard + "Origin Station\n", 0644, 0,
       at5 + "the origin line has no address in parentheses: gateways and some tossers cannot "
             "tell the author's node\n"},
      {"another node's origin", standard + "Origin Station (2:5020/1)\n", 0644, 0,
       at5 + "the origin line's address 2:5020/1.0 is neither the packet's origin 2:250/100.7 "
             "nor the message's: replies and gateways go to another node\n"},
      {"a node's address for its point", standard + "Origin Station (2:250/100)\n", 0644, 0, ""},
      {"a remark after Attr", standard + "Attr PL  # private local\n", 0644, 0,
       where.substr(0, where.size() - 2) +
           ":5: attribute word \"PL  # private local\" has characters that are not attribute "
           "letters (P, T, K, L)\n"},
  };
  for (const auto& c : cases) {
    sandbox.WriteConfig(c.config);
    ASSERT_EQ(chmod(sandbox.ConfigPath().c_str(), c.mode), 0);
    const ToolResult result = sandbox.Post({"-q", "AREA", "F", "T", "S"}, "x\n");
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.err, c.err) << c.what;
  }
  // An origin given with -o is the option's, not the file's.
  sandbox.WriteConfig(standard);
  chmod(sandbox.ConfigPath().c_str(), 0644);
  const ToolResult optioned =
      sandbox.Post({"-q", "-o", "Origin=Station", "AREA", "F", "T", "S"}, "x\n");
  EXPECT_EQ(optioned.status, 0);
  EXPECT_EQ(optioned.err,
            "skelda: -o Origin=Station: the origin line has no address in parentheses: gateways "
            "and some tossers cannot tell the author's node\n");
  // Every letter of the remark counted, as the warning says: P, T, L.
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[5]));
  EXPECT_EQ(Word(packet.messageHeader, 10), 0x0121u);
  EXPECT_EQ(sandbox.Packets().size(), 7u) << "the refused configuration posted nothing";
}

TEST(Options, AByteOrderMarkAndLongLinesAreHandled) {
  ToolSandbox sandbox;
  sandbox.WriteConfig(
      "\xef\xbb\xbf"
      "Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " +
      sandbox.OutDir() + "\nOrigin o (2:250/100.7)\n");
  ToolResult result = sandbox.Post({"AREA", "F", "T", "S"}, "x\n");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.err, "");

  // 189 bytes and its line feed is no long line; 200 bytes are two lines.
  sandbox.WriteStandardConfig("; " + std::string(187, 'x') + "\n");
  result = sandbox.Post({"AREA", "F", "T", "S"}, "x\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  sandbox.WriteStandardConfig("; " + std::string(198, 'x') + "\n");
  result = sandbox.Post({"AREA", "F", "T", "S"}, "x\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, kBanner + "Invalid string in CFG-file: " + std::string(11, 'x') + "\n");
  EXPECT_EQ(result.err, "skelda: " + sandbox.ConfigPath() +
                            ":5: line longer than 189 bytes, read as several lines\n" +
                            FailureErr(result, "skelda: " + sandbox.ConfigPath() +
                                                   ":5: unknown key \"xxxxxxxxxxx\"\n"));
}

TEST(Options, InputCharsetTakesCharsetIdentifiers) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("Charset CP850\nInputCharset LATIN-1\n");
  ASSERT_EQ(sandbox.Post({"AREA", "F", "T", "S"}, "\xe9t\xe9\n").status, 0);
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]));
  EXPECT_NE(packet.text.find("\x82t\x82\r"), std::string::npos) << ToHex(packet.text);
}

}  // namespace

namespace {

// A packet posted with the given configuration lines, names and body.
std::string PostedPacket(ToolSandbox& sandbox, const std::string& lines,
                         const std::vector<std::string>& args, const std::string& body) {
  sandbox.WriteStandardConfig(lines);
  const ToolResult result = sandbox.Post(args, body);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  return sandbox.OutDir() + "/" + sandbox.Packets().back();
}

TEST(Options, TheViewerTakesOptionsAnywhere) {
  ToolSandbox sandbox;
  const std::string packet = PostedPacket(sandbox, "", {"AREA", "F", "T", "S"}, "body\n");
  ToolResult result = RunProgram(kBuiltViewer, RunWithArgs({packet, "--check"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(MatchesShape(result.out,
                           "*: 0 errors, 0 warnings: tossers take this packet\n"
                           "1 packet checked: 0 with errors, 0 with warnings only\n"))
      << result.out;
  // After "--" even "--check" is a file name.
  result = RunProgram(kBuiltViewer, RunWithArgs({"--", "--check"}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "skelda-view: --check: cannot be read: No such file or directory\n");
  result = RunProgram(kBuiltViewer, RunWithArgs({"--frobnicate", packet}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "skelda-view: unknown option '--frobnicate' (skelda-view --help lists them)\n"
            "skelda-view: Usage: skelda-view [--check [-q]] [--show-password] [--raw] PACKET...\n");
  result = RunProgram(kBuiltViewer, RunWithArgs({}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "skelda-view: Usage: skelda-view [--check [-q]] [--show-password] [--raw] PACKET...\n");
  for (const char* option : {"-h", "--help"}) {
    result = RunProgram(kBuiltViewer, RunWithArgs({option}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("Usage: skelda-view [OPTION]... PACKET...\n", 0), 0u);
    EXPECT_NE(result.out.find("--raw"), std::string::npos);
  }
  for (const char* option : {"-V", "--version"}) {
    result = RunProgram(kBuiltViewer, RunWithArgs({option}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "skelda-view " SKELDA_VERSION "\n");
  }
  // Output that cannot be written is a failure.
  for (const char* mode : {"--check", "--raw"}) {
    ToolRun run = RunWithArgs({mode, packet});
    run.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    EXPECT_EQ(RunProgram(kBuiltViewer, run).status, 2) << mode;
  }
}

TEST(Options, TheViewerDecodesTextThroughItsChrsLine) {
  ToolSandbox sandbox;
  // "Привет" posted as CP866: shown as UTF-8 again; --raw shows the bytes.
  const std::string privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
  const std::string cp866 =
      PostedPacket(sandbox, "Charset CP866\n", {"AREA", privet, "T", "S"}, privet + "\n");
  ToolResult result = RunProgram(kBuiltViewer, RunWithArgs({cp866}));
  EXPECT_NE(result.out.find("  from        \"" + privet + "\"\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("    " + privet + "\\r\n"), std::string::npos) << result.out;
  result = RunProgram(kBuiltViewer, RunWithArgs({"--raw", cp866}));
  EXPECT_NE(result.out.find("    \\x8F" + Hex("e0 a8 a2 a5 e2") + "\\r\n"), std::string::npos)
      << result.out;

  // Without a CHRS line: UTF-8 as it is, other 8-bit bytes escaped.
  const std::string plain =
      PostedPacket(sandbox, "", {"AREA", "K\xc3\xa5re", "T", "S"}, "caf\xe9 \xc3\xa9t\xc3\xa9\n");
  result = RunProgram(kBuiltViewer, RunWithArgs({plain}));
  EXPECT_NE(result.out.find("  from        \"K\xc3\xa5re\"\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("    caf\\xE9 \xc3\xa9t\xc3\xa9\\r\n"), std::string::npos)
      << result.out;
  result = RunProgram(kBuiltViewer, RunWithArgs({"--raw", plain}));
  EXPECT_NE(result.out.find("    caf\xe9 \xc3\xa9t\xc3\xa9\\r\n"), std::string::npos) << result.out;
}

}  // namespace

namespace {

// -t reads the configuration as a post would, shows what a post would use,
// and checks what it would write, without reading standard input or
// writing anything.
TEST(Options, TestConfigShowsWhatAPostWouldUseAndPostsNothing) {
  ToolSandbox sandbox;
  const std::string log = sandbox.Path("skelda.log");
  sandbox.WriteStandardConfig("Password S3cr3t\nCharset CP866\nAttr PK\nLogFile " + log + "\n");
  chmod(sandbox.ConfigPath().c_str(), 0600);
  WriteFile(sandbox.Path("body"), "a body that must stay unread\n");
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
                              "MSGID serial   " +
                              sandbox.StatePath() +
                              ", shared by every post from 2:250/100.7 (made by the first "
                              "post)\n"
                              "Password       set\n"
                              "Charset        CP866 (CHRS CP866 2), text taken as UTF-8\n"
                              "TZUTC          no\n"
                              "LogFile        " +
                              log +
                              " (made by the first post)\n"
                              "the configuration is fine: a post would go into " +
                              sandbox.OutDir() + "/\n");
  }
  EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty());
  EXPECT_FALSE(FileExists(sandbox.Path("state")));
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

}  // namespace

namespace {

// The one packet a post wrote into directory.
Packet OnlyPacketIn(const std::string& directory) {
  const std::vector<std::string> names = ListDirectory(directory);
  std::vector<std::string> packets;
  for (const std::string& name : names) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".PKT") packets.push_back(name);
  }
  EXPECT_EQ(packets.size(), 1u) << directory;
  return packets.empty() ? Packet{} : ParsePacket(ReadFile(directory + "/" + packets[0]));
}

// Every key given for one post with -o, each seen in the packet's bytes (or
// where the key puts them); the configuration file stays as it is.
TEST(Options, OptionsSetAnyKeyForOnePost) {
  ToolSandbox sandbox;
  MakeDirectory(sandbox.Path("other"));
  const std::string log = sandbox.Path("skelda.log");
  const std::string serial = sandbox.Path("serial");
  const struct {
    std::vector<std::string> options;
    std::string directory;  // where the packet goes; empty: out/
    std::string (*seen)(const Packet&);
    std::string expected;
  } cases[] = {
      {{"-o", "Address=2:250/200"},
       "",
       [](const Packet& p) {
         return ToHex(p.header.substr(2, 2)) + ToHex(p.messageHeader.substr(4, 2));
       },
       ToHex(Hex("c8 00 c8 00"))},
      {{"-o", "AddressFrom=2:250/100.9"},
       "",
       [](const Packet& p) { return ToHex(p.header.substr(50, 2)); },
       ToHex(Hex("09 00"))},
      {{"--option", "PKTdir=" + sandbox.Path("other")},
       "other",
       [](const Packet& p) { return std::to_string(p.header.size()); },
       "58"},
      {{"--option=Origin=Another line (2:250/100.7)"},
       "",
       [](const Packet& p) { return p.text.substr(p.text.rfind(" * Origin: ")); },
       " * Origin: Another line (2:250/100.7)\r"},
      {{"-o", "Attr=K"},
       "",
       [](const Packet& p) { return ToHex(p.messageHeader.substr(10, 2)); },
       ToHex(Hex("81 00"))},
      {{"-o", "Charset=CP866"},
       "",
       [](const Packet& p) {
         return p.text.substr(p.text.find("\x01"
                                          "CHRS:"),
                              15);
       },
       "\x01"
       "CHRS: CP866 2\r"},
      {{"-o", "Charset=CP850", "-o", "InputCharset=LATIN-1"},
       "",
       [](const Packet& p) { return ToHex(p.from); },
       ToHex("\x82")},
      {{"-o", "TZUTC=yes"},
       "",
       [](const Packet& p) {
         return std::to_string(p.text.find("\x01TZUTC: ") != std::string::npos);
       },
       "1"},
      // A later one for a key of one value replaces the earlier.
      {{"-o", "Address=2:250/1", "-o", "Address=2:250/2"},
       "",
       [](const Packet& p) { return ToHex(p.header.substr(2, 2)); },
       ToHex(Hex("02 00"))},
  };
  for (const auto& c : cases) {
    sandbox.WriteStandardConfig("Attr P\n");
    const std::string directory =
        c.directory.empty() ? sandbox.OutDir() : sandbox.Path(c.directory);
    std::vector<std::string> args = c.options;
    for (const char* word : {"AREA", "\xe9", "T", "S"})
      args.push_back(word);
    const ToolResult result = sandbox.Post(args, "x\n");
    ASSERT_EQ(result.status, 0) << c.options.back() << result.out << result.err;
    EXPECT_EQ(c.seen(OnlyPacketIn(directory)), c.expected) << c.options.back();
    for (const std::string& name : ListDirectory(directory)) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".PKT")
        unlink((directory + "/" + name).c_str());
    }
  }
  // Keys whose effect is beside the packet: the serial file and the log.
  sandbox.WriteStandardConfig();
  ASSERT_EQ(sandbox
                .Post({"-o", "SerialFile=" + serial, "-o", "LogFile=" + log, "AREA", "F", "T", "S"},
                      "x\n")
                .status,
            0);
  EXPECT_EQ(ReadFile(serial).size(), 9u);
  EXPECT_NE(ReadFile(log).find(" echomail in AREA "), std::string::npos);
  // A fifth word still replaces the attribute word, -o Attr included.
  ASSERT_EQ(sandbox.Post({"-o", "Attr=K", "AREA", "F", "T", "S", "L"}, "x\n").status, 0);
  const Packet last = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets().back()));
  EXPECT_EQ(Word(last.messageHeader, 10), 0x0100u);
  // The lines a file lacks may come from -o: they count as its last lines.
  sandbox.WriteConfig("Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " + sandbox.OutDir() +
                      "\n");
  const ToolResult withOrigin =
      sandbox.Post({"-o", "Origin=Station (2:250/100.7)", "AREA", "F", "T", "S"}, "x\n");
  EXPECT_EQ(withOrigin.status, 0) << withOrigin.out << withOrigin.err;
}

// An -o line is judged as a line of the file would be, and named as the
// option; one that is no KEY=VALUE is a mistake of the command line.
TEST(Options, OptionsAreJudgedAsConfigurationLines) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const struct {
    std::vector<std::string> options;
    int status;
    std::string out, err;
  } cases[] = {
      {{"-o", "Bogus=1"},
       2,
       "Invalid string in CFG-file: Bogus 1",
       "skelda: -o Bogus=1: unknown key \"Bogus\"\n"},
      {{"-o", "Adress=2:250/1"},
       2,
       "Invalid string in CFG-file: Adress 2:250/1",
       "skelda: -o Adress=2:250/1: unknown key \"Adress\" (did you mean \"Address\"?)\n"},
      {{"-o", "Address=*"},
       2,
       "Invalid address *",
       "skelda: -o Address=*: an address is written zone:net/node[.point]\n"},
      {{"-o", "Charset="},
       2,
       "Invalid Charset line in CFG file",
       "skelda: -o Charset=: \"Charset\" needs a value\n"},
      // The process list shows every argument to every local user.
      {{"-o", "Password=S3cr3t"},
       1,
       " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename",
       "skelda: option '-o Password=********' would show the password in the process list to "
       "every user: keep it in the configuration file (Password SECRET), mode 640 (skelda --help "
       "lists the options)\n"},
      {{"--option=pktPasswort=S3cr3t"},
       1,
       " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename",
       "skelda: option '-o pktPasswort=********' would show the password in the process list to "
       "every user: keep it in the configuration file (pktPasswort SECRET), mode 640 (skelda "
       "--help lists the options)\n"},
      // What no configuration line can hold: CR, LF, 0x1A.
      {{"-o", "Origin=Station (2:250/100.7)\r\x01SEEN-BY: 250/1"},
       1,
       " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename",
       "skelda: option '-o Origin=Station (2:250/100.7)\\x0D\\x01SEEN-BY: 250/1' holds a carriage "
       "return, a line feed or 0x1A, which no configuration line can hold (skelda --help lists "
       "the options)\n"},
      {{"-o", "PKTdir=/tmp\n"},
       1,
       " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename",
       "skelda: option '-o PKTdir=/tmp\\x0A' holds a carriage return, a line feed or 0x1A, which "
       "no configuration line can hold (skelda --help lists the options)\n"},
      {{"-o", "Origin=a\x1a"},
       1,
       " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename",
       "skelda: option '-o Origin=a\\x1A' holds a carriage return, a line feed or 0x1A, which no "
       "configuration line can hold (skelda --help lists the options)\n"},
      {{"-o", "Password S3cr3t"},
       1,
       " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename",
       "skelda: option '-o Password ********' is not KEY=VALUE (-o Charset=CP866) (skelda --help "
       "lists the options)\n"},
      {{"-o", "=x"},
       1,
       " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename",
       "skelda: option '-o =x' is not KEY=VALUE (-o Charset=CP866) (skelda --help lists the "
       "options)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    for (const char* word : {"AREA", "F", "T", "S"})
      args.push_back(word);
    const ToolResult result = sandbox.Post(args, "x\n");
    EXPECT_EQ(result.status, c.status) << c.options.back();
    EXPECT_EQ(result.out, kBanner + c.out + "\n") << c.options.back();
    // After the mistake or the reason, the message again (FailureErr).
    const std::string message = c.out.substr(c.out.find_first_not_of(' '));
    EXPECT_EQ(result.err, c.status == 1 ? c.err + "skelda: " + message + "\n"
                                        : "skelda: " + message + "\n" + c.err)
        << c.options.back();
    EXPECT_EQ((result.out + result.err).find("S3cr3t"), std::string::npos);
  }
  EXPECT_TRUE(sandbox.Packets().empty());
  // -t refuses a password from -o as a post does, never showing the value.
  const ToolResult tested = sandbox.Post({"-o", "Password=S3cr3t", "-t"});
  EXPECT_EQ(tested.status, 1);
  EXPECT_EQ((tested.out + tested.err).find("S3cr3t"), std::string::npos);
}

// The netmail flags: Crash and Hold in the attribute word, DIR and IMM in
// one FLAGS line after the addressing lines; none of them on an echomail.
TEST(Options, NetmailFlagsGoIntoTheAttributeWordAndAFlagsLine) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const struct {
    std::vector<std::string> flags;
    unsigned attributes;
    std::string flagsLine;  // the line between FMPT and MSGID; "" for none
  } cases[] = {
      {{}, 0x0001, ""},
      {{"--crash"}, 0x0003, ""},
      {{"--hold"}, 0x0201, ""},
      {{"--direct"},
       0x0001,
       "\x01"
       "FLAGS DIR\r"},
      {{"--immediate"},
       0x0001,
       "\x01"
       "FLAGS IMM\r"},
      {{"--immediate", "--direct", "--crash"},
       0x0003,
       "\x01"
       "FLAGS DIR IMM\r"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.flags;
    for (const char* word : {"-n", "2:5020/1", "Joe", "Sysop", "Hi", "P"})
      args.push_back(word);
    ASSERT_EQ(sandbox.Post(args, "x\n").status, 0);
    const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets().back()));
    const std::string what = c.flags.empty() ? "none" : c.flags[0];
    EXPECT_EQ(Word(packet.messageHeader, 10), c.attributes) << what;
    EXPECT_EQ(packet.text.find("\x01INTL 2:5020/1 2:250/100\r\x01"
                               "FMPT 7\r" +
                               c.flagsLine + "\x01MSGID: "),
              0u)
        << what << ": " << packet.text;
  }
  const std::size_t posted = sandbox.Packets().size();
  // Sent at once and held for pickup at the same time: a mistake.
  for (const char* other : {"--crash", "--immediate"}) {
    const ToolResult result =
        sandbox.Post({"--hold", other, "-n", "2:5020/1", "Joe", "Sysop", "Hi"}, "x\n");
    EXPECT_EQ(result.status, 1) << other;
    EXPECT_EQ(result.err, "skelda: options '--hold' and '" + std::string(other) +
                              "' contradict each other: one waits for the node to call, the other "
                              "sends at once (skelda --help lists the options)\n" +
                              FailureErr(result))
        << other;
  }
  for (const char* flag : {"--crash", "--hold", "--direct", "--immediate"}) {
    const ToolResult result = sandbox.Post({flag, "AREA", "F", "T", "S"}, "x\n");
    EXPECT_EQ(result.status, 1) << flag;
    EXPECT_EQ(result.err, "skelda: option '" + std::string(flag) +
                              "' is for a netmail (-n ADDRESS) (skelda --help lists the "
                              "options)\n" +
                              FailureErr(result))
        << flag;
  }
  EXPECT_EQ(sandbox.Packets().size(), posted);
}

}  // namespace

namespace {

// --check over an inbound: a total after the packets' lines; -q keeps only
// the packets with findings, and the total.
TEST(Options, TheCheckTotalsItsPacketsAndQuietKeepsOnlyTheirFindings) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ASSERT_EQ(sandbox.Post({"AREA", "F", "T", "S"}, "x\n").status, 0);
  const std::string clean = sandbox.OutDir() + "/" + sandbox.Packets()[0];
  std::string bytes = ReadFile(clean);
  const std::string warned = sandbox.Path("warned.PKT");
  WriteFile(warned, bytes.replace(bytes.find(" (2:250/100.7)"), 14, std::string(14, ' ')));
  const std::string broken = sandbox.Path("broken.PKT");
  WriteFile(broken, ReadFile(clean) + "junk");
  const std::string absent = sandbox.Path("absent.PKT");

  ToolResult result =
      RunProgram(kBuiltViewer, RunWithArgs({"--check", clean, warned, broken, absent}));
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(MatchesShape(
      result.out, clean + ": 0 errors, 0 warnings: tossers take this packet\n" + warned +
                      ":~*: message 1: warning: *\n" + warned +
                      ": 0 errors, 1 warning: tossers take this packet\n" + broken +
                      ":~*: error: *\n" + broken +
                      ": 1 error, 0 warnings: a tosser does not take this packet as it is\n"
                      "3 packets checked: 1 with errors, 1 with warnings only; 1 could "
                      "not be read\n"))
      << result.out;
  EXPECT_EQ(result.err, "skelda-view: " + absent + ": cannot be read: No such file or directory\n");

  for (const char* quiet : {"-q", "--quiet"}) {
    result = RunProgram(kBuiltViewer, RunWithArgs({quiet, "--check", clean, warned, broken}));
    EXPECT_EQ(result.status, 1) << "an error is still an error";
    EXPECT_TRUE(MatchesShape(
        result.out, warned + ":~*: message 1: warning: *\n" + warned +
                        ": 0 errors, 1 warning: tossers take this packet\n" + broken +
                        ":~*: error: *\n" + broken +
                        ": 1 error, 0 warnings: a tosser does not take this packet as it is\n"
                        "3 packets checked: 1 with errors, 1 with warnings only\n"))
        << result.out;
  }
  result = RunProgram(kBuiltViewer, RunWithArgs({"-q", "--check", clean}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "1 packet checked: 0 with errors, 0 with warnings only\n");
  // Without --check there is nothing for -q to leave out.
  result = RunProgram(kBuiltViewer, RunWithArgs({"-q", clean}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.rfind("skelda-view: -q goes with --check\n", 0), 0u) << result.err;
}

}  // namespace

namespace {

// What the bash completion offers for a command line, the cursor at its
// end: the candidates, one a line, sorted.
std::string Completions(const char* script, const char* function, const std::string& command,
                        const std::string& line, const std::string& directory) {
  const std::string source = std::string(SKELDA_SOURCE_DIR) + "/completion/" + script;
  // COMP_WORDS as bash splits them, "=" a word of its own.
  const std::string program = "source '" + source +
                              "'\n"
                              "COMP_WORDBREAKS=$' \\t\\n\"\\'><=;|&(:'\n"
                              "COMP_LINE=\"$1\"; COMP_POINT=${#COMP_LINE}\n"
                              "read -ra COMP_WORDS <<< \"$(sed 's/=/ = /g' <<< \"$COMP_LINE\")\"\n"
                              "[[ $COMP_LINE == *' ' || $COMP_LINE == *= ]] && COMP_WORDS+=('')\n"
                              "COMP_WORDS[0]=\"$2\"; COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
                              "compopt() { :; }\n" +
                              function + "\nprintf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
  ToolRun run = RunWithArgs({"-c", program, "bash", line, command});
  run.directory = directory;
  const ToolResult result = RunProgram("bash", run);
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

TEST(Options, BashCompletesOptionsKeysCharsetsAndPackets) {
  ToolSandbox sandbox;
  const std::string skelda = sandbox.Binary();
  const auto complete = [&](const std::string& line) {
    return Completions("skelda", "_skelda", skelda, line, sandbox.Path(""));
  };
  EXPECT_EQ(complete("skelda --ho"), "--hold\n");
  EXPECT_EQ(complete("skelda --te"), "--test-config\n");
  EXPECT_EQ(complete("skelda -o Addr"), "Address=\nAddressFrom=\n");
  EXPECT_EQ(complete("skelda -o Charset=CP86"), "CP865\nCP866\n");
  EXPECT_EQ(complete("skelda -o InputCharset=LATIN-"), "LATIN-1\nLATIN-2\nLATIN-5\nLATIN-9\n");
  EXPECT_EQ(complete("skelda --option=TZ"), "TZUTC=\n");
  EXPECT_EQ(complete("skelda -c bi"), "bin\n");

  MakeDirectory(sandbox.Path("in"));
  WriteFile(sandbox.Path("in/a.pkt"), "");
  WriteFile(sandbox.Path("in/B.PKT"), "");
  WriteFile(sandbox.Path("in/notes.txt"), "");
  EXPECT_EQ(
      Completions("skelda-view", "_skelda_view", kBuiltViewer, "skelda-view in/", sandbox.Path("")),
      "in/B.PKT\nin/a.pkt\n");
  EXPECT_EQ(Completions("skelda-view", "_skelda_view", kBuiltViewer, "skelda-view --ch",
                        sandbox.Path("")),
            "--check\n");
}

}  // namespace
