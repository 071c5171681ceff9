// Hostile and unusual input through the real binaries: character sets that
// trip the converter, control bytes on their way to a terminal, and files
// that are no packets.
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packet/packet_file.h"
#include "support/platform.h"
#include "support/test_support.h"

namespace {

// Expected standard output is compared whole and starts with this banner, while the detailed
// reason for a failure is looked for on standard error.
const std::string kBanner = "Skelda 0.2 (c) 2026 the Skelda developers\n";
// The order is area tag, sender, addressee, subject; the body comes separately through standard
// input.
const std::vector<std::string> kArgs = {"SKELDA.TEST", "Joe Sysop", "All", "Hello there"};

// The body of the one packet in the sandbox: from after the PID line (and
// any CHRS line) to the tear line.
std::string PostedBody(const ToolSandbox& sandbox) {
  const std::vector<std::string> packets = sandbox.Packets();
  // A count other than one comes back as text, such as "(0 packets)", so the caller's comparison
  // fails and prints the count instead of indexing an empty list.
  if (packets.size() != 1) return "(" + std::to_string(packets.size()) + " packets)";
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + packets[0]));
  // The 11 is the length of "developers" plus its carriage return, so start lands on the first
  // byte after that line.
  std::size_t start = packet.text.find("developers\r") + 11;
  // Each line that begins with byte 0x01 is a control line and is skipped up to and including its
  // carriage return; the first line without that byte begins the body.
  while (packet.text.compare(start, 1, "\x01") == 0)
    start = packet.text.find('\r', start) + 1;
  // The result runs to the end of the text, so expected strings must spell out the tear line and
  // the Origin line as well.
  return packet.text.substr(start);
}

// The two bytes a2 e8 must come out as one "?" both at the very end of the input and in the middle
// of a line. The second body also ends in a newline, which adds a blank line before the tear line:
// "cd\n" gives "cd\r\r---", while the unterminated first body gives "?\r---".
TEST(Hardening, KoreanTextThatIconvStepsOverPostsWhole) {
  struct Case {
    std::string body;
    std::string text;  // from the body to the end of the text
  } const cases[] = {
      {"ab" + Hex("a2 e8"), "ab?\r--- \r * Origin: Skelda test station (2:250/100.7)\r"},
      {"ab" + Hex("a2 e8") + "cd\n",
       "ab?cd\r\r--- \r * Origin: Skelda test station (2:250/100.7)\r"},
  };
  for (const Case& c : cases) {
    // A new sandbox for each case keeps the packet count at one, which PostedBody needs.
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig("Charset UTF-8\nInputCharset CP949\n");
    const ToolResult result = sandbox.Post(kArgs, c.body);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // Comparing in hex makes a mismatch in unprintable bytes readable in the test output.
    EXPECT_EQ(ToHex(PostedBody(sandbox)), ToHex(c.text));
    EXPECT_EQ(Leftovers(sandbox), sandbox.Packets()) << "no temporary left";
  }
  // In a name too.
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("Charset CP866\nInputCharset CP949\n");
  ASSERT_EQ(sandbox.Post({"SKELDA.TEST", "Kim" + Hex("a2 e8"), "All", "S"}, "x\n").status, 0);
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]));
  EXPECT_EQ(packet.from, "Kim?");
}

// In CP1258 byte cc is a combining grave accent, so the converter must hold back the "e" until it
// knows what follows, then join both into c3 a8. The body ends in "m" with no newline, so a letter
// still held back at the end of the input would be lost unless the converter is flushed.
TEST(Hardening, ABodyInAStatefulSetEndsWhole) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("Charset UTF-8\nInputCharset CP1258\n");
  ASSERT_EQ(sandbox.Post(kArgs, "Vie" + Hex("cc") + " Nam").status, 0);
  EXPECT_EQ(PostedBody(sandbox),
            "Vi\xc3\xa8 Nam\r--- \r * Origin: Skelda test station (2:250/100.7)\r");
}

