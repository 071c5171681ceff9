#include "packet/packet_view.h"

#include <cstdint>
#include <cstring>

#include "packet/packed_message.h"
#include "packet/packet_header.h"

namespace {

// FTS-0001 message attribute bits, lowest first.
constexpr const char* kAttributeNames[16] = {
    "private",         "crash",      "received",      "sent",
    "file attached",   "in transit", "orphan",        "kill/sent",
    "local",           "hold",       "unused",        "file request",
    "receipt request", "is receipt", "audit request", "update request"};

// The fields' sizes with their terminating zero.
constexpr std::size_t kDateField = 20;
constexpr std::size_t kNameField = NAME_FIELD_LIMIT + 1;
constexpr std::size_t kSubjectField = SUBJECT_FIELD_LIMIT + 1;

// A reason text from a printf format and its values.
template <class... Values>
std::string Reason(const char* format, Values... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

class Reader {
 public:
  Reader(const unsigned char* data, std::size_t size, ViewError* error)
      : data_(data), size_(size), error_(error) {}

  unsigned Word(std::size_t offset) const { return data_[offset] | data_[offset + 1] << 8; }
  int SignedWord(std::size_t offset) const { return static_cast<std::int16_t>(Word(offset)); }
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  std::size_t size() const { return size_; }
  const unsigned char* at(std::size_t offset) const { return data_ + offset; }

  bool Fail(std::size_t offset, const std::string& reason) {
    error_->offset = offset;
    error_->reason = reason;
    return false;
  }

  // A zero-terminated field of at most room bytes with its zero, from offset.
  bool Field(std::size_t offset, std::size_t room, const char* what, std::size_t* length) {
    const std::size_t available = size_ - offset;
    const std::size_t span = available < room ? available : room;
    const void* zero = std::memchr(data_ + offset, 0, span);
    if (zero != nullptr) {
      *length = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data_) - offset;
      return true;
    }
    if (available < room) return Fail(offset, Reason("packet ends inside the %s", what));
    return Fail(offset, Reason("the %s has no terminating zero within %zu bytes", what, room));
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  ViewError* error_;
};

std::string Quoted(const Reader& reader, std::size_t offset, std::size_t length) {
  std::string quoted = "\"";
  quoted += VisibleText(reader.at(offset), length);
  quoted += '"';
  return quoted;
}

void DescribeHeader(const Reader& r, std::FILE* out) {
  const unsigned capability = r.Word(44);
  const unsigned validation = r.Word(40);
  const bool agrees = ((validation >> 8) | ((validation & 0xFF) << 8)) == capability;
  const bool typeTwoPlus = agrees && (capability & 0x0001) != 0;
  // A Type 2+ header carries zones and points of its own; a plain Type 2 one
  // only the zones at 34 and 36.
  const int fromZone = r.SignedWord(typeTwoPlus ? 46 : 34);
  const int toZone = r.SignedWord(typeTwoPlus ? 48 : 36);
  const int fromPoint = typeTwoPlus ? r.SignedWord(50) : 0;
  const int toPoint = typeTwoPlus ? r.SignedWord(52) : 0;

  std::fprintf(out, "packet header (%s)\n", typeTwoPlus ? "Type 2+" : "Type 2");
  std::fprintf(out, "  from        %d:%d/%d.%d\n", fromZone, r.SignedWord(20), r.SignedWord(0),
               fromPoint);
  std::fprintf(out, "  to          %d:%d/%d.%d\n", toZone, r.SignedWord(22), r.SignedWord(2),
               toPoint);
  std::fprintf(out, "  date        %04u-%02u-%02u %02u:%02u:%02u (month word %u)\n", r.Word(4),
               r.Word(6) + 1, r.Word(8), r.Word(10), r.Word(12), r.Word(14), r.Word(6));
  std::fprintf(out, "  baud        %u\n", r.Word(16));
  std::fprintf(out, "  product     code 0x%02X%02X, revision %u.%u\n", *r.at(42), *r.at(24),
               *r.at(25), *r.at(43));
  std::size_t passwordLength = 0;
  while (passwordLength < 8 && *r.at(26 + passwordLength) != 0)
    ++passwordLength;
  std::fprintf(out, "  password    %s\n",
               passwordLength == 0 ? "(none)" : Quoted(r, 26, passwordLength).c_str());
  std::fprintf(out, "  zones       %d and %d (at 34), %d and %d (at 46)\n", r.SignedWord(34),
               r.SignedWord(36), r.SignedWord(46), r.SignedWord(48));
  std::fprintf(out, "  aux net     %d\n", r.SignedWord(38));
  std::fprintf(out, "  capability  0x%04X, validation copy 0x%04X (%s)\n", capability, validation,
               agrees ? "agrees" : "does not agree");
  std::fprintf(out, "  product data %02x %02x %02x %02x %s\n", *r.at(54), *r.at(55), *r.at(56),
               *r.at(57), Quoted(r, 54, 4).c_str());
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

void DescribeText(const Reader& r, std::size_t offset, std::size_t length, std::FILE* out) {
  const unsigned char* text = r.at(offset);
  std::size_t start = 0;
  if (length >= 5 && std::memcmp(text, "AREA:", 5) == 0) {
    const void* cr = std::memchr(text, '\r', length);
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - text) : length;
    std::fprintf(out, "  area        %s\n", VisibleText(text + 5, end - 5).c_str());
  } else {
    std::fprintf(out, "  area        (none: a netmail)\n");
  }
  std::fprintf(out, "  text        %zu bytes, each line shown with its end:\n", length);
  while (start < length) {
    const void* cr = std::memchr(text + start, '\r', length - start);
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - text) : length;
    std::fprintf(out, "    %s%s\n", VisibleText(text + start, end - start).c_str(),
                 cr ? "\\r" : " (no line end)");
    start = end + 1;
  }
}

// One packed message from offset; on success *next is the offset after it.
bool DescribeMessage(Reader& r, std::size_t offset, int number, std::FILE* out, std::size_t* next) {
  if (!r.Has(offset, MESSAGE_HEADER_SIZE)) {
    return r.Fail(offset, "packet ends inside a message header");
  }
  std::size_t dateLength = 0;
  if (!r.Field(offset + 14, kDateField, "message date", &dateLength)) return false;

  std::fprintf(out, "message %d at offset %zu\n", number, offset);
  std::fprintf(out, "  from node   %d/%d\n", r.SignedWord(offset + 6), r.SignedWord(offset + 2));
  std::fprintf(out, "  to node     %d/%d\n", r.SignedWord(offset + 8), r.SignedWord(offset + 4));
  DescribeAttributes(r.Word(offset + 10), out);
  std::fprintf(out, "  cost        %u\n", r.Word(offset + 12));
  std::fprintf(out, "  date        %s\n", Quoted(r, offset + 14, dateLength).c_str());

  std::size_t at = offset + MESSAGE_HEADER_SIZE;
  struct {
    const char* what;
    const char* label;
    std::size_t room;
  } const fields[] = {{"to name", "to", kNameField},
                      {"from name", "from", kNameField},
                      {"subject", "subject", kSubjectField}};
  for (const auto& field : fields) {
    std::size_t length = 0;
    if (!r.Field(at, field.room, field.what, &length)) return false;
    std::fprintf(out, "  %-11s %s\n", field.label, Quoted(r, at, length).c_str());
    at += length + 1;
  }

  const void* zero = std::memchr(r.at(at), 0, r.size() - at);
  if (zero == nullptr) return r.Fail(at, "the message text has no terminating zero");
  const std::size_t length =
      static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - r.at(at));
  DescribeText(r, at, length, out);
  *next = at + length + 1;
  return true;
}

}  // namespace

