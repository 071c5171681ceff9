/*
 * Walks a packet held in memory from its header through its packed messages to the end word,
 * checking sizes before it reads. Messages and faults go to the caller's PacketVisitor as they are
 * met, and a fault inside a message arrives before that message does. The results are offsets and
 * lengths into the caller's data, so that data must outlive their use. The address functions at
 * the end stand apart from the walk and need a complete header.
 */
#include "packet/packet_layout.h"

#include <cstdio>
#include <cstring>

#include "packet/packet_format.h"
#include "support/format_text.h"

namespace {

// A zero-terminated field: what it is called and its size with the zero.
struct FieldRoom {
  const char* what;
  std::size_t room;
};

// In the order the fields stand in the packet. ReadMessage fills message.fields in this order, so
// it also settles which index is which field.
constexpr FieldRoom kFields[MESSAGE_FIELD_COUNT] = {
    {"to name", NAME_FIELD_SIZE}, {"from name", NAME_FIELD_SIZE}, {"subject", SUBJECT_FIELD_SIZE}};

// One pass over one packet. layout_ gathers the result as the pass goes, so an instance is good
// for a single Run.
class Walk {
 public:
  Walk(const unsigned char* data, std::size_t size, bool lenient, PacketVisitor& visitor)
      : data_(data), size_(size), lenient_(lenient), visitor_(visitor) {}

  PacketLayout Run() {
    if (size_ < PACKET_HEADER_SIZE) {
      Fault(PacketFaultKind::TruncatedHeader, size_, 0, "packet ends inside its 58-byte header");
      return layout_;
    }
    layout_.headerRead = true;
    if (PacketWord(data_, packet_offset::PACKET_TYPE) != 2) {
      Fault(PacketFaultKind::WrongPacketType, packet_offset::PACKET_TYPE, 0,
            FormatText("packet type is %u, not 2", PacketWord(data_, packet_offset::PACKET_TYPE)));
      return layout_;
    }
    std::size_t offset = PACKET_HEADER_SIZE;
    std::size_t textZero = 0;
    bool afterText = false;
    for (int number = 1;; ++number) {
      // The loop ends only at a zero type word or a fault. A packet that stops right after a
      // message's text is caught here.
      if (!Has(offset, 2)) {
        Fault(PacketFaultKind::MissingEnd, offset, 0,
              "packet ends without its end (a message type of 0)");
        return layout_;
      }
      const unsigned type = PacketWord(data_, offset);
      if (type == 0) break;
      if (type != 2) {
        // A zero byte inside a message's text ends that text early, and the bytes after it are
        // then read as a type. So a wrong type right after a text is put down to the message
        // before, with the offset of the zero that ended it.
        PacketFault fault = NewFault(PacketFaultKind::WrongMessageType, offset, 0,
                                     FormatText("message type is %u, not 2", type));
        fault.afterText = afterText;
        fault.textZero = textZero;
        if (afterText) fault.message = number - 1;
        Report(fault);
        return layout_;
      }
      ParsedMessage message;
      const bool read = ReadMessage(offset, number, &message, &offset);
      // Passed on even when reading failed; dateRead, fieldsRead and textRead tell how much of it
      // is filled in.
      visitor_.Message(message);
      if (!read) return layout_;
      textZero = offset - 1;
      afterText = true;
    }
    layout_.ended = true;
    layout_.endOffset = offset;
    // A packet without messages has 60 bytes: the end word at 58, and 58 + 2 equals the size. With
    // 63 bytes the fault is at 60 with length 3, and ended stays true.
    if (offset + 2 != size_) {
      PacketFault fault =
          NewFault(PacketFaultKind::BytesAfterEnd, offset + 2, 0,
                   FormatText("%zu bytes after the packet's end", size_ - offset - 2));
      fault.length = size_ - offset - 2;
      Report(fault);
    }
    return layout_;
  }

 private:
  bool Has(std::size_t offset, std::size_t count) const {
    // Subtracting after the first test avoids the wrap that offset + count could have.
    return offset <= size_ && count <= size_ - offset;
  }

  static PacketFault NewFault(PacketFaultKind kind, std::size_t offset, int message,
                              std::string reason) {
    return PacketFault{kind, offset, message, std::move(reason)};
  }

  void Report(const PacketFault& fault) {
    layout_.faulted = true;
    visitor_.Fault(fault);
  }

  void Fault(PacketFaultKind kind, std::size_t offset, int message, std::string reason) {
    Report(NewFault(kind, offset, message, std::move(reason)));
  }