TEST(Hardening, AnInputSetThatDecodesToControlsIsRefused) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("Charset UTF-8\nInputCharset ISIRI-3342\n");
  const ToolResult result = sandbox.Post(kArgs, "x" + Hex("80") + "y\n");
  // The refusal counts as a configuration error, status 2, and is reported against the
  // InputCharset line although it takes the body byte 80 to show such a control.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, kBanner + "Invalid InputCharset line in CFG file\n");
  EXPECT_TRUE(sandbox.Packets().empty());
}

// The message must blame the line whose set failed to load: with Charset alone that is CP866, but
// once InputCharset is given, CP1251 is named. Standard output carries the configuration message
// and standard error the system's reason.
TEST(Hardening, AConverterThatCannotLoadGivesTheSystemsReason) {
  ToolSandbox sandbox;
  const struct {
    std::string lines, message, reason;
  } cases[] = {
      {"Charset CP866\n", "Invalid Charset line in CFG file\n",
       "skelda: conversion of CP866: Input/output error\n"},
      {"Charset CP866\nInputCharset CP1251\n", "Invalid InputCharset line in CFG file\n",
       "skelda: conversion of CP1251: Input/output error\n"},
  };
  for (const auto& c : cases) {
    sandbox.WriteStandardConfig(c.lines);
    ToolRun run = sandbox.PostRun(kArgs, "x\n");
    // The fault makes opening the converter fail with an I/O error, which must not be mistaken for
    // an unknown character set.
    run.fault = "iconv-open-eio";
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, kBanner + c.message);
    EXPECT_EQ(result.err, FailureErr(result, c.reason));
  }
}

TEST(Hardening, UTF8IntoUTF8PassesOnlyValidCharacters) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("Charset UTF-8\n");
  // 34 valid bytes, then an invalid one, then a two-byte character the cut
  // would split.
  const std::string from = std::string(33, 'a') + Hex("ff") + "\xc3\xa9" + "z";
  ASSERT_EQ(sandbox
                .Post({"SKELDA.TEST", from, "All", "S"},
                      "a" + Hex("f8 88 80 80 80") + "b\n" + Hex("f4 90 80 80") + "\n")
                .status,
            0);
  // Each invalid byte becomes its own "?". The sequence starting with f8 is a five-byte form that
  // UTF-8 does not allow, giving five marks; f4 90 80 80 lies above U+10FFFF, giving four.
  EXPECT_EQ(PostedBody(sandbox),
            "a?????b\r????\r\r--- \r * Origin: Skelda test station (2:250/100.7)\r");
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]));
  // The name field holds 35 bytes. The 33 letters and the "?" for ff make 34, so the two-byte
  // character would need bytes 35 and 36; it is dropped whole rather than cut in half, and the "z"
  // after it goes too.
  EXPECT_EQ(packet.from, std::string(33, 'a') + "?");
}

TEST(Hardening, ControlBytesNeverReachTheTerminal) {
  ToolSandbox sandbox;
  // This sequence sets a terminal's window title. Only its first and last bytes are controls, so
  // the escaped form keeps "]0;x" as it is.
  const std::string escape = "\x1b]0;x\x07";
  const std::string shown = "\\x1B]0;x\\x07";
  sandbox.WriteConfig("Bogus " + escape + "\n");
  ToolResult result = sandbox.Post(kArgs);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, kBanner + "Invalid string in CFG-file: Bogus " + shown + "\n");

  // The file is never created, so the failed open puts its name on both standard output and
  // standard error, and each must show it escaped.
  const std::string config = sandbox.Path("a" + escape + ".CFG");
  result = sandbox.Post({"-c", config, "AREA", "F", "T", "S"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, kBanner + "Can not open " + sandbox.Path("a" + shown + ".CFG") + "\n");
  EXPECT_EQ(result.err, FailureErr(result, "skelda: " + sandbox.Path("a" + shown + ".CFG") +
                                               ": No such file or directory\n"));

  // A bad command-line argument ends with status 1, unlike the configuration errors above, which
  // end with 2.
  result = sandbox.Post({"-n", "2:250/1" + escape, "F", "T", "S"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBanner + "Invalid address 2:250/1" + shown + "\n");

  // The configuration is valid this time, but PKTdir names a directory that does not exist, so the
  // run gets as far as creating the packet and ends with status 3.
  sandbox.WriteConfig(
      "Address 2:250/100\nAddressFrom 2:250/100.7\nOrigin o (2:250/100.7)\nPKTdir " +
      sandbox.Path("no" + escape) + "\n");
  result = sandbox.Post(kArgs);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(shown), std::string::npos) << result.err;
}

