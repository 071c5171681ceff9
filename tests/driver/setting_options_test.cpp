// -o KEY=VALUE through the real binary: any key for one post, judged and
// named as a configuration line would be.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/build_info.h"
#include "support/test_support.h"

namespace {

const std::string kBanner = "Skelda 0.2 (c) 2026 the Skelda developers\n";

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
TEST(SettingOptions, OptionsSetAnyKeyForOnePost) {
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
  // The attribute word after the subject still replaces the configured
  // letters, -o Attr included: an echomail's fifth word, a netmail's fourth.
  ASSERT_EQ(sandbox.Post({"-o", "Attr=K", "AREA", "F", "T", "S", "L"}, "x\n").status, 0);
  const Packet last = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets().back()));
  EXPECT_EQ(Word(last.messageHeader, 10), 0x0100u);
  ASSERT_EQ(sandbox.Post({"-o", "Attr=K", "-n", "2:250/1", "F", "T", "S", "P"}, "x\n").status, 0);
  const Packet netmail = ParsePacket(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets().back()));
  EXPECT_EQ(Word(netmail.messageHeader, 10), 0x0001u);
  // The lines a file lacks may come from -o: they count as its last lines.
  sandbox.WriteConfig("Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " + sandbox.OutDir() +
                      "\n");
  const ToolResult withOrigin =
      sandbox.Post({"-o", "Origin=Station (2:250/100.7)", "AREA", "F", "T", "S"}, "x\n");
  EXPECT_EQ(withOrigin.status, 0) << withOrigin.out << withOrigin.err;
}

// An -o line is judged as a line of the file would be, and named as the
// option; one that is no KEY=VALUE is a mistake of the command line.
TEST(SettingOptions, OptionsAreJudgedAsConfigurationLines) {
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

}  // namespace
