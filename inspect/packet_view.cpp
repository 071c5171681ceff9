#include "inspect/packet_view.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "charset/text_decoding.h"
#include "inspect/packet_walk.h"
#include "packet/packet_format.h"
#include "support/utf8.h"
#include "support/visible_text.h"

namespace {

// FTS-0001 message attribute bits, lowest first.
constexpr const char* kAttributeNames[16] = {
    "private",         "crash",      "received",      "sent",
    "file attached",   "in transit", "orphan",        "kill/sent",
    "local",           "hold",       "unused",        "file request",
    "receipt request", "is receipt", "audit request", "update request"};

// Reading words of a header.
class Reader {
 public:
  explicit Reader(const unsigned char* data) : data_(data) {}
  unsigned Word(std::size_t offset) const { return PacketWord(data_, offset); }
  int SignedWord(std::size_t offset) const { return static_cast<std::int16_t>(Word(offset)); }
  const unsigned char* at(std::size_t offset) const { return data_ + offset; }

 private:
  const unsigned char* data_;
};

// Bytes made visible: decoded when a decoding is given, else as they are
// (the raw view).
void AppendShown(std::string& out, const unsigned char* text, std::size_t length,
                 const TextDecoding* decoding) {
  const std::string_view bytes(reinterpret_cast<const char*>(text), length);
  if (decoding != nullptr) {
    AppendDecoded(out, bytes, *decoding);
  } else {
    AppendVisible(out, bytes, kViewerVisibility);
  }
}

std::string Quoted(const unsigned char* bytes, std::size_t length,
                   const TextDecoding* decoding = nullptr) {
  std::string quoted = "\"";
  AppendShown(quoted, bytes, length, decoding);
  quoted += '"';
  return quoted;
}

std::string Quoted(const Reader& reader, std::size_t offset, std::size_t length) {
  return Quoted(reader.at(offset), length);
}

void DescribeHeader(const Reader& r, bool showPassword, std::FILE* out) {
  using namespace packet_offset;
  const unsigned capability = r.Word(CAPABILITY_WORD);
  const unsigned validation = r.Word(CAPABILITY_COPY);
  const bool agrees = CapabilityCopyAgrees(r.at(0));
  const bool typeTwoPlus = IsTypeTwoPlus(r.at(0));
  std::fprintf(out, "packet header (%s)\n", typeTwoPlus ? "Type 2+" : "Type 2");
  std::fprintf(out, "  from        %s\n", FormatNodeAddress(PacketOriginAddress(r.at(0))).text);
  std::fprintf(out, "  to          %s\n",
               FormatNodeAddress(PacketDestinationAddress(r.at(0))).text);
  std::fprintf(out, "  date        %04u-%02u-%02u %02u:%02u:%02u (month word %u)\n", r.Word(YEAR),
               r.Word(MONTH) + 1, r.Word(DAY), r.Word(HOUR), r.Word(MINUTE), r.Word(SECOND),
               r.Word(MONTH));
  std::fprintf(out, "  baud        %u\n", r.Word(BAUD));
  std::fprintf(out, "  product     code 0x%02X%02X, revision %u.%u\n", *r.at(PRODUCT_CODE_HIGH),
               *r.at(PRODUCT_CODE_LOW), *r.at(REVISION_MAJOR), *r.at(REVISION_MINOR));
  std::size_t passwordLength = 0;
  while (passwordLength < PACKET_PASSWORD_SIZE && *r.at(PASSWORD + passwordLength) != 0)
    ++passwordLength;
  if (passwordLength == 0) {
    std::fprintf(out, "  password    (none)\n");
  } else if (showPassword) {
    std::fprintf(out, "  password    %s\n", Quoted(r, PASSWORD, passwordLength).c_str());
  } else {
    // Whoever sees the screen or the log need not learn the link's password.
    std::fprintf(out, "  password    set, %zu character%s (--show-password shows it)\n",
                 passwordLength, passwordLength == 1 ? "" : "s");
  }
  std::fprintf(out, "  zones       %d and %d (at 34), %d and %d (at 46)\n",
               r.SignedWord(ORIGIN_ZONE), r.SignedWord(DESTINATION_ZONE),
               r.SignedWord(ORIGIN_ZONE_2PLUS), r.SignedWord(DESTINATION_ZONE_2PLUS));
  std::fprintf(out, "  aux net     %d\n", r.SignedWord(AUX_NET));
  std::fprintf(out, "  capability  0x%04X, validation copy 0x%04X (%s)\n", capability, validation,
               agrees ? "agrees" : "does not agree");
  const unsigned char* product = r.at(PRODUCT_DATA);
  std::fprintf(out, "  product data %02x %02x %02x %02x %s\n", product[0], product[1], product[2],
               product[3], Quoted(r, PRODUCT_DATA, 4).c_str());
}

void DescribeAttributes(unsigned attributes, std::FILE* out) {
  std::fprintf(out, "  attributes  0x%04X", attributes);
  const char* separator = " (";
  for (int bit = 0; bit < 16; ++bit) {
    if ((attributes & (1u << bit)) == 0) continue;
    std::fprintf(out, "%s%s", separator, kAttributeNames[bit]);
    separator = ", ";
  }
  std::fprintf(out, "%s\n", attributes != 0 ? ")" : "");
}

// A message's lines made visible straight onto out as the text streams
// past, each with its end: a line may be as long as the packet. A UTF-8
// character split between two pieces waits for its rest.
class LinePrinter {
 public:
  LinePrinter(std::FILE* out, const TextDecoding* decoding) : out_(out), decoding_(decoding) {}