TEST(Hardening, TheViewerReadsOnlyRegularFilesOrStandardInput) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ASSERT_EQ(sandbox.Post(kArgs, "body\n").status, 0);
  const std::string packet = sandbox.OutDir() + "/" + sandbox.Packets()[0];
  // Nothing ever writes to this FIFO, so a viewer that simply opened it for reading would hang,
  // and one that read /dev/zero to its end would never finish.
  const std::string fifo = sandbox.Path("waiting.PKT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* mode : {"--check", "--show-password"}) {
    ToolResult result = RunProgram(kBuiltViewer, RunWithArgs({mode, fifo}));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "skelda-view: " + fifo + ": cannot be read: not a regular file\n");
    result = RunProgram(kBuiltViewer, RunWithArgs({mode, "/dev/zero"}));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "skelda-view: /dev/zero: cannot be read: not a regular file\n");
    // "-" is standard input, read only as far as the packet needs: an
    // endless stream of zeros is a packet of type 0.
    ToolRun run = RunWithArgs({mode, "-"});
    run.stdinPath = "/dev/zero";
    result = RunProgram(kBuiltViewer, run);
    // Status 1 means the input was read but is no good packet; status 2 above means it could not
    // be read at all.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("packet type is 0, not 2"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
    // The same run with a real packet must succeed, which shows that "-" itself is accepted and
    // that only the zeros were at fault.
    run.stdinPath = packet;
    result = RunProgram(kBuiltViewer, run);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("standard input"), std::string::npos);
  }
}

TEST(Hardening, TheViewerShowsFileNamesAndFieldsHarmlessly) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  // The literals are split because a hex escape takes every hex digit that follows: "\x9b31m" in
  // one piece would read 9b31 as a single value. The name carries the control U+009B as UTF-8, the
  // body the bare byte 9b.
  ASSERT_EQ(sandbox
                .Post({"SKELDA.TEST",
                       "Evil\xc2\x9b"
                       "31m",
                       "All", "S"},
                      "\x9b"
                      "2J\n")
                .status,
            0);
  // The escape sequence in this name clears a terminal's screen. No split is needed here, since
  // "[" ends the hex escape.
  const std::string named = sandbox.Path("x\x1b[2J.PKT");
  ASSERT_EQ(rename((sandbox.OutDir() + "/" + sandbox.Packets()[0]).c_str(), named.c_str()), 0);
  for (const char* mode : {"--check", "--show-password"}) {
    const ToolResult result = RunProgram(kBuiltViewer, RunWithArgs({mode, named}));
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
    // Searching for the single byte also catches the two-byte form c2 9b, because its second byte
    // is the same.
    EXPECT_EQ(result.out.find('\x9b'), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(sandbox.Path("x\\x1B[2J.PKT")), std::string::npos) << result.out;
  }
  // With no mode given, the viewer prints the fields and the body. The body's newline was stored
  // as a carriage return, so it shows as "\r" before the real line end.
  const ToolResult viewed = RunProgram(kBuiltViewer, RunWithArgs({named}));
  EXPECT_NE(viewed.out.find("\"Evil\\xC2\\x9B31m\""), std::string::npos) << viewed.out;
  EXPECT_NE(viewed.out.find("    \\x9B2J\\r\n"), std::string::npos) << viewed.out;
}

