// What skelda-view --check says of a faulty packet, held against what the
// real tossers do with it: every row is a packet built by hand from the
// FTS-0001 layout, the finding --check must give it, and what crashmail
// (a directory of its own without security; its inbound with security) and
// hpt (LocalInbound; ProtInbound) did with it when tossed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "tests/driver/tossers.h"

namespace {

// A Type 2+ header from 2:250/100.7 to 2:250/100, made 5 March 1996
// 14:07:09, capability word 0x0001 and its copy 0x0100.
const std::string kHeader =
    Hex("64 00 64 00 cc 07 02 00 05 00 0e 00 07 00 09 00 00 00 02 00 fa 00 fa 00 00 00"
        "00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 01 00 00 01 00 02 00 02 00 07 00 00 00"
        "59 41 42 21");
// The same from the node 2:250/1, with no point.
const std::string kBossHeader = [] {
  std::string header = kHeader;
  header[0] = 1;
  header[50] = 0;
  return header;
}();
const std::string kDate = "05 Mar 96  14:07:09";
const std::string kFields = std::string("All\0Sysop\0Test\0", 15);
// Every fixture's text holds this: a stored text without it was cut.
const char* const kEndMark = "ENDMARK";

std::string Header(const std::string& header, int index, char value) {
  std::string changed = header;
  changed[index] = value;
  return changed;
}

// An echomail text of the point 2:250/100.7 (or the one given).
std::string Echo(int serial, const std::string& body = "Hello\rWorld ENDMARK",
                 const std::string& area = "AREA:SKELDA.TEST\r",
                 const std::string& node = "2:250/100.7") {
  char id[16];
  std::snprintf(id, sizeof id, "%08x", 0x2f3a1b00 + serial);
  return area + "\x01MSGID: " + node + " " + id + "\r" + body + "\r--- \r * Origin: Station (" +
         node + ")\r";
}

const std::string kNetmail =
    "\x01INTL 2:250/100 2:250/100\r\x01"
    "FMPT 7\r\x01MSGID: 2:250/100.7 2f3a1b01\rHello ENDMARK\r";

// A packed message, type 2, from 250/fromNode to 250/100, no attributes.
std::string Message(const std::string& text, const std::string& date = kDate,
                    const std::string& fields = kFields, char fromNode = 100) {
  std::string field = date;
  field.resize(20, '\0');
  std::string header = Hex("02 00 64 00 64 00 fa 00 fa 00 00 00 00 00");
  header[2] = fromNode;
  return header + field + fields + text + '\0';
}

std::string Packet(const std::vector<std::string>& messages, const std::string& header = kHeader,
                   const std::string& end = std::string(2, '\0')) {
  std::string packet = header;
  for (const std::string& message : messages)
    packet += message;
  return packet + end;
}

std::string Without(const std::string& bytes, std::size_t last) {
  return bytes.substr(0, bytes.size() - last);
}

const std::string kGood = Packet({Message(Echo(1))});
const std::string kFirst = Packet({Message(Echo(1))}, kHeader, "");

// What one tosser set-up did: the packet file's fate ("deleted", "left",
// or the suffix it was renamed to), then each place that stored messages
// and how many, with how many of them were cut: "deleted, area 2 (1 cut)".
// Expected outcomes are written the same way.
struct Row {
  const char* what;
  std::string packet;
  const char* finding;  // a piece of the finding's line; "" for none
  const char* level;    // "error", "warning", or "note"
  const char* crashmail;
  const char* crashmailSecure;  // nullptr: as without security
  const char* hpt;              // LocalInbound and ProtInbound alike, the sender a link
  // A piece of stored text, and whether each tosser's stored texts hold it.
  const char* probe = nullptr;
  bool crashmailKeeps = false;
  bool hptKeeps = false;
  const char* name = "0000abcd.pkt";
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"a clean echomail", kGood, "", "", "deleted, area 1", nullptr, "deleted, area 1"},
      {"a clean netmail", Packet({Message(kNetmail)}), "", "", "deleted, netmail 1", nullptr,
       "deleted, netmail 1"},
      // The packet as a whole.
      {"an empty file", "", "hpt deletes a packet of 0 bytes without a word", "error", ".bad",
       nullptr, "deleted"},
      {"a header and nothing else", kHeader,
       "hpt deletes a packet of 60 bytes or less without a word; crashmail renames it .bad",
       "error", ".bad", nullptr, "deleted"},
      {"a packet type of 3", Packet({Message(Echo(1))}, Header(kHeader, 18, 3)),
       "hpt and crashmail rename the packet .bad, storing nothing of it", "error", ".bad", nullptr,
       ".bad"},
      {"a capability copy of 0 from a point",
       Packet({Message(Echo(1))}, Header(Header(kHeader, 40, 0), 41, 0)),
       "hpt reads the packet as an old Type 2 one without a word; crashmail tosses it as plain "
       "Type 2, and so, with security, files its messages in BAD",
       "error", "deleted, area 1", "deleted, bad 1", "deleted, area 1"},
      {"a capability copy of 0 from a node",
       Packet({Message(Echo(1, "Hello\rWorld ENDMARK", "AREA:SKELDA.TEST\r", "2:250/1"), kDate,
                       kFields, 1)},
              Header(Header(kBossHeader, 40, 0), 41, 0)),
       "hpt reads the packet as an old Type 2 one without a word; crashmail tosses it as plain "
       "Type 2",
       "warning", "deleted, area 1", nullptr, "deleted, area 1"},
      {"a capability word of 0 with a copy", Packet({Message(Echo(1))}, Header(kHeader, 44, 0)),
       "do not agree: hpt renames the packet .bad (\"CapabilityWord error\"), storing nothing; "
       "crashmail tosses it as plain Type 2, and so, with security, files its messages in BAD",
       "error", "deleted, area 1", "deleted, bad 1", ".bad"},
      {"no end word", Without(kGood, 2),
       "crashmail stores its 1 message and renames the packet .bad; hpt stores it whole and "
       "deletes the packet without a word",
       "error", ".bad, area 1", nullptr, "deleted, area 1"},
      {"the last byte missing", Without(kGood, 1),
       "crashmail stores its 1 message and renames the packet .bad; hpt stores it whole and "
       "deletes the packet without a word",
       "error", ".bad, area 1", nullptr, "deleted, area 1"},
      {"bytes after the end", kGood + "junk",
       "hpt stores the packet's messages and renames it .bad (\"unknown data at the end of pkt "
       "file\"), so tossing the .bad again stores them twice; crashmail stores them and passes "
       "the bytes over without a word",
       "error", "deleted, area 1", nullptr, ".bad, area 1"},
      {"a message after the end", kGood + Message(Echo(2)) + std::string(2, '\0'),
       "crashmail stores them and passes the bytes over without a word; the message these bytes "
       "hold (they begin with a message type of 2) is lost: neither tosser stores it",
       "error", "deleted, area 1", nullptr, ".bad, area 1"},
      {"an end straight after the header", Packet({}) + Message(Echo(1)) + std::string(2, '\0'),
       "crashmail deletes the packet, and hpt renames it .bad, both storing nothing; the message "
       "these bytes hold (they begin with a message type of 2) is lost",
       "error", "deleted", nullptr, ".bad"},
      // Cut short, or a field without its zero.
      {"cut inside a message header", kGood.substr(0, 68),
       "packet ends inside a message header: hpt and crashmail rename the packet .bad, storing "
       "nothing of it",
       "error", ".bad", nullptr, ".bad"},
      {"cut inside the second message header", kFirst + Message(Echo(2)).substr(0, 10),
       "hpt and crashmail store the 1 message before it and rename the packet .bad", "error",
       ".bad, area 1", nullptr, ".bad, area 1"},
      {"cut inside the to name", kGood.substr(0, 94),
       "crashmail renames the packet .bad, storing nothing of it; hpt stores this message in "
       "NETMAIL, its names cut, and deletes the packet without a word",
       "error", ".bad", nullptr, "deleted, netmail 1 (1 cut)"},
      {"cut inside the subject", kGood.substr(0, 104),
       "crashmail renames the packet .bad, storing nothing of it; hpt stores this message in "
       "NETMAIL, its names cut, and deletes the packet without a word",
       "error", ".bad", nullptr, "deleted, netmail 1 (1 cut)"},
      {"cut inside the second message's to name", kFirst + Message(Echo(2)).substr(0, 36),
       "crashmail stores the 1 message before it and renames the packet .bad; hpt stores the 1 "
       "message before it and this one in NETMAIL, its names cut, and deletes the packet",
       "error", ".bad, area 1", nullptr, "deleted, area 1, netmail 1 (1 cut)"},
      {"cut inside the text", kGood.substr(0, 147),
       "crashmail renames the packet .bad, storing nothing of it; hpt stores this message, its "
       "text up to the packet's end (cut, if more was to come), and deletes the packet without a "
       "word",
       "error", ".bad", nullptr, "deleted, area 1 (1 cut)"},
      {"a text without its zero", Without(kGood, 3),
       "crashmail renames the packet .bad, storing nothing of it; hpt stores this message, its "
       "text up to the packet's end",
       "error", ".bad", nullptr, "deleted, area 1"},
      {"the second message cut inside its text", kFirst + Message(Echo(2)).substr(0, 34 + 15 + 40),
       "crashmail stores the 1 message before it and renames the packet .bad; hpt stores the 1 "
       "message before it and this one, its text up to the packet's end",
       "error", ".bad, area 1", nullptr, "deleted, area 2 (1 cut)"},
      {"a date without its zero", Packet({Message(Echo(1), kDate + "X")}),
       "crashmail renames the packet .bad, storing nothing of it; hpt stores this message, its "
       "date cut to 19 characters, and reads on without a word",
       "error", ".bad", nullptr, "deleted, area 1"},
      {"a date running to the packet's end",
       kHeader + Message("").substr(0, 14) + kDate + "X" + "AllSysop",
       "the message date has no terminating zero within 20 bytes: crashmail renames the packet "
       ".bad, storing nothing of it; hpt stores this message in NETMAIL, its names cut, and "
       "deletes the packet without a word",
       "error", ".bad", nullptr, "deleted, netmail 1 (1 cut)"},
      {"a date without its zero in the second of three",
       Packet({Message(Echo(1)), Message(Echo(2), kDate + "X"), Message(Echo(3))}),
       "crashmail stores the 1 message before it and renames the packet .bad; hpt stores this "
       "message, its date cut to 19 characters, and reads on without a word",
       "error", ".bad, area 1", nullptr, "deleted, area 3"},
      {"a to name of 40 bytes",
       Packet({Message(Echo(1), kDate, std::string(40, 'A') + std::string("\0Sysop\0Test\0", 12))}),
       "the to name is 40 bytes, more than the 35 its field holds: hpt and crashmail rename the "
       "packet .bad, storing nothing of it",
       "error", ".bad", nullptr, ".bad"},
      {"a to name of 40 bytes in the second message",
       Packet({Message(Echo(1)),
               Message(Echo(2), kDate, std::string(40, 'A') + std::string("\0B\0C\0", 5))}),
       "hpt and crashmail store the 1 message before it and rename the packet .bad", "error",
       ".bad, area 1", nullptr, ".bad, area 1"},
      {"a message type of 3", Packet({Replaced(Message(Echo(1)), "\x02", "\x03")}),
       "message type is 3, not 2: hpt and crashmail rename the packet .bad, storing nothing of it",
       "error", ".bad", nullptr, ".bad"},
      {"a zero byte inside the text",
       Packet({Message(Echo(1, std::string("Hello\rWor\0ld ENDMARK", 19)))}),
       "hpt and crashmail store the messages up to this one, this one ending at this zero, and "
       "rename the packet .bad",
       "error", ".bad, area 1 (1 cut)", nullptr, ".bad, area 1 (1 cut)"},
      // A date of fewer than 19 characters: crashmail reads the fields after
      // its first zero.
      {"a date of 8 characters", Packet({Message(Echo(1), "5 Mar 96")}),
       "its text comes out empty, and crashmail drops the message without a word, takes the next "
       "bytes for the packet's end and deletes the packet: any message after this one is lost",
       "error", "deleted", nullptr, "deleted, area 1"},
      {"a date of 14 characters", Packet({Message(Echo(1), kDate.substr(0, 14))}),
       "its text comes out empty, and crashmail drops the message without a word, and renames "
       "the packet .bad, storing no message after this one",
       "error", ".bad", nullptr, "deleted, area 1"},
      {"a date of 17 characters", Packet({Message(Echo(1), "5 Mar 96 14:07:09")}),
       "hpt stores the message as it is; crashmail reads the date only up to its first zero, so "
       "the fields after it shift: crashmail files the message, its names, subject and text "
       "shifted, in NETMAIL, and renames the packet .bad, storing no message after this one",
       "error", ".bad, netmail 1 (1 cut)", nullptr, "deleted, area 1"},
      {"a date of 17 characters in the second of three",
       Packet({Message(Echo(1)), Message(Echo(2), "5 Mar 96 14:07:09"), Message(Echo(3))}),
       "crashmail files the message, its names, subject and text shifted, in NETMAIL, and renames "
       "the packet .bad, storing no message after this one",
       "error", ".bad, area 1, netmail 1 (1 cut)", nullptr, "deleted, area 3"},
      // The text.
      {"an empty text", Packet({Message("")}),
       "crashmail drops the message without a word (\"Killed empty netmail\"); hpt files it in "
       "NETMAIL",
       "error", "deleted", nullptr, "deleted, netmail 1 (1 cut)"},
      {"a ^AAREA: control line",
       Packet({Message(Echo(1, "Hello\rWorld ENDMARK",
                            "\x01"
                            "AREA:SKELDA.TEST\r"))}),
       "hpt and crashmail read the message as a netmail, not as echomail of the area", "error",
       "deleted, netmail 1", nullptr, "deleted, netmail 1"},
      {"a lower-case AREA keyword", Packet({Message(Replaced(Echo(1), "AREA:", "area:"))}),
       "hpt and crashmail read the message as a netmail, not as echomail of the area", "error",
       "deleted, netmail 1", nullptr, "deleted, netmail 1"},
      {"an empty area tag", Packet({Message(Replaced(Echo(1), "AREA:SKELDA.TEST", "AREA:"))}),
       "hpt files the message in its bad area; crashmail files it in NETMAIL", "error",
       "deleted, netmail 1", nullptr, "deleted, bad 1"},
      {"an AREA line running into a control line",
       Packet({Message(Replaced(Echo(1), "SKELDA.TEST\r\x01", "SKELDA.TEST\x01"))}),
       "hpt and crashmail take it all for the area's tag and file the message in their bad areas",
       "error", "deleted, bad 1", nullptr, "deleted, bad 1"},
      {"an AREA line ended by a line feed",
       Packet({Message(Replaced(Echo(1), "SKELDA.TEST\r", "SKELDA.TEST\n"))}),
       "the AREA line ends with a line feed, not a carriage return: hpt files the message in its "
       "bad area; crashmail stores it in the area",
       "error", "deleted, area 1", nullptr, "deleted, bad 1"},
      {"a text of only an AREA line", Packet({Message("AREA:SKELDA.TEST")}),
       "hpt files the message in its bad area; crashmail stores it in the area", "error",
       "deleted, area 1 (1 cut)", nullptr, "deleted, bad 1 (1 cut)"},
      {"line feeds throughout", Packet({Message(ReplacedAll(Echo(1), "\r", "\n"))}),
       "line feeds throughout, not carriage returns: hpt files the message in its bad area; "
       "crashmail stores it in the area",
       "error", "deleted, area 1", nullptr, "deleted, bad 1"},
      {"carriage returns and line feeds throughout",
       Packet({Message(ReplacedAll(Echo(1), "\r", "\r\n"))}),
       "hpt stores the text with its line feeds taken out; crashmail stores them as they are",
       "warning", "deleted, area 1", nullptr, "deleted, area 1", "World ENDMARK\r\n", true, false},
      {"a control line running into another",
       Packet({Message(Replaced(Echo(1, "\x01PID: test\rHello\rWorld ENDMARK"), "b01\r\x01PID",
                                "b01\x01PID"))}),
       "hpt stores them as two lines; crashmail as one, the first one's value spoilt", "warning",
       "deleted, area 1", nullptr, "deleted, area 1", "2f3a1b01\x01PID", true, false},
      {"a FLAGS line in an echomail",
       Packet({Message(Echo(1,
                            "\x01"
                            "FLAGS DIR\rHello\rWorld ENDMARK"))}),
       "a FLAGS control line in an echomail: hpt drops it without a word; crashmail stores it",
       "warning", "deleted, area 1", nullptr, "deleted, area 1",
       "\x01"
       "FLAGS DIR\r",
       true, false},
      {"an INTL line with one address",
       Packet({Message(Replaced(kNetmail, "INTL 2:250/100 2:250/100", "INTL 2:250/100"))}),
       "hpt puts an INTL line of its own guess before it; crashmail stores it as it is", "warning",
       "deleted, netmail 1", nullptr, "deleted, netmail 1", "\x01INTL 2:250/100 2:250/100\r", false,
       true},
      {"the same message twice without a MSGID",
       Packet(
           {Message("AREA:SKELDA.TEST\rHello ENDMARK\r--- \r * Origin: Station (2:250/100.7)\r"),
            Message("AREA:SKELDA.TEST\rHello ENDMARK\r--- \r * Origin: Station (2:250/100.7)\r")}),
       "no MSGID line: crashmail cannot tell a duplicate of the message and stores every copy; "
       "hpt tells duplicates by a hash of the message instead",
       "warning", "deleted, area 2", nullptr, "deleted, area 1, dupe 1"},
      {"8-bit bytes without a CHRS line", Packet({Message(Echo(1, "H\xe9llo\rWorld ENDMARK"))}),
       "8-bit bytes and no CHRS line", "warning", "deleted, area 1", nullptr, "deleted, area 1"},
      {"no origin line",
       Packet({Message("AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 2f3a1b01\rHello ENDMARK\r")}),
       "an echomail without an origin line", "warning", "deleted, area 1", nullptr,
       "deleted, area 1"},
      {"an origin line without an address",
       Packet({Message(Replaced(Echo(1), " (2:250/100.7)\r", "\r"))}),
       "the origin line has no address in parentheses", "warning", "deleted, area 1", nullptr,
       "deleted, area 1"},
      {"another node's address in the origin line",
       Packet({Message(Replaced(Echo(1), "Station (2:250/100.7)", "Station (2:5020/1)"))}),
       "is neither the packet's origin 2:250/100.7 nor the message's", "warning", "deleted, area 1",
       nullptr, "deleted, area 1"},
      // The file's name.
      {"a name crashmail skips", kGood,
       "crashmail tosses only files named with eight characters and \".pkt\", and leaves this "
       "one in its inbound without a word",
       "note", "left", nullptr, "deleted, area 1", nullptr, false, false, "posted.pkt"},
  };
  return rows;
}

