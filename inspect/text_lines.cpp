#include "inspect/text_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Notes where the line's first line feed and its first ^A after its first
// byte stand, for bytes that stand at index in the line.
void Scan(TextLine& line, const char* bytes, std::size_t length, std::size_t index) {
  if (line.lineFeed == std::string_view::npos) {
    const void* feed = std::memchr(bytes, '\n', length);
    if (feed != nullptr)
      line.lineFeed = index + static_cast<std::size_t>(static_cast<const char*>(feed) - bytes);
  }
  if (line.control == std::string_view::npos) {
    const std::size_t skip = index == 0 ? 1 : 0;
    if (length > skip) {
      const void* control = std::memchr(bytes + skip, '\x01', length - skip);
      if (control != nullptr) {
        line.control = index + static_cast<std::size_t>(static_cast<const char*>(control) - bytes);
      }
    }
  }
}

}  // namespace

std::string TextLine::Shown() const {
  if (whole()) return std::string(head);
  const std::size_t rest = std::min(tail.size(), length - head.size());
  return std::string(head) + std::string(tail.substr(tail.size() - rest));
}

namespace {

// The next place of one byte in a piece, searched for only once the last
// place found is passed: a piece's lines then cost one search of each byte
// in all, not one a line, for a byte that seldom stands in them.
class NextByte {
 public:
  NextByte(char byte, std::string_view piece) : byte_(byte), piece_(piece) {}
  // Where the byte first stands from from on; the piece's size for nowhere.
  std::size_t From(std::size_t from) {
    if (!known_ || at_ < from) {
      // Where lines are short the byte is mostly right here: a look at the
      // next few bytes spares a search a line.
      const std::size_t near = std::min(piece_.size(), from + kNear);
      for (std::size_t at = from; at < near; ++at) {
        if (piece_[at] == byte_) {
          at_ = at;
          known_ = true;
          return at_;
        }
      }
      from = near;
      const void* found = from < piece_.size()
                              ? std::memchr(piece_.data() + from, byte_, piece_.size() - from)
                              : nullptr;
      at_ = found == nullptr
                ? piece_.size()
                : static_cast<std::size_t>(static_cast<const char*>(found) - piece_.data());
      known_ = true;
    }
    return at_;
  }

 private:
  static constexpr std::size_t kNear = 4;
  char byte_;
  std::string_view piece_;
  std::size_t at_ = 0;
  bool known_ = false;
};

}  // namespace

void LineSplitter::Put(std::size_t offset, const unsigned char* bytes, std::size_t length) {
  const std::string_view piece(reinterpret_cast<const char*>(bytes), length);
  // The splitter's line ends ("\r", "\r\n"), and the bytes a line notes.
  NextByte ends[2] = {NextByte(ends_[0], piece),
                      NextByte(ends_[0] != '\0' ? ends_[1] : '\0', piece)};
  const bool twoEnds = ends_[0] != '\0' && ends_[1] != '\0';
  NextByte lineFeed('\n', piece), control('\x01', piece);
  const char end = ends_[0], otherEnd = twoEnds ? ends_[1] : ends_[0];
  std::size_t at = 0;
  while (at < length) {
    // A line that starts on a line end is empty.
    if ((piece[at] == end || piece[at] == otherEnd) && !open_ && index_ + at > 0 && empties_) {
      std::size_t run = at + 1;
      // Eight at a time while they are all the one line end.
      std::uint64_t word = 0;
      std::memset(&word, end, sizeof word);
      while (length - run >= sizeof word) {
        std::uint64_t next = 0;
        std::memcpy(&next, piece.data() + run, sizeof next);
        if (next != word) break;
        run += sizeof word;
      }
      while (run < length && (piece[run] == end || piece[run] == otherEnd))
        ++run;
      empties_(run - at);
      at = run;
      continue;
    }
    std::size_t stop = ends[0].From(at);
    if (twoEnds) stop = std::min(stop, ends[1].From(at));
    const bool found = stop < length;
    if (!open_) {
      // A line wholly in this piece is handed on as it stands, unbuffered.
      if (found && stop - at <= TEXT_LINE_HEAD) {
        line_ = TextLine{};
        line_.offset = offset + at;
        line_.index = index_ + at;
        line_.length = stop - at;
        line_.head = piece.substr(at, stop - at);
        const std::size_t feed = lineFeed.From(at);
        if (feed < stop) line_.lineFeed = feed - at;
        const std::size_t soh = control.From(at + 1);
        if (soh < stop) line_.control = soh - at;
        line_.ended = true;
        sink_(line_);
        at = stop + 1;
        continue;
      }
      line_ = TextLine{};
      line_.offset = offset + at;
      line_.index = index_ + at;
      head_.clear();
      tail_.clear();
      open_ = true;
    }
    Add(piece.data() + at, stop - at);
    if (!found) break;
    Close(true);
    at = stop + 1;
  }
  index_ += length;
}

void LineSplitter::End() {
  if (open_) Close(false);
}

bool LineSplitter::InStepWith(const LineSplitter& other) const {
  return index_ == other.index_ && open_ == other.open_ &&
         (!open_ || line_.index == other.line_.index);
}

void LineSplitter::TakePlaceOf(const LineSplitter& other) {
  index_ = other.index_;
  line_ = other.line_;
  open_ = other.open_;
  head_ = other.head_;
  tail_ = other.tail_;
}

void LineSplitter::Add(const char* bytes, std::size_t length) {
  Scan(line_, bytes, length, line_.length);
  if (head_.size() < TEXT_LINE_HEAD) {
    head_.append(bytes, std::min(length, TEXT_LINE_HEAD - head_.size()));
  }
  const std::size_t last = std::min(length, TEXT_LINE_TAIL);
  tail_.append(bytes + length - last, last);
  if (tail_.size() > TEXT_LINE_TAIL) tail_.erase(0, tail_.size() - TEXT_LINE_TAIL);
  line_.length += length;
}

void LineSplitter::Close(bool ended) {
  line_.head = head_;
  line_.tail = line_.whole() ? std::string_view() : std::string_view(tail_);
  line_.ended = ended;
  open_ = false;
  sink_(line_);
}
