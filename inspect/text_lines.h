// A message text cut into lines as it streams past in pieces: each line
// handed on once, with its length, its first bytes and its last ones, so
// that a line as long as the packet needs no more memory than a short one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// What a line keeps of itself for the judges: a control line, an AREA line
// or an origin line says what it is in its first bytes and, an origin, in
// its last ones.
inline constexpr std::size_t TEXT_LINE_HEAD = 64 * 1024;
inline constexpr std::size_t TEXT_LINE_TAIL = 256;

struct TextLine {
  std::size_t offset = 0;  // in the packet, of its first byte
  std::size_t index = 0;   // in the text
  std::size_t length = 0;  // without its end
  // The line, or its first TEXT_LINE_HEAD bytes when it is longer.
  std::string_view head;
  // Its last bytes, when the head does not hold it all.
  std::string_view tail;
  bool ended = false;  // a line end closed it, not the text's end
  // Where in the line its first line feed stands, and its first ^A after its
  // first byte; npos for none.
  std::size_t lineFeed = std::string_view::npos;
  std::size_t control = std::string_view::npos;

  bool whole() const { return head.size() == length; }
  // The line, or its head and tail with what lies between them left out.
  std::string Shown() const;
};

using LineSink = std::function<void(const TextLine&)>;
// A run of empty lines after the text's first, told by their number alone:
// a text of nothing but line ends then costs a look at each byte, not a
// line handed on for each.
using EmptyLinesSink = std::function<void(std::size_t count)>;

class LineSplitter {
 public:
  // Lines end at either of the one or two bytes of ends ("\r", or "\r\n"
  // where a line feed ends one too).
  LineSplitter(const char* ends, LineSink sink) : ends_(ends), sink_(std::move(sink)) {}
  // The same, with the empty lines after the first told apart.
  LineSplitter(const char* ends, LineSink sink, EmptyLinesSink empties)
      : ends_(ends), sink_(std::move(sink)), empties_(std::move(empties)) {}

  // The next piece of the text, which starts at offset in the packet.
  void Put(std::size_t offset, const unsigned char* bytes, std::size_t length);
  // The text ended: its last line, when it has no line end.
  void End();

  // Whether other has taken the same bytes and holds no line open, or the
  // same one: then, for bytes that hold no end only one of them knows, both
  // cut the same lines and one pass can serve for both.
  bool InStepWith(const LineSplitter& other) const;
  // Stands where other stands, with the line it holds open: for a splitter
  // that sat out the pieces other split for both.
  void TakePlaceOf(const LineSplitter& other);

 private:
  void Add(const char* bytes, std::size_t length);
  void Close(bool ended);

  const char* ends_;
  LineSink sink_;
  EmptyLinesSink empties_;
  std::size_t index_ = 0;  // of the next byte in the text
  TextLine line_;          // the one being gathered
  bool open_ = false;
  std::string head_, tail_;
};