// The fate of the packet written as name into the first of directories
// (a tosser may move a packet it renames into the others), and what each
// place stored, as a Row states it.
std::string Outcome(const std::vector<std::string>& directories, const std::string& name,
                    const std::vector<std::pair<const char*, std::string>>& places,
                    std::vector<StoredMessage>* stored) {
  std::string fate = "deleted";
  const std::string stem = name.substr(0, name.find('.'));
  for (const std::string& directory : directories) {
    for (const std::string& left : ListDirectory(directory)) {
      if (left == name) {
        fate = "left";
      } else if (left.rfind(stem + ".", 0) == 0) {
        fate = left.substr(left.rfind('.'));
      }
    }
  }
  for (const auto& [place, path] : places) {
    const std::vector<StoredMessage> messages = StoredMessages(path);
    if (messages.empty()) continue;
    std::size_t cut = 0;
    for (const StoredMessage& message : messages) {
      if (message.text.find(kEndMark) == std::string::npos) ++cut;
      stored->push_back(message);
    }
    fate += ", " + std::string(place) + " " + std::to_string(messages.size());
    if (cut > 0) fate += " (" + std::to_string(cut) + " cut)";
  }
  return fate;
}

// Whether any stored text holds the row's probe.
bool Holds(const std::vector<StoredMessage>& stored, const char* probe) {
  for (const StoredMessage& message : stored) {
    if (message.text.find(probe) != std::string::npos) return true;
  }
  return false;
}

