// Posting from end to end through the real binary: the packet it writes, the
// attribute override, and every way a post can fail without losing or
// half-writing a message.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "support/build_info.h"
#include "support/test_support.h"

namespace {

// A successful post prints this and nothing more on standard output, and a failing one prints it
// before its message. BannerThen also passes it through MatchesShape as part of a shape, so a
// character that has a meaning in shapes would loosen the comparison if it were added here.
const std::string kBanner = "Skelda 0.2 (c) 2026 the Skelda developers\n";
// The order is area, sender, recipient, subject. Tests that need a fifth word, the attributes,
// copy this list and append to it.
const std::vector<std::string> kArgs = {"SKELDA.TEST", "Joe Sysop", "All", "Hello there"};

// Whether out is the banner, then a message of the given shape.
bool BannerThen(const std::string& out, const std::string& shape) {
  return MatchesShape(out, kBanner + shape);
}

TEST(Posting, WritesOnePacketWithTheMessage) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  // The clock is read on both sides of the run, since the exact second of the post can't be known:
  // the packet name must fall between the two readings, ends included.
  const std::uint32_t before = Now();
  const ToolResult result = sandbox.Post(kArgs, "First line\r\nSecond line\n");
  const std::uint32_t after = Now();
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, kBanner);
  EXPECT_EQ(result.err, "");

  const std::vector<std::string> packets = sandbox.Packets();
  ASSERT_EQ(packets.size(), 1u);
  // stoul stops at the dot, so only the hexadecimal stem is converted. Building the name again
  // from the number then pins its exact form: padding, letter case and extension.
  const std::uint32_t named = static_cast<std::uint32_t>(std::stoul(packets[0], nullptr, 16));
  EXPECT_EQ(packets[0], PacketName(named));
  EXPECT_GE(named, before);
  EXPECT_LE(named, after);

  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + packets[0]));
  // Addresses, type, capability words and product data; the date is the clock's.
  EXPECT_EQ(ToHex(packet.header.substr(0, 4)), ToHex(Hex("64 00 64 00")));
  // The bytes from 4 to 15 are left out of the fixed comparison because they vary with the time of
  // the run. The words at 4 and 6 are compared separately below.
  EXPECT_EQ(ToHex(packet.header.substr(16)),
            ToHex(Hex("00 00 02 00 fa 00 fa 00 00 00 00 00 00 00 00 00 00 00 02 00 02 00 00 00"
                      "00 01 00 00 01 00 02 00 02 00 07 00 00 00 59 41 42 21")));
  // The local year and month of the second the packet is named after.
  const std::time_t namedTime = static_cast<std::time_t>(named);
  // tm_year counts from 1900 and is corrected before the comparison, but tm_mon is compared as it
  // stands: the packet's month is zero-based too, so January is 0.
  std::tm local{};
  localtime_r(&namedTime, &local);
  EXPECT_EQ(Word(packet.header, 4), static_cast<unsigned>(local.tm_year + 1900));
  EXPECT_EQ(Word(packet.header, 6), static_cast<unsigned>(local.tm_mon));

  EXPECT_EQ(ToHex(packet.messageHeader.substr(0, 14)),
            ToHex(Hex("02 00 64 00 64 00 fa 00 fa 00 00 00 00 00")));
  // The date text fills 19 characters from offset 14, so its terminating zero must be at 14 + 19 =
  // 33, which the next check looks at.
  EXPECT_TRUE(MatchesShape(packet.messageHeader.substr(14, 19), "~~ ??? ~~  ~~:~~:~~"))
      << packet.messageHeader.substr(14);
  EXPECT_EQ(packet.messageHeader[33], '\0');

  EXPECT_EQ(packet.to, "All");
  EXPECT_EQ(packet.from, "Joe Sysop");
  EXPECT_EQ(packet.subject, "Hello there");
  const std::uint32_t serial = MsgidSerial(packet.text);
  // The serial gets one second more room than the packet name: it may be one ahead of the later
  // clock reading.
  EXPECT_GE(serial, before);
  EXPECT_LE(serial, after + 1);
  char msgid[64];
  std::snprintf(msgid, sizeof msgid, "\x01MSGID: 2:250/100.7 %08x\r", serial);
  // The whole text is compared at once, which fixes the order of the control lines as well as
  // their content. The body went in with one CRLF and one bare LF, and both must come out as a
  // single CR.
  EXPECT_EQ(packet.text, "AREA:SKELDA.TEST\r" + std::string(msgid) +
                             "\x01PID: Skelda 0.2 (c) 2026 the Skelda developers\r"
                             "First line\rSecond line\r"
                             "\r--- \r * Origin: Skelda test station (2:250/100.7)\r");
  EXPECT_EQ(ToHex(packet.end), ToHex(Hex("00 00")));
  // Leftovers lists finished packets as well as other files, so equality with the packet list
  // means that nothing else remains in the directory.
  EXPECT_EQ(Leftovers(sandbox), packets) << "no temporary file left";
}

