/*
 * Checks the text reader through its three ways of reading: by byte, by block and by line piece.
 * The helpers drain a whole stream one way each, and the tests compare the results with
 * hand-written bytes, a simple filter or the reference ModelRewrite. Inputs are built around
 * TEXT_BUFFER_SIZE so that special bytes fall on both sides of a refill. Reading uses a stream up,
 * so each way of reading gets a fixture of its own.
 */
#include "support/text_input.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/text_model.h"

namespace {

// Everything ReadTextByte delivers up to the end.
std::string ReadAllBytes(TextStream& stream) {
  std::string delivered;
  // A 0xFF byte arrives as 255, so only the negative results for the end or an error stop the
  // loop. The helper does not tell the two apart.
  for (int byte; (byte = ReadTextByte(stream)) >= 0;)
    delivered.push_back(static_cast<char>(byte));
  return delivered;
}

std::string ReadAllBlocks(TextStream& stream, std::size_t room = 4096,
                          const TextRewrite& rule = TextRewrite{}) {
  std::string delivered;
  std::string out(room, '?');
  std::size_t produced = 0;
  while (ReadTextInto(stream, rule, out.data(), room, &produced) == TextStatus::Ok) {
    delivered.append(out.data(), produced);
  }
  // The call that reports the end can still have delivered bytes, so its output has to be added as
  // well.
  delivered.append(out.data(), produced);
  return delivered;
}

std::vector<std::string> ReadAllPieces(TextStream& stream) {
  std::vector<std::string> pieces;
  char room[TEXT_PIECE_ROOM];
  std::size_t length = 0;
  while (ReadTextPiece(stream, room, &length) == TextStatus::Ok) {
    // Built from the length and not from the terminator, so zero bytes inside a piece are kept.
    pieces.emplace_back(room, length);
    EXPECT_EQ(room[length], '\0');
  }
  return pieces;
}

TEST(TextInput, DeliversBytesByTheTextRules) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"CR LF lines", Hex("61 0d 0a 62 0d 0a"), Hex("61 0a 62 0a")},
      {"lone CR inside a line", Hex("61 0d 62"), Hex("61 62")},
      {"CR at the end", Hex("61 0d"), Hex("61")},
      {"0x1A ends the text", Hex("61 0a 1a 62 0a"), Hex("61 0a")},
      {"0x1A first", Hex("1a 61"), ""},
      {"0xFF and 0 are bytes", Hex("ff 00 fe 0a"), Hex("ff 00 fe 0a")},
      {"empty", "", ""},
  };
  // Results are compared as hex text, so a failure shows carriage returns and zeros legibly.
  for (const Case& c : cases) {
    TextFixture bytes(c.in);
    ASSERT_TRUE(bytes.opened());
    EXPECT_EQ(ToHex(ReadAllBytes(bytes.stream)), ToHex(c.out)) << c.what;
    EXPECT_EQ(ReadTextByte(bytes.stream), TEXT_END) << c.what << ": the end stays the end";

    TextFixture blocks(c.in);
    EXPECT_EQ(ToHex(ReadAllBlocks(blocks.stream)), ToHex(c.out)) << c.what << " by blocks";
  }
}

TEST(TextInput, BlocksDeliverWhatBytesDoAcrossBufferBoundaries) {
  // Several buffers of text dense with carriage returns, line feeds and
  // zeros, one 0x1A far in; byte and block reading must agree.
  std::mt19937 random(20261222);
  // 0x1A is left out of the alphabet, so the one placed by hand below is the first and its
  // position settles where the text ends.
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0', '\xff'};
  std::string text(3 * TEXT_BUFFER_SIZE + 17, 'x');
  for (char& c : text)
    c = alphabet[random() % sizeof alphabet];
  text[TEXT_BUFFER_SIZE - 1] = '\r';  // a carriage return at the last byte of a buffer
  text[TEXT_BUFFER_SIZE] = '\n';
  text[2 * TEXT_BUFFER_SIZE + 5] = '\x1a';

  std::string expected;
  // Everything before the 0x1A without its carriage returns. The random text after it must not be
  // delivered.
  for (char c : text.substr(0, 2 * TEXT_BUFFER_SIZE + 5)) {
    if (c != '\r') expected.push_back(c);
  }
  TextFixture bytes(text);
  TextFixture blocks(text);
  EXPECT_TRUE(ReadAllBytes(bytes.stream) == expected);
  EXPECT_TRUE(ReadAllBlocks(blocks.stream) == expected);
}

