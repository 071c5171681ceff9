// The command line a Unix user expects, through the real binary: help and
// version, long options, named mistakes, warnings for words that mean
// nothing, the netmail flags and the packet's path.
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
// What standard error adds after a netmail's mistake.
const std::string kNetmailForm =
    "skelda: -n: a netmail is posted as skelda [OPTION]... -n ADDRESS FromName ToName Subj "
    "[attr] < body\n";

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
          SKELDA_SYSCONFDIR "/skelda/skelda.CFG", "skelda(1)", "$SKELDA_STATE_DIR",
          "\n  " SKELDA_STATEDIR "\n", "Keys -o takes: Address "}) {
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
  // The two --netmail rows give no --config and so rely on the sandbox's default configuration.
  // The "--" in the second row ends the options without becoming a word itself. A new row needs at
  // least two elements, since the messages below print args[1].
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
  // One packet for each of the four rows; nothing is unlinked between them.
  EXPECT_EQ(sandbox.Packets().size(), 4u);
}

TEST(Options, MistakesAreNamedBeforeTheUsageLine) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const std::string hint = " (skelda --help lists the options)\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
    std::string reason = "";  // the line after the usage line
  } cases[] = {
      {{"-x", "AREA", "F", "T", "S"}, "skelda: unknown option '-x'" + hint},
      {{"-qz", "AREA", "F", "T", "S"}, "skelda: unknown option '-z'" + hint},
      {{"--frobnicate", "AREA", "F", "T", "S"}, "skelda: unknown option '--frobnicate'" + hint},
      {{"-c"}, "skelda: option '-c' needs a value" + hint},
      {{"--config"}, "skelda: option '--config' needs a value" + hint},
      {{"--netmail"}, "skelda: option '--netmail' needs a value" + hint, kNetmailForm},
      {{"--quiet=yes", "AREA", "F", "T", "S"}, "skelda: option '--quiet' takes no value" + hint},
      {{"-\x1b[2J", "AREA", "F", "T", "S"}, "skelda: unknown option '-\\x1B'" + hint},
      {{"AREA", "F", "T"}, ""},  // only words missing: the usage line says it
  };
  for (const auto& c : cases) {
    const ToolResult result = sandbox.Post(c.args);
    EXPECT_EQ(result.status, 1) << c.args[0];
    EXPECT_EQ(result.out, kBanner + kUsage) << c.args[0];
    EXPECT_EQ(result.err, c.err + FailureErr(result, c.reason)) << c.args[0];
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
    std::string reason = "";  // the reason line after it, if any
  } cases[] = {
      {{"-n", "2:250/", "Joe", "Boss", "Subj"},
       1,
       "Invalid address 2:250/",
       "skelda: -n: a netmail address is written zone:net/node[.point], every number from 0 to "
       "32767, a domain after @ if you like (2:5020/1, 2:5020/1.3, 2:5020/1@fidonet)\n"},
      {{"--netmail=", "Joe", "Boss", "Subj"},
       1,
       "Invalid address ",
       "skelda: -n: the address is empty: a netmail address is written zone:net/node[.point], "
       "every number from 0 to 32767, a domain after @ if you like (2:5020/1, 2:5020/1.3, "
       "2:5020/1@fidonet)\n"},
      {{"AREA", "F", "T"}, 1, "Usage: Skelda EchoArea FromName ToName Subj [attr] < filename"},
      {{"", "F", "T", "S"}, 1, "Invalid area tag "},
      {{"AREA", "F", "T", "S"}, 2, "Missing Origin line in CFG file"},
  };
  for (const auto& c : cases) {
    const ToolResult result = sandbox.Post(c.args);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_EQ(result.err, "skelda: " + c.message + "\n" + c.reason) << c.message;
    EXPECT_EQ(FailureErr(result, c.reason), result.err) << "the same words as on standard output";
  }
}

TEST(Options, WordsThatMeanNothingAreWarnedAbout) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  // Words are taken by position. In AREA, Joe, Sysop, All, "Weekly report" the unquoted name
  // shifts the rest: Joe is the sender, Sysop the recipient, All the subject, and "Weekly report"
  // lands in the attribute word, which draws the warning. An empty err means that nothing at all
  // may be said.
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
    // A warning does not stop the post: each row must still succeed, even with -q, which does not
    // silence the warnings either.
    EXPECT_EQ(result.status, 0) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args.back();
  }
  // Taken from the table's size, so a new row needs no change here as long as it is one that
  // posts.
  EXPECT_EQ(sandbox.Packets().size(), std::size(cases));
}

