/*
 * Writes packed messages to scratch files and compares them byte by byte with what the format asks
 * for. A message is built from a header made from addresses, attributes and a clock reading, and
 * from a MessageContent with the names, the area and the control line values; WritePackedMessage
 * then adds the body from a stream. The helpers build on one another: Echomail fills in a content,
 * Netmail alters one, and WriteConverted adds a character set before it hands over to
 * WriteMessage. Clock readings and the serial are fixed, so the expected bytes can be written out
 * in full.
 */
#include "packet/packed_message.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

// Must agree with productText in Echomail, since the expected messages are put together with this
// line.
const std::string kPidLine = "\x01PID: Skelda 0.2 (c) 2026 the Skelda developers\r";

PostSettings TestSettings() {
  PostSettings settings;
  ParseNodeAddress(settings.origin, "2:250/100.7");
  ParseNodeAddress(settings.destination, "2:250/100");
  settings.hasOrigin = settings.hasDestination = true;
  SlotInit(settings.packetDirectory, "out/");
  SlotInit(settings.originText, "My Station (2:250/100.7)");
  // Stored low byte first, so the header test expects it as 81 01.
  settings.attributes = 0x0181;
  return settings;
}

// The outcome is kept beside the bytes so that a test can tell a complete message from one that
// merely looks right.
struct Written {
  BodyOutcome status;
  std::string bytes;
};

// An echomail from the test settings' origin.
MessageContent Echomail(const char* area, const char* from, const char* to, const char* subject,
                        const PostSettings& settings = TestSettings()) {
  // Passing nullptr as the area makes a content without an area, which is how Netmail starts. The
  // addresses come from the settings, so a test that changes the origin must pass its settings
  // here for the MSGID line to follow.
  MessageContent content;
  content.areaTag = area;
  content.fromName = from;
  content.toName = to;
  content.subject = subject;
  content.origin = settings.origin;
  content.destination = settings.destination;
  content.originText = "My Station (2:250/100.7)";  // the test settings' origin text
  content.productText = "Skelda 0.2 (c) 2026 the Skelda developers";
  content.msgidSerial = 0x2F3A1B4C;
  return content;
}

// Returns the file's bytes, header included. The header comes from the settings argument and not
// from the content's addresses, so a caller that cares about both has to give both. The output
// must be finished before the file is read back, or bytes still held by the writer could be
// missing.
Written WriteMessage(const std::string& body, const MessageContent& content,
                     const PostSettings& settings = TestSettings()) {
  ScratchDir dir;
  OutputFile out;
  int error = 0;
  AttachOutputFile(out, PlatformCreateNew((dir / "message").c_str(), &error));
  EXPECT_TRUE(out.file.IsOpen());
  TextFixture input(body);
  const MessageHeader header = BuildMessageHeader(settings, ClockReading{1996, 3, 5, 14, 7, 9});
  Written written;
  written.status = WritePackedMessage(out, header, content, input.stream).outcome;
  EXPECT_TRUE(OutputFinish(out));
  written.bytes = ReadFile(dir / "message");
  return written;
}

// The content shared by tests that vary only the body.
const MessageContent kRequest = Echomail("SKELDA.TEST", "Sysop", "All", "Test subject");

// Day, month and the year modulo 100, two spaces, then the time: 2000 becomes 00. A seconds value
// of 60, a leap second, is written as it is and not carried into the minutes.
TEST(FidoDate, NineteenCharactersWithATwoDigitYear) {
  struct Case {
    ClockReading clock;
    const char* text;
  } cases[] = {
      {{1996, 3, 5, 14, 7, 9}, "05 Mar 96  14:07:09"},
      {{2024, 1, 1, 0, 0, 0}, "01 Jan 24  00:00:00"},
      {{2000, 12, 31, 23, 59, 59}, "31 Dec 00  23:59:59"},
      {{2026, 6, 15, 9, 5, 60}, "15 Jun 26  09:05:60"},
  };
  for (const Case& c : cases) {
    const FidoDate date = FormatFidoDate(c.clock);
    EXPECT_STREQ(date.text, c.text);
  }
}

TEST(PackedMessage, TheThirtyFourHeaderBytes) {
  const MessageHeader header =
      BuildMessageHeader(TestSettings(), ClockReading{1996, 3, 5, 14, 7, 9});
  // Words are stored low byte first: node 100 is 64 00 and net 250 is fa 00. Seven words make 14
  // bytes, and the 19 characters of the date with their zero make the other 20.
  const std::string expected =
      Hex("02 00"         // message type
          "64 00  64 00"  // origin node, destination node
          "fa 00  fa 00"  // origin net, destination net
          "81 01  00 00"  // attributes P, K, L; cost
          "30 35 20 4d 61 72 20 39 36 20 20 31 34 3a 30 37 3a 30 39 00");  // "05 Mar 96  14:07:09"
  EXPECT_EQ(ToHex(std::string(header.bytes.begin(), header.bytes.end())), ToHex(expected));
}

