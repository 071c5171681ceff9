#include "inspect/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a splitter hands on, in order, for a text put in pieces of piece
// bytes from offset 100: a line as "offset:index:text", a run of empty lines
// as "+count".
std::vector<std::string> SplitInPieces(const char* ends, const std::string& text, std::size_t piece,
                                       bool countEmpties) {
  std::vector<std::string> told;
  auto line = [&](const TextLine& l) {
    told.push_back(std::to_string(l.offset) + ":" + std::to_string(l.index) + ":" +
                   std::string(l.head));
  };
  auto empties = [&](std::size_t count) { told.push_back("+" + std::to_string(count)); };
  LineSplitter splitter =
      countEmpties ? LineSplitter(ends, line, empties) : LineSplitter(ends, line);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size(); at += piece) {
    splitter.Put(100 + at, bytes + at, std::min(piece, text.size() - at));
  }
  splitter.End();
  return told;
}

TEST(LineSplitter, EmptyLinesAfterTheFirstAreCounted) {
  const std::vector<std::string> expected = {"100:0:", "+2", "103:3:a", "+1", "106:6:b"};
  EXPECT_EQ(SplitInPieces("\r", "\r\r\ra\r\rb", 1000, true), expected);
}

TEST(LineSplitter, ARunOfEmptyLinesAcrossPiecesIsCountedInEachPiece) {
  const std::vector<std::string> expected = {"100:0:x", "+2", "+2", "+1", "107:7:y"};
  EXPECT_EQ(SplitInPieces("\r", "x\r\r\r\r\r\ry", 2, true), expected);
}

TEST(LineSplitter, AReaderLineEndsAtEitherByteAndEmptyOnesAreCounted) {
  // "\r\n" ends a line and opens an empty one; so does "\n\r".
  const std::vector<std::string> expected = {"100:0:a", "+1", "103:3:b", "+3", "108:8:c"};
  EXPECT_EQ(SplitInPieces("\r\n", "a\r\nb\n\r\r\nc", 1000, true), expected);
}

TEST(LineSplitter, WithoutACountEveryEmptyLineIsHandedOn) {
  const std::vector<std::string> expected = {"100:0:a", "102:2:", "103:3:", "104:4:b"};
  EXPECT_EQ(SplitInPieces("\r", "a\r\r\rb", 1000, false), expected);
}

TEST(LineSplitter, ALineFeedInsideATossersLineIsNoLineEnd) {
  const std::vector<std::string> expected = {"100:0:a", "102:2:\n", "+1", "105:5:\nb"};
  EXPECT_EQ(SplitInPieces("\r", "a\r\n\r\r\nb", 1000, true), expected);
}

TEST(LineSplitter, ALongRunOfEmptyLinesStopsAtTheFirstByteOfALine) {
  const std::string text = "x" + std::string(20, '\r') + "\n" + std::string(5, '\r') + "y";
  const std::vector<std::string> reader = {"100:0:x", "+25", "127:27:y"};
  EXPECT_EQ(SplitInPieces("\r\n", text, 1000, true), reader);
  const std::vector<std::string> tosser = {"100:0:x", "+19", "121:21:\n", "+4", "127:27:y"};
  EXPECT_EQ(SplitInPieces("\r", text, 1000, true), tosser);
  const std::vector<std::string> inPieces = {"100:0:x", "+9", "+10", "121:21:\n", "+4", "127:27:y"};
  EXPECT_EQ(SplitInPieces("\r", text, 11, true), inPieces);
}

}  // namespace

namespace {

// A reader's splitter that sat out pieces a tosser's splitter cut alone
// (they held no line feed), then takes its place and goes on by itself.
std::vector<std::string> ReaderAfterSittingOut(const std::string& alone, const std::string& after) {
  std::vector<std::string> told;
  auto line = [&](const TextLine& l) {
    told.push_back(std::to_string(l.offset) + ":" + std::to_string(l.index) + ":" +
                   std::string(l.head));
  };
  LineSplitter tosser("\r", line);
  LineSplitter reader("\r\n", line);
  tosser.Put(100, reinterpret_cast<const unsigned char*>(alone.data()), alone.size());
  reader.TakePlaceOf(tosser);
  reader.Put(100 + alone.size(), reinterpret_cast<const unsigned char*>(after.data()),
             after.size());
  reader.End();
  return told;
}

TEST(LineSplitter, ASplitterThatTakesAnothersPlaceGoesOnWithTheLineItHeldOpen) {
  const struct {
    const char* alone;
    const char* after;
    std::vector<std::string> told;
  } cases[] = {
      // The open line "cd" goes on into the piece with the line feed.
      {"ab\rcd", "ef\ngh\r", {"100:0:ab", "103:3:cdef", "108:8:gh"}},
      // Nothing open: the reader starts at the next line.
      {"ab\r", "\ncd", {"100:0:ab", "103:3:", "104:4:cd"}},
      // Only one piece cut alone, none after.
      {"a\rbc", "", {"100:0:a", "102:2:bc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReaderAfterSittingOut(c.alone, c.after), c.told) << c.alone << "|" << c.after;
  }
}

TEST(LineSplitter, TwoSplittersAreInStepWhereTheyHoldTheSameLineOpenOrNone) {
  auto none = [](const TextLine&) {};
  const struct {
    const char* text;
    bool inStep;
  } cases[] = {
      {"ab\r", true},     // both closed after the same carriage return
      {"ab\rcd", true},   // both hold "cd" open
      {"ab\ncd", false},  // the reader holds "cd", the tosser "ab\ncd"
      {"ab\n", false},    // the reader holds none, the tosser "ab\n"
      {"ab\ncd\r", true},
  };
  for (const auto& c : cases) {
    LineSplitter tosser("\r", none);
    LineSplitter reader("\r\n", none);
    const std::string text = c.text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    tosser.Put(0, bytes, text.size());
    reader.Put(0, bytes, text.size());
    EXPECT_EQ(reader.InStepWith(tosser), c.inStep) << c.text;
  }
}

}  // namespace
