/*
 * Prints a packet as readable text: its header, each message with its fields and text lines, and
 * the offset of its end. ViewPacket prints the header itself, then lets WalkPacket drive a
 * Describer that prints each message as it is read, so whatever came before a fault is already
 * printed when the fault is returned. Text from the packet goes through AppendShown, which decodes
 * it or makes it visible. Reader checks no bounds: it relies on the size test in ViewPacket and on
 * the offsets the walk has verified.
 */
#include "packet/packet_view.h"

#include <cstdint>
#include <cstring>

#include "charset/text_decoding.h"
#include "packet/packet_format.h"
#include "packet/packet_layout.h"
#include "support/utf8.h"
#include "support/visible_text.h"

namespace {

// FTS-0001 message attribute bits, lowest first.
constexpr const char* kAttributeNames[16] = {
    "private",         "crash",      "received",      "sent",
    "file attached",   "in transit", "orphan",        "kill/sent",
    "local",           "hold",       "unused",        "file request",
    "receipt request", "is receipt", "audit request", "update request"};

// Reading words of the packet; the layout walk has made sure they are there.
class Reader {
 public:
  Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  unsigned Word(std::size_t offset) const { return PacketWord(data_, offset); }
  int SignedWord(std::size_t offset) const { return static_cast<std::int16_t>(Word(offset)); }
  std::size_t size() const { return size_; }
  const unsigned char* at(std::size_t offset) const { return data_ + offset; }

 private:
  const unsigned char* data_;
  std::size_t size_;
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

// The password, product data and date are quoted without a decoding; only the names, the subject
// and the text follow the message's character set.
std::string Quoted(const Reader& reader, std::size_t offset, std::size_t length,
                   const TextDecoding* decoding = nullptr) {
  std::string quoted = "\"";
  AppendShown(quoted, reader.at(offset), length, decoding);
  quoted += '"';
  return quoted;
}

// Needs the full 58 bytes but not a valid type: it runs before the walk checks the packet type, so
// the header of a packet about to be refused is still shown.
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
  // The stored month counts from 0, so word 11 prints as 12. No value is checked here; the word
  // itself is printed too, for headers that hold something odd.
  std::fprintf(out, "  date        %04u-%02u-%02u %02u:%02u:%02u (month word %u)\n", r.Word(YEAR),
               r.Word(MONTH) + 1, r.Word(DAY), r.Word(HOUR), r.Word(MINUTE), r.Word(SECOND),
               r.Word(MONTH));
  std::fprintf(out, "  baud        %u\n", r.Word(BAUD));
  // The two halves of the product code stand apart, high byte at 42 and low byte at 24: 0x01 and
  // 0xFE print as 0x01FE.
  std::fprintf(out, "  product     code 0x%02X%02X, revision %u.%u\n", *r.at(PRODUCT_CODE_HIGH),
               *r.at(PRODUCT_CODE_LOW), *r.at(REVISION_MAJOR), *r.at(REVISION_MINOR));
  // A password of eight characters fills its field and has no terminating zero, so the count stops
  // at the field's size as well as at a zero.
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
  // The addresses above use only one of these pairs; printing both shows where they differ.
  std::fprintf(out, "  zones       %d and %d (at 34), %d and %d (at 46)\n",
               r.SignedWord(ORIGIN_ZONE), r.SignedWord(DESTINATION_ZONE),
               r.SignedWord(ORIGIN_ZONE_2PLUS), r.SignedWord(DESTINATION_ZONE_2PLUS));
  std::fprintf(out, "  aux net     %d\n", r.SignedWord(AUX_NET));
  std::fprintf(out, "  capability  0x%04X, validation copy 0x%04X (%s)\n", capability, validation,
               agrees ? "agrees" : "does not agree");
  // Four bytes with no terminating zero, so they are quoted by length and not as a C string.
  const unsigned char* product = r.at(PRODUCT_DATA);
  std::fprintf(out, "  product data %02x %02x %02x %02x %s\n", product[0], product[1], product[2],
               product[3], Quoted(r, PRODUCT_DATA, 4).c_str());
}

void DescribeAttributes(unsigned attributes, std::FILE* out) {
  std::fprintf(out, "  attributes  0x%04X", attributes);
  // The first name printed opens the bracket and later ones follow a comma: 0x0101 gives "0x0101
  // (private, local)". With no bit set neither bracket is printed.
  const char* separator = " (";
  for (int bit = 0; bit < 16; ++bit) {
    if ((attributes & (1u << bit)) == 0) continue;
    std::fprintf(out, "%s%s", separator, kAttributeNames[bit]);
    separator = ", ";
  }
  std::fprintf(out, "%s\n", attributes != 0 ? ")" : "");
}

// Bytes made visible straight onto out, a block at a time: a line may be as
// long as the packet.
void PutVisible(const unsigned char* text, std::size_t length, std::FILE* out,
                const TextDecoding* decoding) {
  constexpr std::size_t kBlock = 4096;
  std::string shown;
  for (std::size_t at = 0; at < length;) {
    // A two-byte character at 4095 and 4096 would straddle the first block, so the count drops to
    // 4095 and the character opens the next one. The count never falls below 1, so even a long run
    // of continuation bytes moves the loop on.
    std::size_t count = length - at < kBlock ? length - at : kBlock;
    // Never split a UTF-8 character between two blocks.
    while (at + count < length && count > 1 && IsUtf8Continuation(text[at + count]))
      --count;
    shown.clear();
    AppendShown(shown, text + at, count, decoding);
    std::fwrite(shown.data(), 1, shown.size(), out);
    at += count;
  }
}

void DescribeText(const Reader& r, std::size_t offset, std::size_t length, std::FILE* out,
                  const TextDecoding* decoding) {
  const unsigned char* text = r.at(offset);
  std::size_t start = 0;
  // Only an AREA: at the very start of the text counts. The length test comes first so that a
  // shorter text is not read past its end.
  if (length >= 5 && std::memcmp(text, "AREA:", 5) == 0) {
    const void* cr = std::memchr(text, '\r', length);
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - text) : length;
    std::fputs("  area        ", out);
    // end is at least 5, since the prefix holds no carriage return. "AREA:TEST" and a return give
    // end 9, and 4 bytes are shown. start stays 0, so the line appears again in the listing below.
    PutVisible(text + 5, end - 5, out, decoding);
    std::fputs("\n", out);
  } else {
    std::fprintf(out, "  area        (none: a netmail)\n");
  }
  std::fprintf(out, "  text        %zu bytes, each line shown with its end:\n", length);
  // Splits at carriage returns. "A", a return and "B" give one line with its end and one marked as
  // having none; a text that ends in a return gets no empty line after it.
  while (start < length) {
    const void* cr = std::memchr(text + start, '\r', length - start);
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - text) : length;
    std::fputs("    ", out);
    PutVisible(text + start, end - start, out, decoding);
    std::fputs(cr ? "\\r\n" : " (no line end)\n", out);
    start = end + 1;
  }
}