TEST(Posting, TheFifthWordReplacesTheConfiguredAttributes) {
  // With a fifth word the configured letters no longer count: "xyz" names no attribute and gives
  // 0, not the bits of PK. Without one, several Attr lines add up: P and T give 0x0021. Letters
  // count in either case and anywhere in the word: "Private Local" holds P, t and l, hence 0x0021
  // + 0x0100 = 0x0121. The sixth word must not make the post fail.
  struct Case {
    const char* configured;
    std::vector<std::string> extraArgs;
    unsigned attributes;
  } cases[] = {
      {"Attr PK\n", {"xyz"}, 0x0000},
      {"Attr PK\n", {"kl"}, 0x0180},
      {"Attr P\nAttr T\n", {}, 0x0021},
      {"", {"Private Local", "ignored"}, 0x0121},
  };
  for (const Case& c : cases) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig(c.configured);
    std::vector<std::string> args = kArgs;
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    ASSERT_EQ(sandbox.Post(args, "body\n").status, 0);
    ASSERT_EQ(sandbox.Packets().size(), 1u);
    const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]));
    // The attribute word is at offset 10 of the message header, after five other 16-bit words.
    EXPECT_EQ(Word(packet.messageHeader, 10), c.attributes) << c.configured;
  }
}

TEST(Posting, LongBodiesStreamThroughUnchangedButForLineEnds) {
  // Several buffers' worth, so that every block boundary is crossed.
  std::string lf, expected;
  // The loop ends on the size of the text, not on the count. The growing number makes each line
  // unique, so a lost, repeated or swapped block shows up, and the high bytes show that 8-bit text
  // passes unconverted under the standard configuration.
  for (int i = 0; lf.size() < 3 * 1024 * 1024; ++i) {
    const std::string line = "Line " + std::to_string(i) + " of a long body \xe5\xe4\xf6";
    lf += line + "\n";
    expected += line + "\r";
  }
  std::string crlf;
  // The second body differs from the first only in having a CR before each LF. Both must give the
  // same packet text, even where a block ends between the CR and its LF.
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  for (const std::string* body : {&lf, &crlf}) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig();
    ASSERT_EQ(sandbox.Post(kArgs, *body).status, 0);
    const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]));
    // The body starts right after the PID line, the first place where "developers" is followed by
    // a CR; those are 10 + 1 = 11 characters to skip.
    const std::size_t start = packet.text.find("developers\r") + 11;
    // The search runs from the end, where the closing lines are. The CR it matches is the one of
    // the empty line before the tear line, so the body's own last CR stays inside the compared
    // range.
    const std::size_t stop = packet.text.rfind("\r--- \r");
    // A plain truth check rather than EXPECT_EQ, which would print megabytes of text on a
    // mismatch.
    EXPECT_TRUE(packet.text.substr(start, stop - start) == expected);
  }
}