std::string VisibleText(const unsigned char* text, std::size_t length) {
  std::string visible;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = text[i];
    if (c == 0x01) {
      visible += "^A";
    } else if (c < 0x20 || c == 0x7F || c == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      visible += escape;
    } else {
      visible.push_back(static_cast<char>(c));
    }
  }
  return visible;
}

bool ViewPacket(const unsigned char* data, std::size_t size, std::FILE* out, ViewError* error) {
  Reader r(data, size, error);
  if (!r.Has(0, PACKET_HEADER_SIZE)) {
    return r.Fail(size, "packet ends inside its 58-byte header");
  }
  DescribeHeader(r, out);
  if (r.Word(18) != 2) {
    return r.Fail(18, Reason("packet type is %u, not 2", r.Word(18)));
  }

  std::size_t offset = PACKET_HEADER_SIZE;
  for (int number = 1;; ++number) {
    if (!r.Has(offset, 2)) {
      return r.Fail(offset, "packet ends without its end (a message type of 0)");
    }
    const unsigned type = r.Word(offset);
    if (type == 0) break;
    if (type != 2) return r.Fail(offset, Reason("message type is %u, not 2", type));
    if (!DescribeMessage(r, offset, number, out, &offset)) return false;
  }
  if (offset + 2 != size) {
    return r.Fail(offset + 2, Reason("%zu bytes after the packet's end", size - offset - 2));
  }
  std::fprintf(out, "end of packet at offset %zu\n", offset);
  return true;
}