TEST(Options, PrintPathNamesThePublishedPacket) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  for (const bool quiet : {false, true}) {
    std::vector<std::string> args = {"-p", "AREA", "F", "T", "S"};
    // Put in front because options have to stand before the area tag; appended, "-q" would be
    // refused as an option among the words.
    if (quiet) args.insert(args.begin(), "-q");
    const ToolResult result = sandbox.Post(args, "body\n");
    ASSERT_EQ(result.status, 0);
    const std::string packet = sandbox.OutDir() + "/" + sandbox.Packets().back();
    EXPECT_EQ(result.out, (quiet ? "" : kBanner) + packet + "\n");
    // Removed so that the next round finds just its own packet and back() has only one to choose
    // from.
    unlink(packet.c_str());
  }
  // Nothing is printed for a post that failed.
  sandbox.WriteConfig("Address 2:250/100\n");
  // The configuration just written replaces the good one and lacks an Origin line. On failure the
  // banner is printed in spite of -q, and an exact comparison leaves no room for a path.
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
  // Drops the newline that ends the output. The check for empty output above keeps size() - 1 from
  // wrapping round.
  const std::string path = result.out.substr(0, result.out.size() - 1);
  EXPECT_TRUE(MatchesShape(path, directory + "/########.PKT")) << path;
  EXPECT_TRUE(FileExists(path)) << path;

  // On a terminal (script(1) gives the post one).
  if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) here";
  // The shell run by script(1) splits this string, so the quotes keep a path with blanks in one
  // piece. Taking input from /dev/null gives an empty body; otherwise the post would wait for
  // someone to type one.
  const std::string command = "'" + sandbox.Binary() + "' -q -p AREA F T S </dev/null";
  // -e makes script(1) return the exit status of the command it ran, without which the status
  // check below would say nothing about the post. The typescript goes to /dev/null.
  ToolRun run = RunWithArgs({"-q", "-e", "-c", command, "/dev/null"});
  run.environment = {"SKELDA_STATE_DIR=" + sandbox.Path("state")};
  result = RunProgram("script", run);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
  // The escape byte must appear as the four characters \x1B. The line ends in \r\n because the
  // terminal turns a newline into that pair on output.
  EXPECT_TRUE(MatchesShape(result.out, sandbox.Path("in\\x1B[1m") + "/########.PKT\r\n"))
      << result.out;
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
                              FailureErr(result, kNetmailForm))
        << other;
  }
  for (const char* flag : {"--crash", "--hold", "--direct", "--immediate"}) {
    const ToolResult result = sandbox.Post({flag, "AREA", "F", "T", "S"}, "x\n");
    EXPECT_EQ(result.status, 1) << flag;
    EXPECT_EQ(result.err, "skelda: option '" + std::string(flag) +
                              "' is for a netmail (-n ADDRESS) (skelda --help lists the "
                              "options)\n" +
                              FailureErr(result, kNetmailForm))
        << flag;
  }
  EXPECT_EQ(sandbox.Packets().size(), posted);
}