TEST(Posting, FailuresBeforeTheBodyLeaveStandardInputUnread) {
  struct Case {
    const char* what;
    std::string config;  // written as it is; empty: no configuration file
    std::vector<std::string> args;
    int status;
    std::string printed;  // after the banner, a shape (MatchesShape)
    std::string reason;   // on standard error after the same message, a shape
  };
  // The cases share one sandbox, so each must set up its own configuration and leave the output
  // directory empty for the next.
  ToolSandbox sandbox;
  const std::string out = sandbox.OutDir() + "/";
  // The packet directory is missing here on purpose: each case appends its own PKTdir line, good
  // or bad.
  const std::string complete =
      "Address 2:250/100\nAddressFrom 2:250/100.7\nOrigin o (2:250/100.7)\n";
  // These entries stand in for broken surroundings: a directory where the state file should be, a
  // state file without a serial, and a plain file used as if it were a parent directory.
  MakeDirectory(sandbox.Path("state-is-a-dir"));
  MakeDirectory(sandbox.Path("damaged-state"));
  WriteFile(sandbox.Path("damaged-state/serial"), "garbage\n");
  WriteFile(sandbox.Path("plain-file"), "");
  const Case cases[] = {
      {"too few words",
       complete + "PKTdir " + out + "\n",
       {"A", "B", "C"},
       1,
       " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename\n",
       ""},
      {"no configuration", "", kArgs, 2, "Can not open */bin/skelda.CFG\n",
       "skelda: configuration: no configuration in */bin/skelda.CFG, " SKELDA_SYSCONFDIR
       "/skelda/skelda.CFG (name one with -c FILE or SKELDA_CONFIG)\n"},
      {"no Origin line", "Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " + out + "\n", kArgs,
       2, "Missing Origin line in CFG file\n", ""},
      {"no Origin line, with a fifth word",
       "Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " + out + "\n",
       {"A", "B", "C", "D", "PK"},
       2,
       "Missing Origin line in CFG file\n",
       ""},
      {"packet directory missing", complete + "PKTdir " + out + "absent\n", kArgs, 3,
       "Error creating " + out + "absent/########.PKT\n",
       "skelda: " + out + "absent/: No such file or directory\n"},
      {"packet directory under a file", complete + "PKTdir " + sandbox.Path("plain-file/in\n"),
       kArgs, 3, "Error creating */plain-file/in/########.PKT\n",
       "skelda: */plain-file/in/: Not a directory\n"},
      {"MSGID state unusable",
       complete + "PKTdir " + out + "\nSerialFile " + sandbox.Path("state-is-a-dir\n"), kArgs, 3,
       "Error creating */out/########.PKT\n", "skelda: */state-is-a-dir: Is a directory\n"},
      {"MSGID state damaged",
       complete + "PKTdir " + out + "\nSerialFile " + sandbox.Path("damaged-state/serial\n"), kArgs,
       3, "Error creating */out/########.PKT\n",
       "skelda: */damaged-state/serial: holds no MSGID serial (skelda(1) tells how to repair "
       "it)\n"},
  };
  for (const Case& c : cases) {
    if (c.config.empty()) {
      // The file written for the case before is still there and has to go, or this case would find
      // a configuration.
      unlink(sandbox.ConfigPath().c_str());
    } else {
      sandbox.WriteConfig(c.config);
    }
    WriteFile(sandbox.Path("body"), "a body that must stay unread\n");
    // The test opens the body itself and hands over the descriptor. The child then shares its file
    // offset, so any read by the child, even one that only fills a buffer, moves the position seen
    // here. It has to be a regular file, as a pipe has no offset to ask for.
    const int body = open(sandbox.Path("body").c_str(), O_RDONLY);
    ASSERT_GE(body, 0);
    ToolRun run;
    run.args = c.args;
    run.stdinFd = body;
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_TRUE(BannerThen(result.out, c.printed)) << c.what << ": " << result.out;
    // The usage text follows the banner with a leading space on standard output, but comes without
    // it after "skelda: " on standard error.
    const std::string message = c.printed.substr(c.printed.find_first_not_of(' '));
    EXPECT_TRUE(MatchesShape(result.err, "skelda: " + message + c.reason))
        << c.what << ": " << result.err;
    EXPECT_EQ(lseek(body, 0, SEEK_CUR), 0) << c.what << ": standard input was read";
    close(body);
    EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty()) << c.what;
    // A directory named as the state file must not gain any file inside it either.
    EXPECT_TRUE(ListDirectory(sandbox.Path("state-is-a-dir")).empty()) << c.what;
  }
}

