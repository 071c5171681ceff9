// skelda-view through its command line: options anywhere, text decoded
// through its CHRS line, and --check over an inbound with its total.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/build_info.h"
#include "support/test_support.h"
#include "tossers/tosser_outcomes.h"

namespace {

// A packet posted with the given configuration lines, names and body.
std::string PostedPacket(ToolSandbox& sandbox, const std::string& lines,
                         const std::vector<std::string>& args, const std::string& body) {
  sandbox.WriteStandardConfig(lines);
  const ToolResult result = sandbox.Post(args, body);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  return sandbox.OutDir() + "/" + sandbox.Packets().back();
}

TEST(Viewer, TheViewerTakesOptionsAnywhere) {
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
            "skelda-view: Usage: skelda-view [--check [-q | --json]] [--show-password] [--raw] "
            "PACKET|DIRECTORY... | --findings | --repair [--for hpt|crashmail] PACKET... -o "
            "OUT|DIRECTORY\n");
  result = RunProgram(kBuiltViewer, RunWithArgs({}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "skelda-view: Usage: skelda-view [--check [-q | --json]] [--show-password] [--raw] "
            "PACKET|DIRECTORY... | --findings | --repair [--for hpt|crashmail] PACKET... -o "
            "OUT|DIRECTORY\n");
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

TEST(Viewer, TheViewerDecodesTextThroughItsChrsLine) {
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

// --check over an inbound: a total after the packets' lines; -q keeps only
// the packets with findings, and the total.
TEST(Viewer, TheCheckTotalsItsPacketsAndQuietKeepsOnlyTheirFindings) {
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

// --check DIR checks the files named *.pkt in it, in any case, in the order
// of their names; nothing else in it.
// The bytes of a packet posted with the standard configuration.
std::string PostedPacketBytes(ToolSandbox& sandbox) {
  sandbox.WriteStandardConfig();
  EXPECT_EQ(sandbox.Post({"AREA", "F", "T", "S"}, "x\n").status, 0);
  return ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]);
}

TEST(Viewer, CheckingADirectoryChecksItsPacketsInOrder) {
  ToolSandbox sandbox;
  const std::string packet = PostedPacketBytes(sandbox);
  const std::string inbound = sandbox.Path("inbound");
  MakeDirectory(inbound);
  WriteFile(inbound + "/0000000b.PKT", packet);
  WriteFile(inbound + "/0000000a.pkt", packet + "junk");
  WriteFile(inbound + "/notes.txt", "not a packet");
  MakeDirectory(inbound + "/old");
  const ToolResult result = RunProgram(kBuiltViewer, RunWithArgs({"--check", "-q", inbound}));
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(MatchesShape(result.out, inbound + "/0000000a.pkt:~*: error: *\n" + inbound +
                                           "/0000000a.pkt: 1 error, 0 warnings: *\n"
                                           "2 packets checked: 1 with errors, 0 with warnings "
                                           "only\n"))
      << result.out;
  // Its name with a slash after it reads the same.
  EXPECT_EQ(RunProgram(kBuiltViewer, RunWithArgs({"--check", "-q", inbound + "/"})).out,
            result.out);
}

// --check DIR takes the packets a tosser refused and renamed as well as
// the packets, by extension in any case, and counts each kind in its total;
// names a tosser never gives are left alone, among them hpt's numbered
// ones, which an arcmail bundle's name (.sa0) could pass for.
TEST(Viewer, CheckingADirectoryChecksThePacketsATosserRefused) {
  ToolSandbox sandbox;
  const std::string packet = PostedPacketBytes(sandbox);
  const std::string inbound = sandbox.Path("inbound");
  MakeDirectory(inbound);
  const struct {
    const char* name;
    bool checked;
  } files[] = {
      {"0000000a.pkt", true},     {"0000000b.bad", true},      {"0000000c.SEC", true},
      {"0000000d.Ntu", true},     {"0000000e.BAD", true},      {"0000000f.sa0", false},
      {"00000010.b00", false},    {"00000011.bad.txt", false}, {".bad", false},
      {"00000012.pkt.gz", false},
  };
  for (const auto& file : files)
    WriteFile(inbound + "/" + file.name, packet);
  const ToolResult result = RunProgram(kBuiltViewer, RunWithArgs({"--check", inbound}));
  EXPECT_EQ(result.status, 0) << result.err;
  for (const auto& file : files) {
    const std::string line = inbound + "/" + file.name + ": 0 errors, 0 warnings: ";
    EXPECT_EQ(result.out.find(line) != std::string::npos, file.checked) << file.name;
  }
  // A refused packet is judged as the packet it was when tossed: no note
  // that its name is one no tosser takes, and no fate made of that name.
  EXPECT_EQ(result.out.find(inbound + "/0000000b.bad:0: note"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("never read"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\n5 packets checked: 0 with errors, 0 with warnings only; 4 of them "
                            "refused and renamed by a tosser (2 .bad, 1 .sec, 1 .ntu)\n"),
            std::string::npos)
      << result.out;
}

// A packet a tosser takes between the listing and its reading is no fault:
// counted as taken, nothing on standard error, the status of the others.
// Named on the command line, a missing file is still one.
TEST(Viewer, CheckingADirectoryCountsAPacketTakenMeanwhileAsNoFault) {
  ToolSandbox sandbox;
  const std::string packet = PostedPacketBytes(sandbox);
  const std::string inbound = sandbox.Path("inbound");
  MakeDirectory(inbound);
  WriteFile(inbound + "/0000000a.pkt", packet);
  WriteFile(inbound + "/0000000b.pkt", packet);
  ToolRun run = RunWithArgs({"--check", "-q", inbound});
  run.fault = "taken-after-listing";
  run.environment.push_back("SKELDA_TEST_TAKEN=" + inbound + "/0000000a.pkt");
  ToolResult result = RunProgram(kBuiltViewer, run);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "1 packet checked: 0 with errors, 0 with warnings only; 1 taken by a tosser since the "
            "directory was listed\n");
  run.args = {"--check", "-q", inbound + "/0000000a.pkt"};
  result = RunProgram(kBuiltViewer, run);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("0000000a.pkt: cannot be read: No such file or directory"),
            std::string::npos)
      << result.err;
}

// What others put into an inbound: a link is never followed, a name that
// holds "$(...)" or a CR is shown, never run or printed raw.
TEST(Viewer, CheckingADirectoryFollowsNoLinkInIt) {
  ToolSandbox sandbox;
  const std::string packet = PostedPacketBytes(sandbox);
  const std::string inbound = sandbox.Path("inbound");
  MakeDirectory(inbound);
  WriteFile(sandbox.Path("secret.pkt"), packet + "junk");
  ASSERT_EQ(symlink(sandbox.Path("secret.pkt").c_str(), (inbound + "/0000000a.pkt").c_str()), 0);
  WriteFile(inbound + "/$(touch ran)\r.pkt", packet);
  const ToolResult result = RunProgram(kBuiltViewer, RunWithArgs({"--check", "-q", inbound}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "skelda-view: " + inbound +
                            "/0000000a.pkt: cannot be read: a symbolic link, not followed\n");
  EXPECT_EQ(result.out,
            "1 packet checked: 0 with errors, 0 with warnings only; 1 could not be read\n");
  EXPECT_FALSE(FileExists(sandbox.Path("ran")));
  // Named itself, a link is the sysop's own choice, and followed.
  EXPECT_EQ(RunProgram(kBuiltViewer, RunWithArgs({"--check", inbound + "/0000000a.pkt"})).status,
            1);
  const ToolResult shown = RunProgram(kBuiltViewer, RunWithArgs({"--check", inbound}));
  EXPECT_NE(shown.out.find("$(touch ran)\\x0D.pkt"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find('\r'), std::string::npos);
}

// A directory the checking user cannot list is a file that cannot be read:
// said on standard error, counted, status 2, and in the JSON document named
// with its reason as an unreadable file is, beside the packets checked.
TEST(Viewer, ADirectoryThatCannotBeListedIsNamedInTheJsonDocument) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to check as nobody";
  ToolSandbox sandbox;
  const std::string packet = PostedPacketBytes(sandbox);
  const std::string closed = sandbox.Path("closed");
  MakeDirectory(closed);
  WriteFile(closed + "/0000000a.pkt", packet);
  WriteFile(sandbox.Path("0000000b.pkt"), packet);
  ASSERT_EQ(chmod(sandbox.Path("").c_str(), 0755), 0);
  ASSERT_EQ(chmod(sandbox.Path("0000000b.pkt").c_str(), 0644), 0);
  ASSERT_EQ(chmod(closed.c_str(), 0700), 0);
  ToolRun run = RunWithArgs({"--check", "--json", closed, sandbox.Path("0000000b.pkt")});
  run.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  const ToolResult result = RunProgram(kBuiltViewer, run);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "skelda-view: " + closed + ": cannot be read: Permission denied\n");
  EXPECT_EQ(result.out.rfind("{\"packets\": [\n  {\"path\": \"" + closed +
                                 "\", \"readable\": false, \"reason\": \"cannot be read: "
                                 "Permission denied\"},\n  {\"path\": \"" +
                                 sandbox.Path("0000000b.pkt") + "\", \"readable\": true,",
                             0),
            0u)
      << result.out;
  EXPECT_NE(result.out.find("\"totals\": {\"checked\": 1, \"with_errors\": 0, \"warnings_only\": "
                            "0, \"unreadable\": 1, \"taken\": 0, \"renamed\": {\"bad\": 0, "
                            "\"sec\": 0, \"ntu\": 0}}}\n"),
            std::string::npos)
      << result.out;
}

// --json is a form of --check and of its full lines only: without --check,
// or with -q, the mistake is named, then the usage line, which shows it.
TEST(Viewer, JsonGoesWithCheckAndWithoutQuiet) {
  ToolSandbox sandbox;
  const std::string packet = PostedPacket(sandbox, "", {"AREA", "F", "T", "S"}, "body\n");
  const std::string usage =
      "skelda-view: Usage: skelda-view [--check [-q | --json]] [--show-password] [--raw] "
      "PACKET|DIRECTORY... | --findings | --repair [--for hpt|crashmail] PACKET... -o "
      "OUT|DIRECTORY\n";
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--json", packet}, "skelda-view: --json goes with --check\n"},
      {{"--check", "-q", "--json", packet}, "skelda-view: --json goes without -q\n"},
      {{"--repair", "--json", packet, "-o", sandbox.Path("out.pkt")},
       "skelda-view: --repair goes without --check\n"},
  };
  for (const auto& c : cases) {
    const ToolResult result = RunProgram(kBuiltViewer, RunWithArgs(c.args));
    EXPECT_EQ(result.status, 2) << c.said;
    EXPECT_EQ(result.out, "") << c.said;
    EXPECT_EQ(result.err, c.said + usage);
  }
  EXPECT_FALSE(FileExists(sandbox.Path("out.pkt")));
}

// --findings lists every kind the table holds, by level, as the lists of
// skelda-view(1) hold them.
TEST(Viewer, FindingsListsTheTable) {
  const ToolResult result = RunProgram(kBuiltViewer, RunWithArgs({"--findings"}));
  EXPECT_EQ(result.status, 0);
  std::string expected;
  for (const auto& [level, name] :
       {std::pair{FindingLevel::Error, "error: "}, std::pair{FindingLevel::Warning, "warning: "},
        std::pair{FindingLevel::Note, "note: "}}) {
    const std::string list = DescribeKinds(level);
    for (std::size_t at = 0; at < list.size();) {
      const std::size_t end = list.find('\n', at);
      expected += name + list.substr(at, end - at + 1);
      at = end + 1;
    }
  }
  EXPECT_EQ(result.out, expected);
}

}  // namespace