// One packed message, as far as the walk read it.
// raw: the bytes as they are; else decoded, by decodings.
void DescribeMessage(const Reader& r, const ParsedMessage& message, std::FILE* out,
                     TextDecodings* decodings) {
  // A date that was read means the whole 34-byte message header is there, which the word reads
  // below depend on.
  if (!message.dateRead) return;
  // Names, subject and text in the set the CHRS line names, unless raw.
  const std::string_view text =
      message.textRead ? std::string_view(reinterpret_cast<const char*>(r.at(message.text.offset)),
                                          message.text.length)
                       : std::string_view();
  // The character set is named inside the text, which comes last in the packet, so it is looked up
  // before the names are printed. A message cut off before its text passes an empty view.
  const TextDecoding* shown = decodings != nullptr ? &decodings->For(text) : nullptr;
  const std::size_t offset = message.offset;
  std::fprintf(out, "message %d at offset %zu\n", message.number, offset);
  using namespace message_offset;
  std::fprintf(out, "  from node   %d/%d\n", r.SignedWord(offset + ORIGIN_NET),
               r.SignedWord(offset + ORIGIN_NODE));
  std::fprintf(out, "  to node     %d/%d\n", r.SignedWord(offset + DESTINATION_NET),
               r.SignedWord(offset + DESTINATION_NODE));
  DescribeAttributes(r.Word(offset + ATTRIBUTES), out);
  std::fprintf(out, "  cost        %u\n", r.Word(offset + COST));
  std::fprintf(out, "  date        %s\n",
               Quoted(r, message.date.offset, message.date.length).c_str());
  // In the order of the packet's fields, to name first. The loop stops at fieldsRead because later
  // spans were not filled in.
  const char* labels[MESSAGE_FIELD_COUNT] = {"to", "from", "subject"};
  for (int field = 0; field < message.fieldsRead; ++field) {
    const PacketSpan& span = message.fields[field];
    std::fprintf(out, "  %-11s %s\n", labels[field],
                 Quoted(r, span.offset, span.length, shown).c_str());
  }
  if (message.textRead) DescribeText(r, message.text.offset, message.text.length, out, shown);
}

}  // namespace

std::string VisibleText(const unsigned char* text, std::size_t length) {
  return VisibleCopy(std::string_view(reinterpret_cast<const char*>(text), length),
                     kViewerVisibility);
}

namespace {

// Describes each message as the walk reads it; keeps the first fault.
class Describer : public PacketVisitor {
 public:
  Describer(const Reader& reader, std::FILE* out, bool raw)
      : reader_(reader), out_(out), raw_(raw) {}
  void Message(const ParsedMessage& message) override {
    DescribeMessage(reader_, message, out_, raw_ ? nullptr : &decodings_);
  }
  void Fault(const PacketFault& fault) override {
    if (faulted_) return;
    faulted_ = true;
    // Copied, because the fault passed in lives only as long as the walk's call, while ViewPacket
    // reads it after the walk has returned.
    first_ = fault;
  }
  bool faulted() const { return faulted_; }
  const PacketFault& first() const { return first_; }

 private:
  // Held by reference, so the Reader must outlive the Describer; ViewPacket declares it first.
  const Reader& reader_;
  std::FILE* out_;
  bool raw_;
  TextDecodings decodings_;
  bool faulted_ = false;
  PacketFault first_{};
};

}  // namespace

// Returns false for any fault, bytes after the end included, and writes *error only then.
bool ViewPacket(const unsigned char* data, std::size_t size, std::FILE* out, ViewError* error,
                const ViewOptions& options) {
  const Reader r(data, size);
  // A packet of 40 bytes skips this, and the walk then reports the cut header at offset 40.
  if (size >= PACKET_HEADER_SIZE) DescribeHeader(r, options.showPassword, out);
  Describer describer(r, out, options.raw);
  // A strict walk: a field too long for its room ends it, and the messages after that one are not
  // shown.
  const PacketLayout layout = WalkPacket(data, size, false, describer);
  if (describer.faulted()) {
    error->offset = describer.first().offset;
    error->reason = describer.first().reason;
    return false;
  }
  std::fprintf(out, "end of packet at offset %zu\n", layout.endOffset);
  return true;
}
