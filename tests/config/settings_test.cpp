/*
 * Loads configuration text through LoadSettings and checks both the settings it fills and the
 * exact message it leaves when it refuses. Tests of whole files go through Load, which writes the
 * text to a scratch directory, opens it, runs the loader and returns result, message and settings
 * together; the read-error, packet-directory and masking tests call their functions directly. The
 * loader gives up at the first bad line, and a missing required line is reported only when no line
 * was bad.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

// The outcome of one load. The tests compare printed as a whole, so an expected "" means nothing
// was said, and a second message after the expected one would fail. Returning this by value needs
// PostSettings to stay copyable or movable.
struct Loaded {
  bool ok = false;
  std::string printed;
  PostSettings settings;
};

// Loads text as a configuration file named "/cfg/skelda.CFG" in messages.
Loaded Load(const std::string& text) {
  ScratchDir dir;
  WriteFile(dir / "skelda.CFG", text);
  Loaded loaded;
  TextStream file;
  // EXPECT, because gtest's ASSERT macros return without a value and do not compile in a function
  // that returns Loaded.
  EXPECT_TRUE(OpenTextFile(file, (dir / "skelda.CFG").c_str()));
  // Drops whatever was noted up to here, the opening included, so that printed holds only what
  // LoadSettings says.
  TakeNotedMessage();
  // The loader gets a stream that is already open and must close it whether it succeeds or fails;
  // the check below runs for both.
  loaded.ok = LoadSettings(file, "/cfg/skelda.CFG", loaded.settings);
  loaded.printed = TakeNotedMessage();
  EXPECT_FALSE(file.file.IsOpen()) << "the file is closed when the load ends";
  return loaded;
}

// The point is printed even when it is 0, so an address written without one compares with ".0" at
// its end.
std::string AddressText(const NodeAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// The smallest file that loads: without one of these four lines the load fails. Tests put it first
// and add the line they are about, or put it after a bad line to show that complete text further
// down does not help.
const std::string kComplete =
    "Address 2:250/100\n"
    "AddressFrom 2:250/100.7\n"
    "PKTdir /var/spool/ftn/in/\n"
    "Origin My Station (2:250/100.7)\n";

TEST(Settings, ACompleteFile) {
  const Loaded loaded = Load(kComplete);
  ASSERT_TRUE(loaded.ok) << loaded.printed;
  EXPECT_EQ(loaded.printed, "");
  // Address fills destination and AddressFrom fills origin, while the Origin line fills
  // originText; the two origins must not be mixed up.
  EXPECT_EQ(AddressText(loaded.settings.destination), "2:250/100.0");
  EXPECT_EQ(AddressText(loaded.settings.origin), "2:250/100.7");
  EXPECT_STREQ(SlotText(loaded.settings.packetDirectory), "/var/spool/ftn/in/");
  EXPECT_STREQ(SlotText(loaded.settings.originText), "My Station (2:250/100.7)");
  EXPECT_EQ(loaded.settings.attributes, 0);
}

// Whether a remark is dropped depends on the key. An address ends at its first blank, so "; main
// hub" is ignored, but Origin keeps ";" and "#" as text and loses only the blanks and tabs around
// its value.
TEST(Settings, LinesInTheirManyForms) {
  const Loaded loaded = Load(
      "\r\n"
      "   # a comment after blanks\n"
      "\t; and one after a tab\n"
      "aDDRESS\t2:250/99 ; main hub\r\n"    // odd case, a tab after the key, a remark
      "addressfrom     2:250/100.7   \r\n"  // several blanks after the key
      "pktdir\t/var/spool/ftn/in\n"         // no closing "/": one is added
      "ORIGIN   My Station ; # node 2:250/100  \t\n"
      "attr P\n"
      "Attr t\n"
      "\n");
  ASSERT_TRUE(loaded.ok) << loaded.printed;
  EXPECT_EQ(AddressText(loaded.settings.destination), "2:250/99.0");
  EXPECT_EQ(AddressText(loaded.settings.origin), "2:250/100.7");
  EXPECT_STREQ(SlotText(loaded.settings.packetDirectory), "/var/spool/ftn/in/");
  EXPECT_STREQ(SlotText(loaded.settings.originText), "My Station ; # node 2:250/100");
  // Two Attr lines in different case add up: P gives 0x0001 and t gives 0x0020.
  EXPECT_EQ(loaded.settings.attributes, 0x0021);
}

// A repeated key takes its last value, except Attr, whose letters are ORed into the word already
// there: P then K gives 0x0001 | 0x0080 = 0x0081.
TEST(Settings, LaterLinesReplaceEarlierOnesAndAttrLinesAccumulate) {
  const Loaded loaded = Load(kComplete +
                             "Address 1:2/3\n"
                             "Origin Second origin\n"
                             "PKTdir /tmp/other/\n"
                             "Attr P\n"
                             "Attr K\n");
  ASSERT_TRUE(loaded.ok) << loaded.printed;
  EXPECT_EQ(AddressText(loaded.settings.destination), "1:2/3.0");
  EXPECT_STREQ(SlotText(loaded.settings.originText), "Second origin");
  EXPECT_STREQ(SlotText(loaded.settings.packetDirectory), "/tmp/other/");
  EXPECT_EQ(loaded.settings.attributes, 0x0081);
}

// The message echoes the offending line with its trailing blanks removed and tabs shown as blanks,
// or, for an address, the whole value with any text after its first blank. In the last row
// "Address *" would also be refused, but only Bogus is reported, since nothing after it is looked
// at.
TEST(Settings, BadLinesStopTheLoadAtOnce) {
  struct Case {
    const char* what;
    std::string text;
    std::string printed;
  } cases[] = {
      {"unknown key", "Adress 2:250/100\n" + kComplete,
       "Invalid string in CFG-file: Adress 2:250/100\n"},
      {"key alone on its line", "AddressFrom\n" + kComplete,
       "Invalid string in CFG-file: AddressFrom\n"},
      {"key alone with blanks after it", "Origin   \t \n" + kComplete,
       "Invalid string in CFG-file: Origin\n"},
      {"tab inside a line is shown as a blank", "Zone\t2\n",
       "Invalid string in CFG-file: Zone 2\n"},
      {"wildcard address", "Address *\n" + kComplete, "Invalid address *\n"},
      {"point wildcard", "AddressFrom 2:250/100.*\n", "Invalid address 2:250/100.*\n"},
      {"not an address", "Address 2:250/100x rest\n", "Invalid address 2:250/100x rest\n"},
      {"a number wrapping to a marker", "Address 2:65534/1\n", "Invalid address 2:65534/1\n"},
      {"later lines are not read", kComplete + "Bogus\nAddress *\n",
       "Invalid string in CFG-file: Bogus\n"},
  };
  for (const Case& c : cases) {
    const Loaded loaded = Load(c.text);
    EXPECT_FALSE(loaded.ok) << c.what;
    EXPECT_EQ(loaded.printed, c.printed) << c.what;
  }
}

// The order is Origin, Address, AddressFrom, PKTdir, whatever order the file has, and only the
// first one missing is named. An empty file lacks all four and reports Origin alone.
TEST(Settings, MissingLinesAreReportedInTheirOrder) {
  struct Case {
    std::string text;
    const char* printed;
  } cases[] = {
      {"# only comments\n; nothing else\n", "Missing Origin line in CFG file\n"},
      {"", "Missing Origin line in CFG file\n"},
      {"Origin o\nPKTdir /x/\n", "Missing Address line in CFG file\n"},
      {"Origin o\nAddress 1:1/1\nPKTdir /x/\n", "Missing AddressFrom line in CFG file\n"},
      {"Origin o\nAddress 1:1/1\nAddressFrom 1:1/2\n", "Missing PKTdir line in CFG file\n"},
      // Text after 0x1A is never read.
      {"Origin o\nAddress 1:1/1\nAddressFrom 1:1/2\n\x1aPKTdir /x/\n",
       "Missing PKTdir line in CFG file\n"},
  };
  for (const Case& c : cases) {
    const Loaded loaded = Load(c.text);
    EXPECT_FALSE(loaded.ok) << c.text;
    EXPECT_EQ(loaded.printed, c.printed) << c.text;
  }
}

TEST(Settings, ALongLineIsReadAsSeveralLines) {
  // 189 characters of a comment, then 11 more that stand as a line of their own.
  const Loaded loaded = Load(kComplete + "#" + std::string(188, 'c') + "Attr PKL x\n");
  ASSERT_TRUE(loaded.ok) << loaded.printed;
  // The tail was read as an Attr line: P, K and L give 0x0001 + 0x0080 + 0x0100, and x adds
  // nothing.
  EXPECT_EQ(loaded.settings.attributes, 0x0181);

  // The "#" covers only its own piece, so a bad tail is refused like any other line and echoed
  // without the comment before it.
  const Loaded cut = Load("#" + std::string(188, 'c') + "Bogus line\n");
  EXPECT_EQ(cut.printed, "Invalid string in CFG-file: Bogus line\n");
}

// If the failed read passed for the end of the file, this would look like an empty file and report
// a missing Origin line instead.
TEST(Settings, AReadErrorIsNotTheEndOfTheFile) {
  ScratchDir dir;
  TextStream file;
  ASSERT_TRUE(OpenTextFile(file, dir.path().c_str()));  // a directory: reading fails
  PostSettings settings;
  TakeNotedMessage();
  EXPECT_FALSE(LoadSettings(file, "/cfg/skelda.CFG", settings));
  EXPECT_EQ(TakeNotedMessage(), "Error reading /cfg/skelda.CFG\n");
}

// Posix adds "/" unless the value ends in one. Dos adds a backslash unless the value ends in a
// backslash or a colon: "C:" means the current directory of that drive, and a backslash would turn
// it into the root. "/" does not count as an ending in Dos style, so "C:/NET/IN/" still gains a
// backslash.
TEST(Settings, PacketDirectoryEndsAsADirectory) {
  struct Case {
    const char* value;
    PathStyle style;
    const char* stored;
  } cases[] = {
      {"/var/spool/in/", PathStyle::Posix, "/var/spool/in/"},
      {"/var/spool/in", PathStyle::Posix, "/var/spool/in/"},
      {"in", PathStyle::Posix, "in/"},
      {"C:", PathStyle::Dos, "C:"},
      {"C:\\NET\\IN\\", PathStyle::Dos, "C:\\NET\\IN\\"},
      {"C:\\NET\\IN", PathStyle::Dos, "C:\\NET\\IN\\"},
      {"IN", PathStyle::Dos, "IN\\"},
      {"C:/NET/IN/", PathStyle::Dos, "C:/NET/IN/\\"},
  };
  for (const Case& c : cases) {
    StringSlot slot;
    SlotInit(slot, c.value);
    TerminatePacketDirectory(slot, c.style);
    EXPECT_STREQ(SlotText(slot), c.stored) << c.value;
  }
}

}  // namespace

namespace {

TEST(Settings, TheOptionalKeys) {
  const Loaded loaded = Load(kComplete +
                             "serialfile /var/lib/skelda/fidonet.serial\n"
                             "Password Sec ret\n"
                             "charset cp866\n"
                             "InputCharset KOI8-R\n"
                             "TZUTC Yes\n");
  ASSERT_TRUE(loaded.ok) << loaded.printed;
  EXPECT_STREQ(SlotText(loaded.settings.serialFile), "/var/lib/skelda/fidonet.serial");
  EXPECT_STREQ(SlotText(loaded.settings.password), "Sec ret");
  // ASSERT, because the next lines dereference the pointer. The name matches in any case and the
  // entry found gives its own spelling, CP866 for "cp866", whereas InputCharset keeps its text.
  ASSERT_NE(loaded.settings.charset, nullptr);
  EXPECT_STREQ(loaded.settings.charset->identifier, "CP866");
  EXPECT_EQ(loaded.settings.charset->level, 2);
  EXPECT_STREQ(SlotText(loaded.settings.inputCharset), "KOI8-R");
  EXPECT_TRUE(loaded.settings.utcOffsetLine);

  // An optional key left out does not fail the load; its text or pointer stays null, which differs
  // from an empty value.
  const Loaded absent = Load(kComplete);
  ASSERT_TRUE(absent.ok);
  EXPECT_EQ(SlotText(absent.settings.serialFile), nullptr);
  EXPECT_EQ(SlotText(absent.settings.password), nullptr);
  EXPECT_EQ(absent.settings.charset, nullptr);
  EXPECT_FALSE(absent.settings.utcOffsetLine);
  EXPECT_FALSE(Load(kComplete + "TZUTC no\n").settings.utcOffsetLine);
}

// These messages name the key but not its value. A password may hold a blank, as "Sec ret" does
// above, but the nine characters of NineChars are refused, and so is a password line with no
// value.
TEST(Settings, BadOptionalValuesNameTheirLineAndNeverThePassword) {
  struct Case {
    std::string line;
    const char* printed;
  } const cases[] = {
      {"Password NineChars", "Invalid Password line in CFG file\n"},
      {"Password", "Invalid Password line in CFG file\n"},
      {"Password   ", "Invalid Password line in CFG file\n"},
      {"Charset KOI8-R", "Invalid Charset line in CFG file\n"},  // no FTS-5003 set of ours
      {"Charset LATIN1", "Invalid Charset line in CFG file\n"},
      {"InputCharset NO-SUCH-SET", "Invalid InputCharset line in CFG file\n"},
      {"InputCharset UTF-16", "Invalid InputCharset line in CFG file\n"},  // not ASCII-compatible
      {"TZUTC maybe", "Invalid TZUTC line in CFG file\n"},
      {"SerialFile", "Invalid SerialFile line in CFG file\n"},
      // Close enough to Password to be one misspelt: its value is not shown.
      {"Passwords secret", "Invalid string in CFG-file: Passwords ********\n"},
  };
  for (const Case& c : cases) {
    // The complete file comes first, so no required line is missing and the added line alone
    // causes the refusal.
    const Loaded loaded = Load(kComplete + c.line + "\n");
    EXPECT_FALSE(loaded.ok) << c.line;
    EXPECT_EQ(loaded.printed, c.printed) << c.line;
  }
  // The names of the required keys still need their value.
  EXPECT_EQ(Load(kComplete + "Origin\n").printed, "Invalid string in CFG-file: Origin\n");
}

}  // namespace

namespace {

// Echoed configuration text keeps every line but what follows a password's
// key, up to the line end, whatever kind of line end it is.
TEST(Settings, EchoedTextMasksWhatFollowsAPasswordKey) {
  // The key need not start the line, and pw, PASS and even Passage count as one, so "Origin
  // Passage BBS" loses its last word while "Origin Passage" has nothing after the key to hide.
  // Masking stops at line ends beyond CR and LF too: vertical tab, form feed, and the UTF-8 forms
  // of U+0085, U+2028 and U+2029.
  const struct {
    std::string text, shown;
  } cases[] = {
      {"Origin My Station", "Origin My Station"},
      {"Password", "Password"},
      {"Password x", "Password ********"},
      {"2:250/100Password xPKTdir /in/", "2:250/100Password ********"},
      {"Password x\nAttr P", "Password ********\nAttr P"},
      {"Password x\vAttr P\rpw y\x0c", "Password ********\vAttr P\rpw ********\x0c"},
      {"Password x\xc2\x85"
       "Attr P",
       "Password ********\xc2\x85"
       "Attr P"},
      {"Password x\xe2\x80\xa8"
       "Attr P\xe2\x80\xa9PASS z",
       "Password ********\xe2\x80\xa8"
       "Attr P\xe2\x80\xa9PASS ********"},
      {"Origin Passage", "Origin Passage"},
      {"Origin Passage BBS", "Origin Passage ********"},
  };
  for (const auto& c : cases) {
    // A failure shows the input in hex because several rows differ only in control bytes that
    // would not be visible.
    EXPECT_EQ(MaskConfigText(c.text), c.shown) << ToHex(c.text);
  }
}

}  // namespace
