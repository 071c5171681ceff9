#include "inspect/text_lines.h"

#include <algorithm>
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

void LineSplitter::Put(std::size_t offset, const unsigned char* bytes, std::size_t length) {
  const std::string_view piece(reinterpret_cast<const char*>(bytes), length);
  std::size_t at = 0;
  while (at < length) {
    const std::size_t found = piece.find_first_of(ends_, at);
    const std::size_t stop = found == std::string_view::npos ? length : found;
    if (!open_) {
      line_ = TextLine{};
      line_.offset = offset + at;
      line_.index = index_ + at;
      head_.clear();
      tail_.clear();
      open_ = true;
      // A line wholly in this piece is handed on as it stands, unbuffered.
      if (found != std::string_view::npos && stop - at <= TEXT_LINE_HEAD) {
        line_.length = stop - at;
        line_.head = piece.substr(at, stop - at);
        Scan(line_, line_.head.data(), line_.length, 0);
        line_.ended = true;
        open_ = false;
        sink_(line_);
        at = stop + 1;
        continue;
      }
    }
    Add(piece.data() + at, stop - at);
    if (found == std::string_view::npos) break;
    Close(true);
    at = stop + 1;
  }
  index_ += length;
}

void LineSplitter::End() {
  if (open_) Close(false);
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