TEST(CheckOutcomes, EachPacketGetsTheFindingItsRowStates) {
  for (const Row& row : Rows()) {
    ScratchDir dir;
    WriteFile(dir / row.name, row.packet);
    const ToolResult checked = RunProgram(kBuiltViewer, RunWithArgs({"--check", dir / row.name}));
    const std::string level = row.level;
    if (level.empty()) {
      EXPECT_NE(checked.out.find(": 0 errors, 0 warnings: tossers take this packet\n"),
                std::string::npos)
          << row.what << ":\n"
          << checked.out;
    } else {
      // The piece on a line of that level: "PATH:OFFSET: ... level: ..."
      // or "note: PATH: ...".
      bool found = false;
      std::size_t start = 0;
      for (std::size_t end; (end = checked.out.find('\n', start)) != std::string::npos;
           start = end + 1) {
        const std::string line = checked.out.substr(start, end - start);
        const bool ofLevel = level == "note" ? line.rfind("note: ", 0) == 0
                                             : line.find(": " + level + ": ") != std::string::npos;
        if (ofLevel && line.find(row.finding) != std::string::npos) found = true;
      }
      EXPECT_TRUE(found) << row.what << ": no " << level << " line holding \"" << row.finding
                         << "\":\n"
                         << checked.out;
    }
    EXPECT_EQ(checked.status, level == "error" ? 1 : 0) << row.what << ":\n" << checked.out;
  }
}