TEST(Posting, WriteAndReadErrorsLeaveNothingBehind) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  // Two files that were there before, one packet and one unrelated file, show that cleaning up
  // after a failure removes only what the run itself made.
  WriteFile(sandbox.OutDir() + "/6B000000.PKT", "an older packet");
  WriteFile(sandbox.OutDir() + "/notes.txt", "not ours");

  // A file-size limit: the packet cannot be written whole.
  ToolRun limited = sandbox.PostRun(kArgs, std::string(5000, 'x') + "\n");
  // (The limit holds for the files standard output and error are captured
  // in too: it leaves room for their lines.)
  limited.wrapper = {"prlimit", "--fsize=400", "--"};
  // Crossing the limit raises SIGXFSZ, which ends a process by default. Status 3 together with the
  // message therefore shows that the program survives the signal and reports the failed write
  // itself.
  ToolResult result = RunProgram(sandbox.Binary(), limited);
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(BannerThen(result.out, "Error writing */out/########.PKT\n")) << result.out;
  EXPECT_TRUE(MatchesShape(result.err,
                           "skelda: Error writing */out/########.PKT\n"
                           "skelda: */out/.skelda-*.tmp: File too large\n"))
      << result.err;

  // Standard input that cannot be read: a directory.
  ToolRun unreadable = sandbox.PostRun(kArgs);
  // A directory can be opened for reading but not read, so the failure comes from the first read
  // and not from opening standard input.
  unreadable.stdinPath = sandbox.OutDir();
  result = RunProgram(sandbox.Binary(), unreadable);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, kBanner + "Error reading standard input\n");
  EXPECT_EQ(result.err,
            "skelda: Error reading standard input\nskelda: standard input: Is a directory\n");

  // Checked once for both failures: the exact list rules out a temporary file, a partial packet
  // and a missing older file.
  EXPECT_EQ(Leftovers(sandbox), (std::vector<std::string>{"6B000000.PKT", "notes.txt"}));
  EXPECT_EQ(ReadFile(sandbox.OutDir() + "/6B000000.PKT"), "an older packet");
}

TEST(Posting, AWaitingPacketIsNeverReplaced) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  const std::uint32_t now = Now();
  // The five names from now - 1 to now + 3 are taken, so a post that starts within these seconds
  // has to move up to now + 4, the first free one. The spare seconds keep the result the same if
  // the clock ticks before the post.
  for (std::uint32_t t = now - 1; t <= now + 3; ++t) {
    WriteFile(sandbox.OutDir() + "/" + PacketName(t), "waiting " + std::to_string(t));
  }
  ASSERT_EQ(sandbox.Post(kArgs, "new\n").status, 0);
  const std::vector<std::string> packets = sandbox.Packets();
  ASSERT_EQ(packets.size(), 6u);
  // The last entry is the newest packet because the names are hexadecimal of fixed width, for
  // which alphabetical order is numerical order.
  EXPECT_EQ(packets.back(), PacketName(now + 4));
  for (std::uint32_t t = now - 1; t <= now + 3; ++t) {
    EXPECT_EQ(ReadFile(sandbox.OutDir() + "/" + PacketName(t)), "waiting " + std::to_string(t));
  }
}

TEST(Posting, PostsStartedAtOnceAllSurviveWithDistinctMsgids) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  std::vector<ToolRun> runs;
  for (int i = 0; i < 50; ++i)
    runs.push_back(sandbox.PostRun(kArgs, "post " + std::to_string(i)));
  // All fifty runs use the same output directory and the same serial state, so they compete for
  // both names and serials.
  for (const ToolResult& result : RunPrograms(sandbox.Binary(), runs)) {
    EXPECT_EQ(result.status, 0) << result.out;
  }
  const std::vector<std::string> packets = sandbox.Packets();
  EXPECT_EQ(packets.size(), 50u);
  EXPECT_EQ(Leftovers(sandbox).size(), 50u) << "no temporary file left";
  std::set<std::string> bodies;
  std::set<std::uint32_t> serials;
  for (const std::string& name : packets) {
    const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + name));
    serials.insert(MsgidSerial(packet.text));
    // Eight characters are enough to tell the bodies apart: "post 4" is followed by a CR where
    // "post 49" has its last digit.
    bodies.insert(packet.text.substr(packet.text.find("developers\r") + 11, 8));
  }
  // A set drops duplicates, so 50 entries mean that no serial was issued twice, and 50 bodies that
  // no post was lost or overwritten by another.
  EXPECT_EQ(serials.size(), 50u);
  EXPECT_EQ(bodies.size(), 50u);
}