// An option typed after the words was meant as one: taken as a word, the
// post would go into another set-up, or another kind of message, without a
// word. It is a mistake; after "--" every word stands.
TEST(Options, AnOptionAmongTheWordsIsAMistake) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const std::string among =
      " stands among the words: options go before the area tag (or FromName with -n); after "
      "\"--\" it would be a word (skelda --help lists the options)\n";
  // A known cluster such as "-qp" is named whole, unlike an unknown letter, which is named alone.
  // "-1" is taken as a plain subject, so a leading dash by itself does not make a word an option.
  const struct {
    std::vector<std::string> args;
    std::string named;  // the word named; empty: posted
  } cases[] = {
      {{"LOCAL.CHAT", "Joe", "All", "Subj", "-c", "test.CFG"}, "-c"},
      {{"-c", sandbox.ConfigPath(), "Joe", "Boss", "Subj", "P", "-n", "2:250/1"}, "-n"},
      {{"LOCAL.CHAT", "Joe", "--quiet", "Subj"}, "--quiet"},
      {{"LOCAL.CHAT", "Joe", "All", "Subj", "P", "x", "--option=Origin=x"}, "--option=Origin=x"},
      {{"LOCAL.CHAT", "-qp", "All", "Subj"}, "-qp"},
      {{"--", "LOCAL.CHAT", "Joe", "All", "-c"}, ""},
      {{"LOCAL.CHAT", "Joe", "All", "-1"}, ""},
  };
  for (const auto& c : cases) {
    const ToolResult result = sandbox.Post(c.args, "x\n");
    if (c.named.empty()) {
      EXPECT_EQ(result.status, 0) << c.args.back() << result.err;
      // For a row that posts only the status is checked here; its packet is looked at after the
      // loop.
      continue;
    }
    EXPECT_EQ(result.status, 1) << c.named;
    EXPECT_EQ(result.out, kBanner + kUsage) << c.named;
    EXPECT_EQ(result.err, "skelda: option '" + c.named + "'" + among + FailureErr(result))
        << c.named;
  }
  // The words after "--" as they stand: a subject "-c".
  ASSERT_EQ(sandbox.Packets().size(), 2u);
  // Index 0 is the row with "--", the first of the two that posted. Its four words are the area,
  // Joe, All and "-c", so the last one is the subject.
  EXPECT_EQ(ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0])).subject, "-c");
}

// A 5D address's domain has no field in the packet: it is taken and
// dropped. A mistake names the form an address takes.
TEST(Options, ANetmailAddressMayCarryItsDomain) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ASSERT_EQ(sandbox.Post({"-n", "2:250/1@fidonet", "Joe", "Sysop", "Hi"}, "x\n").status, 0);
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]));
  EXPECT_EQ(packet.text.find("\x01INTL 2:250/1 2:250/100\r"), 0u) << packet.text;
  EXPECT_EQ(packet.text.find("fidonet"), std::string::npos);
  // In turn: an empty domain, a blank in the domain, a second @, and a domain with no address
  // before it.
  for (const char* bad : {"2:250/1@", "2:250/1@fido net", "2:250/1@a@b", "@fidonet"}) {
    const ToolResult result = sandbox.Post({"-n", bad, "Joe", "Sysop", "Hi"}, "x\n");
    EXPECT_EQ(result.status, 1) << bad;
    EXPECT_NE(result.err.find("skelda: -n: a netmail address is written zone:net/node[.point]"),
              std::string::npos)
        << bad << ": " << result.err;
  }
}

// On one terminal for standard output and standard error a failure's words
// show once; a body read from the terminal is explained first.
TEST(Options, OnATerminalAFailureShowsOnceAndATypedBodyIsExplained) {
  ToolSandbox sandbox;
  {
    Terminal terminal(sandbox.Path(""), {sandbox.Binary(), "AREA", "F", "T", "S"},
                      {"SKELDA_STATE_DIR=" + sandbox.Path("state")});
    ASSERT_TRUE(terminal.started());
    std::string shown;
    EXPECT_EQ(terminal.Finish(&shown), 2);
    const std::string message = "Can not open " + sandbox.ConfigPath();
    EXPECT_NE(shown.find(message), std::string::npos) << shown;
    EXPECT_EQ(shown.find(message), shown.rfind(message)) << "said twice:\n" << shown;
    EXPECT_NE(shown.find("skelda: configuration: none of them is there"), std::string::npos)
        << "the reason still shows:\n"
        << shown;
  }
  sandbox.WriteStandardConfig();
  Terminal terminal(sandbox.Path(""), {sandbox.Binary(), "-q", "AREA", "F", "T", "S"},
                    {"SKELDA_STATE_DIR=" + sandbox.Path("state")});
  ASSERT_TRUE(terminal.started());
  terminal.Send("Typed by hand.\n\x04");
  std::string shown;
  EXPECT_EQ(terminal.Finish(&shown), 0) << shown;
  EXPECT_NE(shown.find("skelda: reading the message from standard input; end it with Ctrl-D"),
            std::string::npos)
      << shown;
  ASSERT_EQ(sandbox.Packets().size(), 1u);
  EXPECT_NE(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]).find("\rTyped by hand.\r"),
            std::string::npos);
  // From a file or a pipe, nothing is said.
  EXPECT_EQ(sandbox.Post({"-q", "AREA", "F", "T", "S"}, "x\n").err, "");
}

}  // namespace