TEST(CheckOutcomes, CrashmailDoesWhatTheFindingsSay) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  for (const Row& row : Rows()) {
    for (const bool secure : {false, true}) {
      // The point and the boss both links of the area, so that only the
      // packet decides where a message goes.
      Tosser tosser("SKELDA.TEST", "NODE 2:250/100.7 \"\" \"\"\nNODE 2:250/1 \"\" \"\"",
                    "2:250/100.0", "2:250/100.7 2:250/1");
      ScratchDir own;
      const std::string directory = secure ? tosser.Path("inbound") : own.path();
      WriteFile(directory + "/" + row.name, row.packet);
      const std::string log = secure ? tosser.TossInbound() : tosser.Toss(directory);
      std::vector<StoredMessage> stored;
      const std::string outcome = Outcome({directory, tosser.Path("inbound")}, row.name,
                                          {{"area", tosser.Path("area")},
                                           {"netmail", tosser.Path("netmail")},
                                           {"bad", tosser.Path("bad")}},
                                          &stored);
      const char* expected =
          secure && row.crashmailSecure != nullptr ? row.crashmailSecure : row.crashmail;
      EXPECT_EQ(outcome, expected) << row.what << (secure ? ", with security" : "") << "\n" << log;
      if (row.probe != nullptr) {
        EXPECT_EQ(Holds(stored, row.probe), row.crashmailKeeps) << row.what;
      }
    }
  }
}

TEST(CheckOutcomes, HptDoesWhatTheFindingsSay) {
  if (HptPath() == nullptr) {
    GTEST_SKIP() << "no hpt: SKELDA_HPT names none (scripts/test and .ci/run build it from "
                    "../shared/tools/husky)";
  }
  for (const Row& row : Rows()) {
    for (const char* inbound : {"local", "prot"}) {
      Hpt hpt("SKELDA.TEST", "2:250/100.7 2:250/1");
      WriteFile(hpt.Path(inbound) + "/" + row.name, row.packet);
      const std::string log = hpt.Run({"toss"});
      std::vector<StoredMessage> stored;
      const std::string outcome = Outcome({hpt.Path(inbound)}, row.name,
                                          {{"area", hpt.Path("msgb/area")},
                                           {"netmail", hpt.Path("msgb/netmail")},
                                           {"bad", hpt.Path("msgb/bad")},
                                           {"dupe", hpt.Path("msgb/dupe")}},
                                          &stored);
      EXPECT_EQ(outcome, row.hpt) << row.what << ", " << inbound << "inbound\n" << log;
      if (row.probe != nullptr) {
        EXPECT_EQ(Holds(stored, row.probe), row.hptKeeps) << row.what;
      }
    }
  }
}

}  // namespace