TEST(Posting, PostsInOneSecondGetConsecutiveSerials) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  // A serial issued ahead of the clock, as after a burst: the next ones follow it.
  const std::uint32_t ahead = Now() + 1000;
  // The state is written by hand before the first post. The recorded serial is 1000 seconds ahead,
  // so the clock cannot catch up during the test and the result doesn't depend on how long the
  // three posts take.
  MakeDirectory(sandbox.Path("state"));
  WriteFile(sandbox.StatePath(), SerialStateText(ahead));
  std::vector<std::uint32_t> serials;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(sandbox.Post(kArgs, "post\n").status, 0);
  }
  for (const std::string& name : sandbox.Packets()) {
    serials.push_back(MsgidSerial(ParsePacket(ReadFile(sandbox.OutDir() + "/" + name)).text));
  }
  // The packets are listed by name, and this check is about the serials alone, so they are put in
  // order first.
  std::sort(serials.begin(), serials.end());
  // The recorded serial counts as used: the first post gets the one after it.
  EXPECT_EQ(serials, (std::vector<std::uint32_t>{ahead + 1, ahead + 2, ahead + 3}));
  // Their names start where the serials are, instead of trying every name
  // the burst before them took.
  EXPECT_EQ(sandbox.Packets(),
            (std::vector<std::string>{PacketName(ahead + 1), PacketName(ahead + 2),
                                      PacketName(ahead + 3)}));
}

TEST(Posting, TheViewerShowsThePostedPacketAndRejectsABrokenOne) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ASSERT_EQ(sandbox.Post(kArgs, "Line one\n\x01not a kludge\n").status, 0);
  const std::string packet = sandbox.OutDir() + "/" + sandbox.Packets()[0];
  ToolRun run;
  run.args = {packet};
  ToolResult viewed = RunProgram(kBuiltViewer, run);
  EXPECT_EQ(viewed.status, 0) << viewed.out;
  // The viewer shows control bytes visibly: the CR that ends a line as a backslash and an r, the
  // byte 1 as ^A. A body line that starts with that byte must be neither dropped nor taken for a
  // control line.
  for (const char* line :
       {"  from        2:250/100.7\n", "  to          \"All\"\n", "  from        \"Joe Sysop\"\n",
        "  area        SKELDA.TEST\n", "    Line one\\r\n", "    ^Anot a kludge\\r\n"}) {
    EXPECT_NE(viewed.out.find(line), std::string::npos) << line << viewed.out;
  }

  const std::string bytes = ReadFile(packet);
  // Cutting one byte leaves half of the two-byte end mark. The error offset is where that mark
  // begins: a packet of 300 bytes is cut to 299 and reported at 298.
  WriteFile(sandbox.Path("cut.PKT"), bytes.substr(0, bytes.size() - 1));
  // The broken file comes first, so that the status of 1 and the heading of the second file
  // together show that the viewer goes on after an error but remembers it.
  run.args = {sandbox.Path("cut.PKT"), packet};
  viewed = RunProgram(kBuiltViewer, run);
  EXPECT_EQ(viewed.status, 1);
  EXPECT_NE(viewed.out.find(sandbox.Path("cut.PKT") + ": malformed at offset " +
                            std::to_string(bytes.size() - 2) +
                            ": packet ends without its end (a message type of 0)\n"),
            std::string::npos)
      << viewed.out;
  EXPECT_NE(viewed.out.find("== " + packet), std::string::npos) << "the next file is still shown";
}

TEST(Posting, APostEndedBySignalLeavesNoTemporaryFile) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    ToolSandbox sandbox;
    sandbox.WriteStandardConfig();
    // A body that never ends: a pipe kept open and fed only a little.
    const PipedPost post = StartPipedPost(sandbox, kArgs);
    ASSERT_EQ(write(post.bodyWriter, "half a body\n", 12), 12);
    // The temporary file must exist before the signal is sent; otherwise finding none afterwards
    // would prove nothing.
    ASSERT_EQ(Leftovers(sandbox).size(), 1u);
    kill(post.child, signal);
    const ToolResult result = WaitProgram(post.child);
    // Closed only after the run has ended: an earlier close would give the post its end of input
    // and let it finish normally.
    close(post.bodyWriter);
    // The shell's convention for a death by signal: SIGTERM is 15 and gives 143.
    EXPECT_EQ(result.status, 128 + signal) << "the signal still ends the run";
    EXPECT_TRUE(Leftovers(sandbox).empty()) << signal;
  }
}

}  // namespace

