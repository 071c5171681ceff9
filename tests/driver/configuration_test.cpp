// The configuration file through the real binary: errors located, password
// values never shown, addresses and set-ups that are taken but warned
// about, byte-order marks, long lines and input sets.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/build_info.h"
#include "support/test_support.h"

namespace {

const std::string kBanner = "Skelda 0.2 (c) 2026 the Skelda developers\n";

// A configuration of the standard lines with one more, posted through the
// binary: the message on stdout and the reason on stderr.
ToolResult PostWithLine(ToolSandbox& sandbox, const std::string& line) {
  // The line stands fourth, in place of none of the three before it.
  const std::string first =
      "Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " + sandbox.OutDir() + "\n";
  const std::string config = ConfigWithLines(first, line + "\n");
  sandbox.WriteConfig(config + "Origin o (2:250/100.7)\n");
  return sandbox.Post({"AREA", "F", "T", "S"}, "x\n");
}

TEST(Configuration, ConfigurationErrorsAreLocated) {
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
TEST(Configuration, NoPasswordLikeLineShowsItsValue) {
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
    EXPECT_NE(logged.find("failed: Invalid string in CFG-file: " + c.shown + " (" +
                          sandbox.ConfigPath() + ":5: "),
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
TEST(Configuration, AddressesThatWrapOrStopShortAreWarnedAbout) {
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
           "the message's, so replies and gateways go to another node\nskelda: a new MSGID counter "
           "for 2:5020/0.0 begins in " +
           sandbox.Path("state/2_5020_0_0.msgid")},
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
TEST(Configuration, SetUpMistakesAreSaid) {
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
      {"an origin without an address", ConfigWithLines(standard, "Origin Station\n"), 0644, 0,
       at5 + "the origin line has no address in parentheses, so gateways and some tossers cannot "
             "tell the author's node\n"},
      {"another node's origin", ConfigWithLines(standard, "Origin Station (2:5020/1)\n"), 0644, 0,
       at5 + "the origin line's address 2:5020/1.0 is neither the packet's origin 2:250/100.7 "
             "nor the message's, so replies and gateways go to another node\n"},
      {"a node's address for its point", ConfigWithLines(standard, "Origin Station (2:250/100)\n"),
       0644, 0, ""},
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
            "skelda: -o Origin=Station: the origin line has no address in parentheses, so gateways "
            "and some tossers cannot tell the author's node\n");
  // Every letter of the remark counted, as the warning says: P, T, L.
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[5]));
  EXPECT_EQ(Word(packet.messageHeader, 10), 0x0121u);
  EXPECT_EQ(sandbox.Packets().size(), 7u) << "the refused configuration posted nothing";
}

TEST(Configuration, AByteOrderMarkAndLongLinesAreHandled) {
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

TEST(Configuration, InputCharsetTakesCharsetIdentifiers) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("Charset CP850\nInputCharset LATIN-1\n");
  ASSERT_EQ(sandbox.Post({"AREA", "F", "T", "S"}, "\xe9t\xe9\n").status, 0);
  const Packet packet = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]));
  EXPECT_NE(packet.text.find("\x82t\x82\r"), std::string::npos) << ToHex(packet.text);
}