  void Put(const unsigned char* text, std::size_t length) {
    std::size_t at = 0;
    while (at < length) {
      const void* cr = std::memchr(text + at, '\r', length - at);
      const std::size_t end =
          cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - text) : length;
      Show(text + at, end - at);
      if (cr == nullptr) break;
      Open();
      Flush();
      shown_ += "\\r\n";
      Write();
      open_ = false;
      at = end + 1;
    }
    // What the piece leaves of an open line is out before anything else
    // the view prints.
    Write();
  }
  void End() {
    Flush();
    if (open_) shown_ += " (no line end)\n";
    Write();
    open_ = false;
  }

 private:
  // A line goes out in one write, its indent, text and end together.
  void Write() {
    if (!shown_.empty()) std::fwrite(shown_.data(), 1, shown_.size(), out_);
    shown_.clear();
  }
  void Open() {
    if (!open_) shown_ += "    ";
    open_ = true;
  }
  void Emit(const unsigned char* bytes, std::size_t length) {
    AppendShown(shown_, bytes, length, decoding_);
    // A long line is written on as it goes: the view holds a block of it.
    if (shown_.size() >= 64 * 1024) Write();
  }
  void Flush() {
    if (!held_.empty()) Emit(reinterpret_cast<const unsigned char*>(held_.data()), held_.size());
    held_.clear();
  }
  // Whether held bytes begin a character that more bytes would complete.
  static bool CutShort(const unsigned char* bytes, std::size_t length) {
    bool cutShort = false;
    return Utf8SequenceLength(bytes, length, &cutShort) == 0 && cutShort;
  }
  void Show(const unsigned char* bytes, std::size_t length) {
    if (length == 0) return;
    Open();
    // The rest of a character the last piece cut off.
    std::size_t at = 0;
    while (!held_.empty() && at < length && held_.size() < 4 && IsUtf8Continuation(bytes[at]))
      held_ += static_cast<char>(bytes[at++]);
    if (at == length &&
        CutShort(reinterpret_cast<const unsigned char*>(held_.data()), held_.size())) {
      return;
    }
    Flush();
    // A character this piece cuts short waits for the next one.
    std::size_t end = length;
    for (std::size_t back = 1; back <= 3 && back <= length - at; ++back) {
      if (CutShort(bytes + length - back, back)) {
        end = length - back;
        held_.assign(reinterpret_cast<const char*>(bytes + end), back);
        break;
      }
    }
    // A block at a time, never splitting a character.
    constexpr std::size_t kBlock = 4096;
    while (at < end) {
      std::size_t count = end - at < kBlock ? end - at : kBlock;
      while (at + count < end && count > 1 && IsUtf8Continuation(bytes[at + count]))
        --count;
      Emit(bytes + at, count);
      at += count;
    }
  }

  std::FILE* out_;
  const TextDecoding* decoding_;
  bool open_ = false;
  std::string held_;
  std::string shown_;
};

// The text a viewer holds before it shows a message: enough to find the
// CHRS line its names are decoded by, and for almost every message the
// whole text, whose size the view says before its lines.
constexpr std::size_t kViewWindow = 1024 * 1024;

// One packed message, as far as the walk read it, its text held up to the
// window and then shown as it streams. raw: the bytes as they are; else
// decoded, by decodings.
class MessageView {
 public:
  MessageView(std::FILE* out, TextDecodings* decodings) : out_(out), decodings_(decodings) {}

  void Text(const ParsedMessage& message, const unsigned char* bytes, std::size_t length) {
    if (printer_) {
      printer_->Put(bytes, length);
      return;
    }
    held_.append(reinterpret_cast<const char*>(bytes), length);
    if (held_.size() >= kViewWindow) Begin(message, false);
  }

  void End(const ParsedMessage& message) {
    if (!message.dateRead) return;
    if (!printer_) Begin(message, message.textRead);
    if (printer_) {
      printer_->End();
      if (!whole_ && message.textRead) {
        std::fprintf(out_, "  text        %zu bytes in all\n", message.text.length);
      }
    }
  }