namespace {

TEST(Posting, PasswordCharsetAndTimeZoneKeys) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig(
      "Password SECRET\n"
      "Charset UTF-8\n"
      "InputCharset ISO-8859-1\n"
      "TZUTC yes\n");
  // The arguments are in ISO-8859-1 like the body, since InputCharset has to apply to names and
  // subject as well.
  ToolRun run = sandbox.PostRun({"SKELDA.TEST", "J\xf6rg", "All", "Gr\xfc\xdf"}, "K\xe5re\n");
  // POSIX counts the offset in TZ westward, so -5:45 means 5:45 ahead of UTC. The part in angle
  // brackets is only the zone's name.
  run.environment = {"TZ=<+0545>-5:45"};
  const std::time_t before = std::time(nullptr);
  const ToolResult result = RunProgram(sandbox.Binary(), run);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out.find("SECRET"), std::string::npos);
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]));
  // The password field is eight bytes at offset 26; the six characters are filled up with zeros.
  EXPECT_EQ(ToHex(packet.header.substr(26, 8)), ToHex(Hex("53 45 43 52 45 54 00 00")));
  EXPECT_EQ(packet.from, "J\xc3\xb6rg");
  EXPECT_EQ(packet.subject, "Gr\xc3\xbc\xc3\x9f");
  // The literal is split after \x01 because C is a hexadecimal digit and would otherwise be read
  // as part of the escape. The match also fixes the place of both lines: after the PID line and
  // before the body.
  EXPECT_NE(packet.text.find("developers\r\x01"
                             "CHRS: UTF-8 4\r\x01TZUTC: 0545\rK\xc3\xa5re\r"),
            std::string::npos)
      << packet.text;
  // The offset belongs to the same reading as the message's date: that
  // date is UTC plus 5:45.
  std::set<std::string> times;
  // The run may cross a minute, so each second between the two readings adds its hour and minute,
  // and the packet must show one of them. The zone is added by hand, 20700 seconds, and gmtime_r
  // used so that the test's own time zone has no say.
  for (std::time_t t = before; t <= after; ++t) {
    const std::time_t local = t + (5 * 60 + 45) * 60;
    std::tm reading{};
    gmtime_r(&local, &reading);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", reading.tm_hour, reading.tm_min);
    times.insert(text);
  }
  // The date text starts at 14 and its hour 11 characters later, after day, month, year and two
  // spaces.
  EXPECT_EQ(times.count(packet.messageHeader.substr(14 + 11, 5)), 1u)
      << packet.messageHeader.substr(14);

  // Without the keys the packet is as it always was: no password, no lines.
  sandbox.WriteStandardConfig("TZUTC no\n");
  // The first packet is removed so that index 0 below is sure to be the new one.
  for (const std::string& name : sandbox.Packets())
    unlink((sandbox.OutDir() + "/" + name).c_str());
  ASSERT_EQ(sandbox.Post(kArgs, "plain\n").status, 0);
  const Packet plain = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]));
  EXPECT_EQ(ToHex(plain.header.substr(26, 8)), ToHex(std::string(8, '\0')));
  // The body directly after the PID line shows that neither a CHRS nor a TZUTC line was written.
  EXPECT_NE(plain.text.find("developers\rplain\r"), std::string::npos);
}

TEST(Posting, APasswordIsNeverPrinted) {
  ToolSandbox sandbox;
  // Thirteen characters do not fit the eight-byte field. The post must be refused as a
  // configuration error, not sent with a shortened password.
  sandbox.WriteStandardConfig("Password TOOLONGSECRET\n");
  const ToolResult result = sandbox.Post(kArgs, "body\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, kBanner + "Invalid Password line in CFG file\n");
  // SECRET is part of both passwords in this test, so the same search finds a leak of either.
  EXPECT_EQ(result.err.find("SECRET"), std::string::npos) << result.err;

  sandbox.WriteStandardConfig("Password SECRET\n");
  ASSERT_EQ(sandbox.Post(kArgs, "body\n").status, 0);
  ToolRun run;
  run.args = {sandbox.OutDir() + "/" + sandbox.Packets()[0]};
  ToolResult viewed = RunProgram(kBuiltViewer, run);
  EXPECT_EQ(viewed.out.find("SECRET"), std::string::npos) << viewed.out;
  EXPECT_NE(viewed.out.find("  password    set, 6 characters (--show-password shows it)\n"),
            std::string::npos)
      << viewed.out;
  // The option goes before the file name. Without it the viewer gives only the length, and this
  // second run shows that the password was in the packet all along.
  run.args.insert(run.args.begin(), "--show-password");
  viewed = RunProgram(kBuiltViewer, run);
  EXPECT_NE(viewed.out.find("  password    \"SECRET\"\n"), std::string::npos) << viewed.out;
}

}  // namespace