TEST(PackedMessage, TheWholeMessage) {
  const Written written = WriteMessage("Hello\r\nWorld\r\n", kRequest);
  EXPECT_EQ(written.status, BodyOutcome::Copied);
  // The to name comes before the from name, then the subject, each with its own zero. The zeros
  // are added as single characters because a string literal would be cut short at the first one.
  // The body ends its last line itself, so the carriage return before the tear line leaves an
  // empty line there.
  const std::string expected = Hex("02 00 64 00 64 00 fa 00 fa 00 81 01 00 00") +
                               "05 Mar 96  14:07:09" + '\0' + "All" + '\0' + "Sysop" + '\0' +
                               "Test subject" + '\0' +
                               "AREA:SKELDA.TEST\r"
                               "\x01MSGID: 2:250/100.7 2f3a1b4c\r" +
                               kPidLine +
                               "Hello\rWorld\r"
                               "\r--- \r * Origin: My Station (2:250/100.7)\r" +
                               '\0';
  EXPECT_EQ(ToHex(written.bytes), ToHex(expected));
}

// A line feed takes the carriage returns right before it into one line end, while carriage returns
// without a line feed each end a line: a, CR, CR, LF, b has one line end between the letters, but
// a, CR, CR, b has two. The byte 0x1A ends the body wherever it stands, and a carriage return held
// back just before it still counts.
TEST(PackedMessage, BodiesBecomeTextWithCarriageReturnLines) {
  struct Case {
    const char* what;
    std::string body;
    std::string text;
  } cases[] = {
      {"CR LF lines", "Hello\r\nWorld\r\n", "Hello\rWorld\r"},
      {"LF lines", "Hello\nWorld\n", "Hello\rWorld\r"},
      {"last line without a line end", "Hello\r\nWorld", "Hello\rWorld"},
      {"empty body", "", ""},
      {"lone CR inside a line ends it", "a\rb\n", "a\rb\r"},
      {"CR CR LF is one line end", "a\r\r\nb\n", "a\rb\r"},
      {"two lone CRs keep an empty line", "a\r\rb", "a\r\rb"},
      {"a CR at the very end is a line end", "a\r", "a\r"},
      {"a CR before 0x1A is a line end", "a\r\x1a\n", "a\r"},
      {"CR-only lines, as a message base holds them", "one\rtwo\rthree\n", "one\rtwo\rthree\r"},
      {"0x1A ends the body",
       "a\n\x1a"
       "b\n",
       "a\r"},
      {"0xFF kept", "\xff\xfe\n", "\xff\xfe\r"},
      {"NUL dropped", std::string("a\0b\0\n", 5), "ab\r"},
      {"empty lines", "\n\r\n\n", "\r\r\r"},
  };
  const std::string head =
      std::string("AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 2f3a1b4c\r") + kPidLine;
  // The leading carriage return is written whatever the body ended with. After an unended last
  // line it ends that line; after an ended one it makes an empty line.
  const std::string tail = std::string("\r--- \r * Origin: My Station (2:250/100.7)\r") + '\0';
  for (const Case& c : cases) {
    const Written written = WriteMessage(c.body, kRequest);
    // Skips the header and the name fields, which are the same in each case and tested elsewhere.
    const std::size_t start = written.bytes.find("AREA:");
    ASSERT_NE(start, std::string::npos) << c.what;
    EXPECT_EQ(ToHex(written.bytes.substr(start)), ToHex(head + c.text + tail)) << c.what;
  }
}

TEST(PackedMessage, AreaAndMsgidAsGiven) {
  PostSettings settings = TestSettings();
  // Parsing over an address that had point 7 must leave point 0, not the old point.
  ParseNodeAddress(settings.origin, "2:250/100");
  const Written written = WriteMessage("", Echomail("local.chat", "Sysop", "All", "Hi", settings));
  EXPECT_NE(written.bytes.find("AREA:local.chat\r\x01MSGID: 2:250/100.0 2f3a1b4c\r"),
            std::string::npos)
      << "area in lower case, point 0 written";
}