TEST(Hardening, WithoutProcTheCommandFindsItsConfiguration) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  // By the path it was run with, and as a bare name found in PATH.
  ToolRun run = sandbox.PostRun({"AREA", "F", "T", "S"}, "x\n");
  run.fault = "no-proc";
  ToolResult result = RunProgram(sandbox.Binary(), run);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // Assigning a new environment list below replaces the one from PostRun, so the state directory
  // has to be named again.
  const std::string states = "SKELDA_STATE_DIR=" + sandbox.Path("state");
  // The first PATH entry does not exist, so the search has to go on to the second one to find the
  // program and the configuration beside it.
  run.environment = {"PATH=/nonexistent:" + sandbox.Path("bin"), states};
  result = RunProgram("skelda", run);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // Both packets landed in the same directory, so both runs found the same configuration.
  EXPECT_EQ(sandbox.Packets().size(), 2u);
  // Run from its own directory through a relative path.
  run.environment = {states};
  run.directory = sandbox.Path("bin");
  result = RunProgram("./skelda", run);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
}

// A post with --attach ended by a signal while it reads the body, after the
// copy was published: neither the copy nor the packet's temporary stays,
// whichever signal it was, so a later post of the name is not refused.
TEST(Hardening, ASignalDuringAnAttachLeavesNoCopyAndNoTemporary) {
  for (const int signal :
       {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGXCPU}) {
    // Each signal gets its own sandbox, so files left after one cannot hide or cause a failure for
    // the next.
    ToolSandbox sandbox;
    const std::string inbound = sandbox.Path("inbound");
    MakeDirectory(inbound);
    sandbox.WriteStandardConfig("AttachDir " + inbound + "\n");
    WriteFile(sandbox.Path("weekly.zip"), "the file\n");
    const PipedPost post = StartPipedPost(
        sandbox, {"-n", "2:250/1", "--attach", "Joe", "Uplink", sandbox.Path("weekly.zip")});
    // Polls for up to 5 seconds (500 waits of 10 ms), since the signal must come only after the
    // copy has been published.
    for (int wait = 0; wait < 500 && !FileExists(inbound + "/weekly.zip"); ++wait)
      usleep(10000);
    ASSERT_TRUE(FileExists(inbound + "/weekly.zip")) << signal;
    ASSERT_EQ(write(post.bodyWriter, "half a body\n", 12), 12);
    // The pipe stays open until the child has ended: closing it first would signal the end of the
    // body, and the post could finish normally before the signal took effect.
    kill(post.child, signal);
    const ToolResult result = WaitProgram(post.child);
    close(post.bodyWriter);
    // For SIGTERM, which is 15, the expected status is 143.
    EXPECT_EQ(result.status, 128 + signal) << "the signal still ends the run";
    EXPECT_TRUE(ListDirectory(inbound).empty()) << signal;
    EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty()) << signal;
  }
}

// A post killed while it copied a file leaves its temporary in AttachDir:
// a later post that sweeps sweeps there too.
TEST(Hardening, StaleTemporariesInAttachDirAreSwept) {
  ToolSandbox sandbox;
  const std::string inbound = sandbox.Path("inbound");
  MakeDirectory(inbound);
  sandbox.WriteStandardConfig("AttachDir " + inbound + "\n");
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  // Waiting reaps the child; until then its process id would still exist and the temporary's
  // writer would not count as dead.
  waitpid(gone, nullptr, 0);
  const std::string host = EncodeHostName(PlatformHostName().get()).get();
  const std::string stale = inbound + "/.skelda-" + host + "-" + std::to_string(gone) + "-0.tmp";
  WriteFile(stale, "half a copy");
  // The file is dated an hour back because a sweep also spares temporaries that are too young.
  const timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimes(stale.c_str(), old), 0);
  WriteFile(inbound + "/weekly.zip", "a linked node's file\n");
  MakeDirectory(sandbox.Path("state"));
  // A serial that is due for a sweep.
  WriteFile(sandbox.StatePath(), SerialStateText((Now() / 16 + 1000) * 16 - 1));
  // The state holds one less than a multiple of 16, about 16000 ahead of the clock, so the next
  // serial follows from the state and not from the time. With a clock of 1000, 62 + 1000 = 1062,
  // times 16 is 16992; the state holds 16991 and this post gets 16992, which triggers the sweep.
  ASSERT_EQ(sandbox.Post(kArgs, "due\n").status, 0);
  EXPECT_FALSE(FileExists(stale));
  EXPECT_TRUE(FileExists(inbound + "/weekly.zip")) << "only the temporaries of dead posts go";
}

}  // namespace