namespace {

TEST(Posting, ThePostedPacketPassesTheCheck) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ASSERT_EQ(sandbox.Post(kArgs, "A body\n").status, 0);
  // With -n the destination address takes the place of the area word, so the words left are
  // sender, recipient, subject and attributes.
  ASSERT_EQ(sandbox.Post({"-n", "2:5020/1.3", "Joe", "Sysop", "Hi", "P"}, "A netmail\n").status, 0);
  ASSERT_EQ(sandbox.Packets().size(), 2u);
  // Every optional key at once, 8-bit text with its CHRS line: clean too.
  {
    // A sandbox of its own keeps these packets out of the list that is checked as a whole further
    // down.
    ToolSandbox keyed;
    keyed.WriteStandardConfig(
        "Password SECRET\nCharset CP866\nInputCharset CP1251\nAttr PL\nTZUTC yes\nSerialFile " +
        keyed.Path("serial") + "\nLogFile " + keyed.Path("log") + "\n");
    const std::string privet = "\xcf\xf0\xe8\xe2\xe5\xf2";  // in CP1251
    ASSERT_EQ(keyed.Post({"SKELDA.TEST", privet, "All", privet}, privet + "\n").status, 0);
    ASSERT_EQ(keyed
                  .Post({"--direct", "--crash", "-o", "Origin=Other (2:250/100.7)", "-n",
                         "2:5020/1", privet, "Sysop", "Hi"},
                        privet + "\n")
                  .status,
              0);
    ASSERT_EQ(keyed.Packets().size(), 2u);
    for (const std::string& name : keyed.Packets()) {
      ToolRun check;
      check.args = {"--check", keyed.OutDir() + "/" + name};
      const ToolResult result = RunProgram(kBuiltViewer, check);
      EXPECT_EQ(result.status, 0) << result.out;
      EXPECT_NE(result.out.find(": 0 errors, 0 warnings: tossers take this packet\n"),
                std::string::npos)
          << result.out;
    }
  }
  ToolRun run;
  run.args = {"--check"};
  for (const std::string& name : sandbox.Packets())
    run.args.push_back(sandbox.OutDir() + "/" + name);
  ToolResult checked = RunProgram(kBuiltViewer, run);
  EXPECT_EQ(checked.status, 0) << checked.out;
  // Compared in full, so an extra note or warning would fail the test. The reports come in the
  // order of the arguments, where index 0 is the option itself.
  EXPECT_EQ(checked.out, run.args[1] + ": 0 errors, 0 warnings: tossers take this packet\n" +
                             run.args[2] +
                             ": 0 errors, 0 warnings: tossers take this packet\n"
                             "2 packets checked: 0 with errors, 0 with warnings only\n");

  // A zero byte in the middle of a text, made by hand; and a file that is not there.
  std::string bytes = ReadFile(run.args[1]);
  // The search has to succeed, as its result is used as an index unchecked. It does so because the
  // first packet by name is the first one posted, the one with this body.
  bytes[bytes.find("A body")] = '\0';
  WriteFile(sandbox.Path("cut.PKT"), bytes);
  run.args = {"--check", sandbox.Path("cut.PKT")};
  checked = RunProgram(kBuiltViewer, run);
  EXPECT_EQ(checked.status, 1) << checked.out;
  // The note on the file name is not counted in the summary, which has one error and one warning.
  // Offset 58 is the length of the packet header, so that line points at the start of the first
  // message.
  EXPECT_TRUE(
      MatchesShape(checked.out,
                   "*/cut.PKT:0: note: the file's name is not eight characters*"
                   "\n*/cut.PKT:~*: message 1: error: the message text ends with a zero "
                   "byte here*\n*/cut.PKT:58: message 1: crashmail never reads it; hpt "
                   "stores it cut, renames the packet .bad*\n*/cut.PKT: 1 error, 1 warning: a "
                   "tosser does not take this packet as it is\n"
                   "1 packet checked: 1 with errors, 0 with warnings only\n"))
      << checked.out;
  // The damaged packet is still in the list and alone gives 1. A file that cannot be opened
  // outranks it, and the status becomes 2.
  run.args.push_back(sandbox.Path("absent.PKT"));
  EXPECT_EQ(RunProgram(kBuiltViewer, run).status, 2);
}

}  // namespace