// The three name fields as written: the bytes between the header and "AREA:".
std::string NameFields(const MessageContent& content) {
  // The empty body keeps the message short. The cut at the first AREA: works only as long as none
  // of the names contains that text.
  const Written written = WriteMessage("", content);
  return written.bytes.substr(MESSAGE_HEADER_SIZE,
                              written.bytes.find("AREA:") - MESSAGE_HEADER_SIZE);
}

// The limits are 35 bytes for a name and 71 for a subject, not counting the zero. A text of
// exactly that size is kept whole, a longer one is cut without an error, and an empty one still
// leaves its zero, so a reader can always count three fields.
TEST(PackedMessage, NameFieldsFitTheirFtsSizes) {
  const std::string n35(35, 'n'), n36(36, 'n'), n50(50, 'n');
  const std::string s71(71, 's'), s72(72, 's');
  struct Case {
    std::string to, from, subject;
    std::string fields;
  } cases[] = {
      {n35, "f", s71, n35 + '\0' + "f" + '\0' + s71 + '\0'},
      {n36, n50, s72, n35 + '\0' + n35 + '\0' + s71 + '\0'},
      {"", "", "", std::string(3, '\0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToHex(NameFields(Echomail("AREA", c.from.c_str(), c.to.c_str(), c.subject.c_str()))),
              ToHex(c.fields));
  }
}

// The cut at 35 bytes moves back to the start of a character if the text is valid UTF-8. Eighteen
// two-byte characters are 36 bytes; byte 35 would be half of the last, so 34 are kept. Text that
// is not valid UTF-8, overlong forms and surrogates included, has no such boundaries and keeps the
// full 35 bytes.
TEST(PackedMessage, NamesAreCutAtACharacterBoundaryWhenUtf8) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t kept;
  } cases[] = {
      {"two-byte characters, 35th byte inside one",
       [] {
         std::string s;
         for (int i = 0; i < 18; ++i)
           s += "\xc3\x85";  // 36 bytes
         return s;
       }(),
       34},
      {"three-byte characters",
       [] {
         std::string s;
         for (int i = 0; i < 12; ++i)
           s += "\xe2\x82\xac";  // 36 bytes
         return s;
       }(),
       33},
      {"ASCII then a four-byte character across the limit",
       std::string(33, 'a') + "\xf0\x9f\x98\x80", 33},
      {"CP866 bytes, not UTF-8",
       [] {
         std::string s;
         // These bytes start with 0x80, which cannot begin a UTF-8 character, so the text cannot
         // pass for UTF-8.
         for (int b = 0x80; b <= 0xAF; ++b)
           s.push_back(static_cast<char>(b));  // 48 bytes
         return s;
       }(),
       35},
      {"an overlong form is not UTF-8", std::string(34, 'a') + "\xc0\xaf" + "b", 35},
      {"a surrogate is not UTF-8", std::string(34, 'a') + "\xed\xa0\x80", 35},
  };
  for (const Case& c : cases) {
    // The length is checked both by itself and in the written message, so the two cannot drift
    // apart.
    EXPECT_EQ(FieldLength(c.text.c_str(), NAME_FIELD_LIMIT), c.kept) << c.what;
    EXPECT_EQ(ToHex(NameFields(Echomail("AREA", "f", c.text.c_str(), "s"))),
              ToHex(c.text.substr(0, c.kept) + '\0' + "f" + '\0' + "s" + '\0'))
        << c.what;
  }
}

// A netmail from origin to destination, both given as text.
MessageContent Netmail(const char* origin, const char* destination) {
  // The null area is what makes this a netmail. The addresses that Echomail took from the test
  // settings are replaced below.
  MessageContent content = Echomail(nullptr, "Joe Point", "Sysop", "Areafix");
  ParseNodeAddress(content.origin, origin);
  ParseNodeAddress(content.destination, destination);
  return content;
}