 private:
  // Shows the header and fields, and the text held so far; whole: the text
  // ended within the window.
  void Begin(const ParsedMessage& message, bool whole) {
    whole_ = whole;
    const std::string_view held(held_);
    // Names, subject and text in the set the CHRS line names, unless raw;
    // a text not read to its end is no text.
    const bool text = whole || held.size() >= kViewWindow;
    const TextDecoding* shown =
        decodings_ != nullptr ? &decodings_->For(text ? held : std::string_view()) : nullptr;
    const Reader r(message.header);
    std::fprintf(out_, "message %d at offset %zu\n", message.number, message.offset);
    using namespace message_offset;
    std::fprintf(out_, "  from node   %d/%d\n", r.SignedWord(ORIGIN_NET),
                 r.SignedWord(ORIGIN_NODE));
    std::fprintf(out_, "  to node     %d/%d\n", r.SignedWord(DESTINATION_NET),
                 r.SignedWord(DESTINATION_NODE));
    DescribeAttributes(r.Word(ATTRIBUTES), out_);
    std::fprintf(out_, "  cost        %u\n", r.Word(COST));
    std::fprintf(out_, "  date        %s\n", Quoted(r.at(DATE), message.date.length).c_str());
    const char* labels[MESSAGE_FIELD_COUNT] = {"to", "from", "subject"};
    for (int field = 0; field < message.fieldsRead; ++field) {
      const std::string& bytes = message.fieldBytes[field];
      std::fprintf(out_, "  %-11s %s\n", labels[field],
                   Quoted(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), shown)
                       .c_str());
    }
    if (!text) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(held.data());
    if (held.size() >= 5 && held.substr(0, 5) == "AREA:") {
      const std::size_t cr = std::min(held.find('\r'), held.size());
      std::string area;
      AppendShown(area, bytes + 5, cr - 5, shown);
      std::fprintf(out_, "  area        %s%s\n", area.c_str(),
                   cr == held.size() && !whole ? " (cut here)" : "");
    } else {
      std::fprintf(out_, "  area        (none: a netmail)\n");
    }
    if (whole) {
      std::fprintf(out_, "  text        %zu bytes, each line shown with its end:\n", held.size());
    } else {
      std::fprintf(out_, "  text        more than %zu bytes, each line shown with its end:\n",
                   kViewWindow);
    }
    printer_.emplace(out_, shown);
    printer_->Put(bytes, held.size());
    held_.clear();
    held_.shrink_to_fit();
  }

  std::FILE* out_;
  TextDecodings* decodings_;
  std::string held_;
  std::optional<LinePrinter> printer_;
  bool whole_ = true;
};

}  // namespace

std::string VisibleText(const unsigned char* text, std::size_t length) {
  return VisibleCopy(std::string_view(reinterpret_cast<const char*>(text), length),
                     kViewerVisibility);
}

namespace {

// Describes each message as the walk reads it; keeps the first fault.
class Describer : public PacketVisitor {
 public:
  Describer(std::FILE* out, const ViewOptions& options) : out_(out), options_(options) {}
  void Header(const unsigned char* header) override {
    DescribeHeader(Reader(header), options_.showPassword, out_);
  }
  void MessageStart(const ParsedMessage&) override {
    view_.emplace(out_, options_.raw ? nullptr : &decodings_);
  }
  void Text(const ParsedMessage& message, std::size_t, const unsigned char* bytes,
            std::size_t length) override {
    view_->Text(message, bytes, length);
  }
  void Message(const ParsedMessage& message) override {
    if (!view_) view_.emplace(out_, options_.raw ? nullptr : &decodings_);
    view_->End(message);
    view_.reset();
  }
  void Fault(const PacketFault& fault) override {
    if (faulted_) return;
    faulted_ = true;
    first_ = fault;
  }
  bool faulted() const { return faulted_; }
  const PacketFault& first() const { return first_; }

 private:
  std::FILE* out_;
  const ViewOptions& options_;
  TextDecodings decodings_;
  std::optional<MessageView> view_;
  bool faulted_ = false;
  PacketFault first_{};
};

}  // namespace

bool ViewPacket(PacketSource& source, std::FILE* out, ViewError* error,
                const ViewOptions& options) {
  Describer describer(out, options);
  const PacketLayout layout = WalkPacket(source, WalkMode::Strict, describer);
  if (describer.faulted()) {
    error->offset = describer.first().offset;
    error->reason = describer.first().reason;
    return false;
  }
  std::fprintf(out, "end of packet at offset %zu\n", layout.endOffset);
  return true;
}

bool ViewPacket(const unsigned char* data, std::size_t size, std::FILE* out, ViewError* error,
                const ViewOptions& options) {
  PacketSource source(data, size);
  return ViewPacket(source, out, error, options);
}