TEST(TextInput, LoneCarriageReturnsEndLinesAcrossBufferBoundaries) {
  // With the body's rule, a run of carriage returns is settled by the byte
  // after it, which may lie in the next buffer, however long the run.
  const TextRewrite body{true, '\r', true};
  std::mt19937 random(4711);
  const char alphabet[] = {'a', '\r', '\r', '\r', '\n'};
  std::string text(3 * TEXT_BUFFER_SIZE, 'x');
  for (char& c : text)
    c = alphabet[random() % sizeof alphabet];
  struct Boundary {
    std::size_t at;
    std::string run;
  } const boundaries[] = {
      {TEXT_BUFFER_SIZE - 1, "\r\n"},                          // CR LF split
      {2 * TEXT_BUFFER_SIZE - 3, std::string(5, '\r') + "b"},  // lone CRs split
      {3 * TEXT_BUFFER_SIZE - 2, std::string(2, '\r')},        // CRs at the very end
  };
  // Each run replaces as many characters as it has, so the length of the text and the later
  // offsets stay right.
  for (const Boundary& b : boundaries)
    text.replace(b.at, b.run.size(), b.run);

  // A run longer than a whole buffer.
  std::string longRun = "a" + std::string(TEXT_BUFFER_SIZE + 100, '\r') + "\nb" +
                        std::string(TEXT_BUFFER_SIZE + 100, '\r') + "c";
  for (const std::string* in : {&text, &longRun}) {
    // A room of 100 makes the output fill up many times within one input buffer, so the reader
    // must carry an unsettled run from call to call.
    for (std::size_t room : {std::size_t{100}, std::size_t{4096}, std::size_t{1} << 20}) {
      TextFixture blocks(*in);
      EXPECT_TRUE(ReadAllBlocks(blocks.stream, room, body) == ModelRewrite(*in, body).text)
          << "room " << room << ", " << in->size() << " bytes";
    }
  }
}

TEST(TextInput, PiecesAreLinesOfAtMost189Characters) {
  struct Case {
    const char* what;
    std::string in;
    // The limit of 189 counts the line feed: 188 characters and a line feed fit one piece, 189
    // leave the line feed to a second. For 200 characters the rest is 11 and the line feed, 12.
    std::vector<std::size_t> lengths;
  } cases[] = {
      {"300 characters, no line end", std::string(300, 'a'), {189, 111}},
      {"189 characters and a line feed", std::string(189, 'a') + "\n", {189, 1}},
      {"188 characters and a line feed", std::string(188, 'a') + "\n", {189}},
      {"200 characters of a line", std::string(200, 'a') + "\nnext\n", {189, 12, 5}},
      {"CR LF line ends", "one\r\ntwo\r\n", {4, 4}},
      {"last line without line end", "one\ntwo", {4, 3}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    TextFixture file(c.in);
    std::vector<std::size_t> lengths;
    for (const std::string& piece : ReadAllPieces(file.stream))
      lengths.push_back(piece.size());
    EXPECT_EQ(lengths, c.lengths) << c.what;
  }
  TextFixture lines("one\r\ntwo");
  EXPECT_EQ(ReadAllPieces(lines.stream), (std::vector<std::string>{"one\n", "two"}));
}

TEST(TextInput, AReadErrorIsNotTheEndAndSticks) {
  ScratchDir dir;
  TextStream stream;
  // Reading a directory fails with EISDIR.
  ASSERT_TRUE(OpenTextFile(stream, dir.path().c_str()));
  char room[TEXT_PIECE_ROOM];
  // Starts at a value other than zero so that the check below proves the failed call sets it.
  std::size_t length = 7;
  EXPECT_EQ(ReadTextPiece(stream, room, &length), TextStatus::Error);
  EXPECT_EQ(length, 0u);
  // After the first failure the other ways of reading must report the error as well, not the end
  // of the text.
  EXPECT_EQ(ReadTextByte(stream), TEXT_ERROR);
  char out[64];
  std::size_t produced = 0;
  EXPECT_EQ(ReadTextInto(stream, TextRewrite{}, out, sizeof out, &produced), TextStatus::Error);
  EXPECT_EQ(ReadTextByte(stream), TEXT_ERROR);
}

TEST(TextInput, AMissingFileDoesNotOpen) {
  ScratchDir dir;
  TextStream stream;
  EXPECT_FALSE(OpenTextFile(stream, (dir / "absent").c_str()));
}

}  // namespace