// INTL names the destination first and both addresses without their points; FMPT and TOPT carry
// the points, and a point of 0 gets no line. In the header, net 5020 is 0x139C and so appears as
// 9c 13. After the tear line the text ends, with no origin line. The literals are split after \x01
// where an F follows, because F would be read as another digit of the escape.
TEST(PackedMessage, NetmailCarriesItsAddressingAndNoOrigin) {
  struct Case {
    const char* what;
    MessageContent content;
    std::string header;  // the 14 bytes before the date
    std::string text;
  } const cases[] = {
      {"point to a point in another zone", Netmail("2:250/100.7", "1:234/5.6"),
       Hex("02 00  64 00 05 00  fa 00 ea 00  01 00 00 00"),
       "\x01INTL 1:234/5 2:250/100\r\x01"
       "FMPT 7\r\x01TOPT 6\r"
       "\x01MSGID: 2:250/100.7 2f3a1b4c\r" +
           kPidLine + "%LIST\r\r--- \r"},
      {"node to node", Netmail("2:250/100", "2:5020/1"),
       Hex("02 00  64 00 01 00  fa 00 9c 13  01 00 00 00"),
       "\x01INTL 2:5020/1 2:250/100\r\x01MSGID: 2:250/100.0 2f3a1b4c\r" + kPidLine +
           "%LIST\r\r--- \r"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    OutputFile out;
    int error = 0;
    AttachOutputFile(out, PlatformCreateNew((dir / "message").c_str(), &error));
    TextFixture input("%LIST\n");
    // Built from the content's own addresses, unlike in WriteMessage, so that the header and the
    // INTL line describe the same two nodes.
    const MessageHeader header = BuildMessageHeader(c.content.origin, c.content.destination, 0x0001,
                                                    ClockReading{1996, 3, 5, 14, 7, 9});
    EXPECT_EQ(WritePackedMessage(out, header, c.content, input.stream).outcome,
              BodyOutcome::Copied);
    ASSERT_TRUE(OutputFinish(out));
    const std::string expected = c.header + "05 Mar 96  14:07:09" + '\0' + "Sysop" + '\0' +
                                 "Joe Point" + '\0' + "Areafix" + '\0' + c.text + '\0';
    EXPECT_EQ(ToHex(ReadFile(dir / "message")), ToHex(expected)) << c.what;
  }
}

// Hours and minutes in four digits, with a minus sign when negative but no plus sign otherwise:
// -210 minutes are 3 hours 30 and give -0330.
TEST(PackedMessage, TimeZoneOffsetsAsTzutcWantsThem) {
  struct Case {
    int minutes;
    const char* text;
  } const cases[] = {{120, "0200"}, {-300, "-0500"}, {345, "0545"},
                     {0, "0000"},   {-210, "-0330"}, {840, "1400"}};
  for (const Case& c : cases) {
    // The longest result here is five characters and a zero, so the buffer has room to spare.
    char text[8];
    FormatUtcOffset(c.minutes, text);
    EXPECT_STREQ(text, c.text) << c.minutes;
  }
}

// The message written with the packet's set CP866 (or other) from UTF-8.
std::string WriteConverted(const char* charset, const std::string& body, const char* to,
                           const char* subject = "s") {
  const CharsetEntry* entry = FindCharset(charset);
  EXPECT_NE(entry, nullptr);
  // The content only points at the converter, so it has to stay alive until WriteMessage returns.
  TextConverter converter;
  EXPECT_EQ(converter.Open(entry->iconvName, "UTF-8"), 0);
  MessageContent content = Echomail("AREA", "f", to, subject);
  content.originText = "\xd0\x9f (2:250/100.7)";  // "П"
  // Fixed text, whatever set the caller names; the test that converts into UTF-8 looks at the name
  // fields only.
  content.charsetLine = "CP866 2";
  content.withUtcOffset = true;
  content.utcOffsetMinutes = 60;
  content.converter = &converter;
  content.singleByteCharset = entry->singleByte;
  return WriteMessage(body, content).bytes;
}

TEST(PackedMessage, TextIsConvertedIntoThePacketsCharacterSet) {
  // "Привет" in UTF-8 is CP866 8F E0 A8 A2 A5 E2.
  const std::string privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
  // The same word goes into the to name and the body, so one call shows that both are converted.
  // The byte 0xff can be no part of UTF-8 and comes out as a question mark instead of stopping the
  // message.
  const std::string bytes =
      WriteConverted("CP866", privet + "\n\xe2\x82\xac \xff!\n", privet.c_str());
  const std::string cp866 = Hex("8f e0 a8 a2 a5 e2");
  // Eleven bytes: six letters and a zero, then the one-letter from name and subject with their
  // zeros.
  EXPECT_EQ(bytes.substr(MESSAGE_HEADER_SIZE, 11), cp866 + '\0' + "f" + '\0' + "s" + '\0');
  const std::string text = bytes.substr(bytes.find("AREA:"));
  EXPECT_EQ(ToHex(text), ToHex("AREA:AREA\r\x01MSGID: 2:250/100.7 2f3a1b4c\r" + kPidLine +
                               "\x01"
                               "CHRS: CP866 2\r\x01TZUTC: 0100\r" +
                               cp866 +
                               "\r"
                               "EUR ?!\r"  // the euro sign transliterated; a stray byte
                               "\r--- \r * Origin: \x8f (2:250/100.7)\r" +
                               '\0'));
}

// A body line that would pass for one of the post's own control lines keeps
// its text with its ^A as '@', converted or not; other control lines pass.
TEST(PackedMessage, ABodyLineNamingThePostsOwnControlLineIsShownAsText) {
  const std::string body = "\x01MSGID: 2:5020/1 11111111\r\nquoted\n\x01REPLY: 2:5020/1 1\n";
  // The first body line is written straight after the post's own control lines, so these checks
  // also show that the start of the body counts as the start of a line.
  const Written plain = WriteMessage(body, kRequest);
  EXPECT_EQ(plain.status, BodyOutcome::Copied);
  EXPECT_NE(plain.bytes.find(kPidLine + "@MSGID: 2:5020/1 11111111\rquoted\r\x01REPLY: 2:5020/1 1\r"
                                        "\r--- \r"),
            std::string::npos)
      << ToHex(plain.bytes);
  const std::string converted = WriteConverted("CP866", body, "t");
  EXPECT_NE(converted.find("TZUTC: 0100\r@MSGID: 2:5020/1 11111111\rquoted\r\x01REPLY: "),
            std::string::npos)
      << ToHex(converted);
}

// The limit applies to the bytes as written, not as given. The 80 bytes of UTF-8 become 40 of
// CP866, of which 35 are kept; a cut before conversion would have left only 17 letters.
TEST(PackedMessage, FieldsAreCutAfterConversion) {
  std::string cyrillic;  // 40 letters: 80 bytes of UTF-8, 40 of CP866
  for (int i = 0; i < 40; ++i)
    cyrillic += "\xd0\x96";  // "Ж", CP866 86
  std::string bytes = WriteConverted("CP866", "", cyrillic.c_str());
  EXPECT_EQ(ToHex(bytes.substr(MESSAGE_HEADER_SIZE, 36)), ToHex(std::string(35, '\x86') + '\0'));

  // Into UTF-8 the cut keeps whole characters: 17 of them, 34 bytes.
  bytes = WriteConverted("UTF-8", "", cyrillic.c_str());
  // Byte 35 would be half of the eighteenth letter, so 34 bytes and the zero are expected.
  EXPECT_EQ(ToHex(bytes.substr(MESSAGE_HEADER_SIZE, 35)), ToHex(cyrillic.substr(0, 34) + '\0'));
}

TEST(PackedMessage, AConvertedBodyStreamsAcrossBlocks) {
  // Two-byte characters over many staging blocks, an odd byte first so that
  // characters straddle the block ends.
  std::string body = "x";
  std::string expected = "x";
  // Each round adds five bytes to the body and three to the expected text, so the place of the
  // characters shifts against any block size that is a power of two.
  while (body.size() < 300 * 1024) {
    body += "\xd0\x96\xd0\xb6\n";  // "Жж"
    expected += "\x86\xa6\r";
  }
  const std::string bytes = WriteConverted("CP866", body, "t");
  // The 12 is the length of the TZUTC line with its carriage return, so start is the first byte of
  // the body.
  const std::size_t start = bytes.find("TZUTC: 0100\r") + 12;
  const std::size_t stop = bytes.rfind("\r--- \r");
  // Compared as a plain truth value, so that a mismatch does not print two texts of well over a
  // hundred kilobytes.
  EXPECT_TRUE(bytes.substr(start, stop - start) == expected);
}

TEST(PackedMessage, AReadErrorInTheBodyStopsTheMessage) {
  ScratchDir dir;
  OutputFile out;
  int error = 0;
  AttachOutputFile(out, PlatformCreateNew((dir / "message").c_str(), &error));
  TextStream body;
  // A directory can be opened for reading but not read, which gives a stream that fails at its
  // first read.
  ASSERT_TRUE(OpenTextFile(body, dir.path().c_str()));
  const PostSettings settings = TestSettings();
  const MessageHeader header = BuildMessageHeader(settings, ClockReading{2024, 1, 1, 0, 0, 0});
  EXPECT_EQ(WritePackedMessage(out, header, kRequest, body).outcome, BodyOutcome::InputFailed);
  // The output itself is sound and can still be finished; only the outcome tells the caller that
  // the message is incomplete. The missing origin line shows that the writer stopped at the error
  // and did not close the text as if the body had ended.
  ASSERT_TRUE(OutputFinish(out));
  EXPECT_EQ(ReadFile(dir / "message").find("Origin"), std::string::npos);
}

}  // namespace