  // The zero-terminated field from offset, looked for within room bytes, or
  // (lenient) anywhere after. False when the walk ends here.
  bool Field(std::size_t offset, const FieldRoom& field, int message, bool mayStep,
             PacketSpan* span, PacketFaultKind tooLong) {
    // offset must not exceed size_, or this wraps. ReadMessage keeps to that: it checks the
    // message header first, and each later field starts just past a zero found in the data.
    const std::size_t available = size_ - offset;
    const std::size_t window = available < field.room ? available : field.room;
    const void* zero = std::memchr(data_ + offset, 0, window);
    // With 10 bytes left for a 36-byte name and no zero among them, the packet was cut short. With
    // exactly 36 left, the branch below comes to the same kind of fault.
    if (zero == nullptr && available < field.room) {
      Fault(PacketFaultKind::TruncatedField, offset, message,
            FormatText("packet ends inside the %s", field.what));
      return false;
    }
    if (zero == nullptr) {
      const void* later = std::memchr(data_ + offset, 0, available);
      // Without any zero after it the field runs to the packet's end.
      PacketFault fault = NewFault(
          later != nullptr ? tooLong : PacketFaultKind::TruncatedField, offset, message,
          FormatText("the %s has no terminating zero within %zu bytes", field.what, field.room));
      fault.field = field.what;
      fault.room = field.room;
      if (later != nullptr) {
        fault.length =
            static_cast<std::size_t>(static_cast<const unsigned char*>(later) - data_) - offset;
      }
      Report(fault);
      // The fault is already reported when a lenient walk steps over the long field, so one walk
      // can report several faults.
      if (later == nullptr || !lenient_ || !mayStep) return false;
      zero = later;
    }
    span->offset = offset;
    span->length =
        static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data_) - offset;
    return true;
  }

  // On success *next is the offset just past the text's zero; on failure it is left as it was.
  bool ReadMessage(std::size_t offset, int number, ParsedMessage* parsed, std::size_t* next) {
    ParsedMessage& message = *parsed;
    message.number = number;
    message.offset = offset;
    if (!Has(offset, MESSAGE_HEADER_SIZE)) {
      Fault(PacketFaultKind::TruncatedMessageHeader, offset, number,
            "packet ends inside a message header");
      return false;
    }
    // The date's 20 bytes end at 14 + 20 = 34, the end of the message header. What follows starts
    // there however short the date is, so a date with no zero in its room is never stepped over.
    const FieldRoom date{"message date", DATE_FIELD_SIZE};
    if (!Field(offset + message_offset::DATE, date, number, false, &message.date,
               PacketFaultKind::DateTooLong)) {
      return false;
    }
    message.dateRead = true;

    // For the first message this is 58 + 34 = 92. A to name of 3 bytes there puts the from name at
    // 92 + 3 + 1 = 96.
    std::size_t at = offset + MESSAGE_HEADER_SIZE;
    for (const FieldRoom& field : kFields) {
      PacketSpan& span = message.fields[message.fieldsRead];
      if (!Field(at, field, number, true, &span, PacketFaultKind::FieldTooLong)) return false;
      // Counted only once the field is found, so the entries below fieldsRead are the filled ones.
      ++message.fieldsRead;
      at += span.length + 1;
    }

    // at may equal size_; the search then covers no bytes and the text counts as unterminated. The
    // text has no size limit of its own.
    const void* zero = std::memchr(data_ + at, 0, size_ - at);
    if (zero == nullptr) {
      Fault(PacketFaultKind::UnterminatedText, at, number,
            "the message text has no terminating zero");
      return false;
    }
    message.text.offset = at;
    message.text.length =
        static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data_) - at;
    message.textRead = true;
    *next = at + message.text.length + 1;
    return true;
  }

  const unsigned char* data_;
  std::size_t size_;
  bool lenient_;
  PacketVisitor& visitor_;
  PacketLayout layout_;
};

}  // namespace

PacketLayout WalkPacket(const unsigned char* data, std::size_t size, bool lenient,
                        PacketVisitor& visitor) {
  return Walk(data, size, lenient, visitor).Run();
}

namespace {

// A plain Type 2 header gives its zone from the older words and point 0, as the Type 2+ words
// cannot be relied on there. Nothing here checks the size: header must hold all 58 bytes.
NodeAddress HeaderAddress(const unsigned char* header, std::size_t zone, std::size_t zone2plus,
                          std::size_t net, std::size_t node, std::size_t point) {
  const bool typeTwoPlus = IsTypeTwoPlus(header);
  const auto word = [header](std::size_t offset) {
    // Words are read as signed: 0xFFFF becomes -1.
    return static_cast<std::int16_t>(PacketWord(header, offset));
  };
  NodeAddress address;
  address.zone = word(typeTwoPlus ? zone2plus : zone);
  address.net = word(net);
  address.node = word(node);
  address.point = typeTwoPlus ? word(point) : 0;
  return address;
}

}  // namespace

NodeAddress PacketOriginAddress(const unsigned char* header) {
  using namespace packet_offset;
  return HeaderAddress(header, ORIGIN_ZONE, ORIGIN_ZONE_2PLUS, ORIGIN_NET, ORIGIN_NODE,
                       ORIGIN_POINT);
}

NodeAddress PacketDestinationAddress(const unsigned char* header) {
  using namespace packet_offset;
  return HeaderAddress(header, DESTINATION_ZONE, DESTINATION_ZONE_2PLUS, DESTINATION_NET,
                       DESTINATION_NODE, DESTINATION_POINT);
}