// What would post another text than its writer meant, and so is said,
// though the post goes out as the lines and words say.
TEST(Configuration, WhatChangesTheTextIsSaid) {
  ToolSandbox sandbox;
  const std::string at = "skelda: " + sandbox.ConfigPath();
  // "Привет" in CP1251.
  const std::string cp1251 = "\xcf\xf0\xe8\xe2\xe5\xf2";
  const struct {
    const char* what;
    std::string lines;
    std::vector<std::string> words;
    std::string body;
    std::string warning;  // all of standard error
  } cases[] = {
      {"a body not in the default input set",
       "Charset CP866\n",
       {"AREA", "F", "T", "S"},
       "line one\n" + cp1251 + "\n",
       "skelda: 6 bytes of the body are not valid in the input set UTF-8 (the default without "
       "InputCharset), the first on line 2: each became \"?\" (name the body's set with "
       "InputCharset)\n"},
      {"a byte the input set lacks",
       "Charset CP866\nInputCharset CP1251\n",
       {"AREA", "F", "T", "S"},
       "a\nb\r\nc \x98\n",
       "skelda: 1 byte of the body is not valid in the input set CP1251 (InputCharset), the first "
       "on line 3: each became \"?\" (name the body's set with InputCharset)\n"},
      {"a body in its input set",
       "Charset CP866\nInputCharset CP1251\n",
       {"AREA", "F", "T", "S"},
       cp1251 + "\n",
       ""},
      {"InputCharset without Charset",
       "InputCharset CP1251\n",
       {"AREA", "F", "T", "S"},
       "x\n",
       at + ":5: InputCharset is used only with Charset: without one, the texts go into the "
            "packet as they are\n"},
      {"a name and a subject cut",
       "",
       {"AREA", std::string(40, 'f'), "T", std::string(80, 's')},
       "x\n",
       "skelda: the from name \"" + std::string(40, 'f') +
           "\" is 40 bytes in the packet: cut to its first 35 bytes (its field holds 35)\n"
           "skelda: the subject \"" +
           std::string(80, 's') +
           "\" is 80 bytes in the packet: cut to its first 71 bytes (its field holds 71)\n"},
      {"a name cut after conversion",
       "Charset UTF-8\n",
       {"AREA", "F",
        std::string(17, 'x') +
            "\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96",
        "S"},
       "x\n",
       "skelda: the to name \"" + std::string(17, 'x') +
           "\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\" is "
           "37 "
           "bytes in the packet: cut to its first 35 bytes (its field holds 35)\n"},
      {"words not in the default input set",
       "Charset CP866\n",
       {"AREA", cp1251, "T", "S"},
       "x\n",
       "skelda: the from name \"" + cp1251 +
           "\" holds 6 bytes not valid in the input set UTF-8 (the default without "
           "InputCharset): each became \"?\" (name the words' set with InputCharset)\n"},
      {"a subject with a byte its input set lacks",
       "Charset CP866\nInputCharset CP1251\n",
       {"AREA", "F", "T", "S \x98"},
       "x\n",
       "skelda: the subject \"S \x98\" holds 1 byte not valid in the input set CP1251 "
       "(InputCharset): each became \"?\" (name the words' set with InputCharset)\n"},
      {"an 8-bit body without Charset",
       "",
       {"AREA", "F", "T", "S"},
       "x\ncaf\xc3\xa9\n",
       "skelda: no Charset, and 8-bit bytes in the body: the message goes out without a CHRS "
       "line, so readers cannot tell which character set they are in (name it with Charset)\n"},
      {"8-bit words, origin and body without Charset: one warning",
       "Origin Caf\xc3\xa9 (2:250/100.7)\n",
       {"AREA", "K\xc3\xa5re", "T", "\xc3\xa9t\xc3\xa9"},
       "caf\xc3\xa9\n",
       "skelda: no Charset, and 8-bit bytes in the from name, the subject, the body and the "
       "Origin: the message goes out without a CHRS line, so readers cannot tell which character "
       "set they are in (name it with Charset)\n"},
      {"a key given twice",
       "PKTdir /nowhere\nPKTdir " + sandbox.OutDir() + "\n",
       {"AREA", "F", "T", "S"},
       "x\n",
       at + ":6: PKTdir is given again (first on line 5): this line counts\n"},
      {"Attr lines add up", "Attr P\nAttr K\n", {"AREA", "F", "T", "S"}, "x\n", ""},
      {"text after the origin's address",
       "Origin Station (2:250/100.7) Moscow\n",
       {"AREA", "F", "T", "S"},
       "x\n",
       at + ":5: the origin line's address in parentheses is followed by more text ( Moscow), and "
            "gateways and some tossers read the address only at the line's end\n"},
  };
  for (const auto& c : cases) {
    sandbox.WriteStandardConfig(c.lines);
    const ToolResult result = sandbox.Post(c.words, c.body);
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.err, c.warning) << c.what;
  }
}

// With an InputCharset, a word typed in a UTF-8 terminal (valid UTF-8) is
// read as UTF-8; a word in the input set, as a legacy script writes it,
// is read in that set. The body is in the input set either way.
TEST(Configuration, WordsInUtf8AreReadAsUtf8WhateverTheInputSet) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig("Charset CP866\nInputCharset CP1251\n");
  const std::string utf8 = "\xd0\x92\xd0\xb0\xd1\x81\xd1\x8f";  // "Вася" in UTF-8
  const std::string cp1251 = "\xc2\xe0\xf1\xff";                // and in CP1251
  const std::string cp866 = "\x82\xa0\xe1\xef";                 // what the packet holds
  for (const std::string& name : {utf8, cp1251}) {
    const ToolResult result = sandbox.Post({"AREA", name, "T", name}, cp1251 + "\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
  for (const std::string& packet : sandbox.Packets()) {
    const Packet p = ParsePacket(ReadFile(sandbox.OutDir() + "/" + packet));
    EXPECT_EQ(ToHex(p.from), ToHex(cp866));
    EXPECT_EQ(ToHex(p.subject), ToHex(cp866));
    EXPECT_NE(p.text.find("\r" + cp866 + "\r"), std::string::npos) << ToHex(p.text);
  }
}

}  // namespace
