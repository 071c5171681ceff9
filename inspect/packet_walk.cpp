#include "inspect/packet_walk.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "packet/packet_format.h"
#include "support/ascii_case.h"
#include "support/format_text.h"

namespace {

// The fewest characters a date a message header holds is written in
// ("5 Mar 96 14:07").
constexpr std::size_t kShortestDate = 14;

class Walk {
 public:
  Walk(PacketSource& source, WalkMode mode, PacketVisitor& visitor)
      : in_(source), mode_(mode), visitor_(visitor) {}

  PacketLayout Run() {
    Walked();
    return layout_;
  }

 private:
  // The walk proper; false where a fault ended it.
  bool Walked() {
    if (in_.Want(PACKET_HEADER_SIZE) < PACKET_HEADER_SIZE) {
      Fault(PacketFaultKind::TruncatedHeader, in_.visible(), 0,
            "packet ends inside its 58-byte header");
      in_.Skip(in_.visible());
      return false;
    }
    unsigned char header[PACKET_HEADER_SIZE];
    std::memcpy(header, in_.data(), PACKET_HEADER_SIZE);
    layout_.headerRead = true;
    visitor_.Header(header);
    const unsigned packetType = PacketWord(header, packet_offset::PACKET_TYPE);
    if (packetType != 2) {
      // For a repair, the messages tell whether this is a packet at all.
      PacketFault fault = NewFault(PacketFaultKind::WrongPacketType, packet_offset::PACKET_TYPE, 0,
                                   FormatText("packet type is %u, not 2", packetType));
      fault.steppedOver = mode_ == WalkMode::Repair;
      Report(fault);
      if (!fault.steppedOver) return false;
    }
    in_.Skip(PACKET_HEADER_SIZE);
    int number = 1;
    std::size_t strayBefore = 0;  // stray bytes stepped over before the next message
    int previous = 0;             // the message whose text's zero stands right before
    for (;;) {
      if (in_.Want(2) < 2) {
        Fault(PacketFaultKind::MissingEnd, in_.offset(), 0,
              "packet ends without its end (a message type of 0)");
        return false;
      }
      const unsigned type = PacketWord(in_.data(), 0);
      // For a repair, a zero word that opens a message header (its nodes
      // and nets are words with a zero byte, its date a text as long as
      // dates are) is a message of type 0, not the end: the tossers end the
      // packet there and lose it. Text after an end never reads so, nor a
      // second packet's header, which is told first.
      const bool zeroTyped =
          type == 0 && mode_ == WalkMode::Repair &&
          in_.Want(2 + PACKET_HEADER_SIZE) >= 2 + PACKET_HEADER_SIZE &&
          PacketWord(in_.data() + 2, packet_offset::PACKET_TYPE) != 2 &&
          std::memchr(in_.data() + 2, 0, message_offset::DATE - 2) != nullptr &&
          DateReadsAsText() &&
          strnlen(reinterpret_cast<const char*>(in_.data()) + message_offset::DATE,
                  DATE_FIELD_SIZE) >= kShortestDate;
      if (type == 0 && !zeroTyped) {
        if (!ReadEnd()) return true;
        previous = 0;  // the messages an early end hid follow
        continue;
      }
      // For a repair, a second packet's header where a message should
      // begin: appended without the first one's end word. Its messages
      // follow. (A message's offset 18 lies inside its date.)
      if (type != 2 && mode_ == WalkMode::Repair &&
          in_.Want(PACKET_HEADER_SIZE) >= PACKET_HEADER_SIZE &&
          PacketWord(in_.data(), packet_offset::PACKET_TYPE) == 2) {
        PacketFault fault = NewFault(PacketFaultKind::BytesAfterEnd, in_.offset(), 0,
                                     "a second packet appended without the packet's end");
        fault.firstWord = static_cast<int>(type);
        fault.appended = ReadPacketHeader(in_.data(), in_.offset());
        fault.steppedOver = true;
        Report(fault);
        in_.Skip(PACKET_HEADER_SIZE);
        previous = 0;
        continue;
      }
      if (type != 2) {
        PacketFault fault = NewFault(PacketFaultKind::WrongMessageType, in_.offset(), 0,
                                     FormatText("message type is %u, not 2", type));
        // For a repair, a message header of another type is read as one
        // where its date is text: the message is whole, its type wrong.
        if (mode_ == WalkMode::Repair && DateReadsAsText()) {
          fault.steppedOver = true;
          Report(fault);
        } else if (const std::size_t stray = mode_ == WalkMode::Repair ? StrayBeforeHeader() : 0;
                   stray > 0) {
          // A byte or two inserted into the header's first word: the
          // header reads from after them, its type mended.
          fault.reason += FormatText(": a message header follows %zu bytes on", stray);
          fault.steppedOver = true;
          Report(fault);
          in_.Skip(stray);
          strayBefore = stray;
        } else if (previous > 0) {
          fault.afterText = true;
          fault.textZero = in_.offset() - 1;
          fault.message = previous;
          fault.routingAfterZero = RoutingLinesFollow(false);
          fault.routingAfterLine = RoutingLinesFollow(true);
        }
        if (!fault.steppedOver) {
          Report(fault);
          return false;
        }
      }
      ParsedMessage message;
      message.strayBefore = strayBefore;
      strayBefore = 0;
      const bool read = ReadMessage(number, &message);
      ++number;
      if (resumed_) {
        // A second packet's header cut the text: its messages follow.
        resumed_ = false;
        previous = 0;
        continue;
      }
      if (!read) return false;
      previous = number - 1;
    }
  }

  // Whether the bytes from the current offset to the next zero (or the
  // packet's end), as far as a reader may look ahead, are an optional line
  // end and then SEEN-BY and ^APATH lines only; with restOfLine, whether
  // they are after the rest of the line they begin in.
  bool RoutingLinesFollow(bool restOfLine) {
    static constexpr std::size_t kLook = 4096;
    const std::size_t seen = in_.Want(kLook);
    const char* at = reinterpret_cast<const char*>(in_.data());
    const void* zero = std::memchr(at, 0, seen);
    if (zero == nullptr && seen == kLook) return false;  // runs on past the look
    std::string_view rest(at, zero != nullptr ? static_cast<const char*>(zero) - at : seen);
    if (restOfLine) {
      const std::size_t end = rest.find('\r');
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    } else {
      if (!rest.empty() && rest[0] == '\r') rest.remove_prefix(1);
      if (rest.empty()) return false;
    }
    while (!rest.empty()) {
      if (rest.substr(0, 8) != "SEEN-BY:" && rest.substr(0, 6) != "\x01PATH:") return false;
      const std::size_t end = rest.find('\r');
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return true;
  }

  // The end word at the current offset, and what follows it. True when the
  // walk reads on: for a repair, past an early end to the message after it.
  bool ReadEnd() {
    layout_.ended = true;
    layout_.endOffset = in_.offset();
    in_.Skip(2);
    if (in_.AtEnd()) return false;
    // For a repair, a few zero bytes of padding may stand between the end
    // and a second packet's header, one its first message follows.
    if (mode_ == WalkMode::Repair) {
      constexpr std::size_t kPadding = 8;
      const std::size_t seen = in_.Want(kPadding + PACKET_HEADER_SIZE + 2);
      const auto header = [&](std::size_t at) {
        if (at + PACKET_HEADER_SIZE + 2 > seen) return false;
        return PacketWord(in_.data() + at, packet_offset::PACKET_TYPE) == 2 &&
               PacketWord(in_.data() + at + PACKET_HEADER_SIZE, 0) == 2;
      };
      std::size_t pad = 0;
      while (pad < kPadding && pad < seen && in_.data()[pad] == 0 && !header(pad))
        ++pad;
      if (pad > 0 && header(pad)) in_.Skip(pad);
    }
    PacketFault fault = NewFault(PacketFaultKind::BytesAfterEnd, in_.offset(), 0, "");
    if (in_.Want(2) >= 2) fault.firstWord = static_cast<int>(PacketWord(in_.data(), 0));
    // A message's offset 18 lies inside its date, which holds text: a
    // packet type of 2 there is a header.
    if (in_.Want(PACKET_HEADER_SIZE) >= PACKET_HEADER_SIZE &&
        PacketWord(in_.data(), packet_offset::PACKET_TYPE) == 2) {
      fault.appended = ReadPacketHeader(in_.data(), in_.offset());
      if (mode_ == WalkMode::Repair) {
        // Its messages follow it, or a header a few bytes longer ends
        // where one begins.
        std::size_t length = PACKET_HEADER_SIZE;
        const unsigned next = in_.Want(PACKET_HEADER_SIZE + 2) >= PACKET_HEADER_SIZE + 2
                                  ? PacketWord(in_.data() + PACKET_HEADER_SIZE, 0)
                                  : 0;
        if (next != 2) {
          if (const std::size_t mangled = MangledHeaderLength(); mangled > 0) length = mangled;
        }
        fault.reason = length == PACKET_HEADER_SIZE
                           ? "a second packet appended after the packet's end"
                           : FormatText(
                                 "a second packet appended after the packet's end, its "
                                 "header of %zu bytes",
                                 length);
        fault.steppedOver = true;
        layout_.ended = false;
        Report(fault);
        in_.Skip(length);
        return true;
      }
    }
    if (mode_ == WalkMode::Repair && fault.firstWord != 2) {
      if (const std::size_t length = MangledHeaderLength(); length > 0) {
        fault.appended = ReadPacketHeader(in_.data(), in_.offset());
        fault.reason = FormatText(
            "a second packet appended after the packet's end, its header of %zu bytes", length);
        fault.steppedOver = true;
        layout_.ended = false;
        Report(fault);
        in_.Skip(length);
        return true;
      }
    }
    if (mode_ == WalkMode::Repair && fault.firstWord == 2) {
      fault.reason = "a message after the packet's end";
      fault.steppedOver = true;
      layout_.ended = false;
      Report(fault);
      return true;
    }
    fault.length = in_.Discard(static_cast<std::size_t>(-1));
    fault.reason = FormatText("%zu bytes after the packet's end", fault.length);
    Report(fault);
    return false;
  }

  static PacketFault NewFault(PacketFaultKind kind, std::size_t offset, int message,
                              std::string reason) {
    PacketFault fault;
    fault.kind = kind;
    fault.offset = offset;
    fault.message = message;
    fault.reason = std::move(reason);
    return fault;
  }

  void Report(const PacketFault& fault) {
    layout_.faulted = true;
    visitor_.Fault(fault);
  }

  void Fault(PacketFaultKind kind, std::size_t offset, int message, std::string reason) {
    Report(NewFault(kind, offset, message, std::move(reason)));
  }

  // A zero-terminated field from the current offset, its bytes kept as far
  // as its room, looked for within room bytes or (lenient) anywhere after.
  // False when the walk ends here.
  bool Field(const FieldRoom& field, int message, PacketSpan* span, std::string* bytes) {
    span->offset = in_.offset();
    std::size_t length = 0;
    for (;;) {
      if (in_.Want(1) == 0) {
        PacketFault fault = NewFault(
            PacketFaultKind::TruncatedField, span->offset, message,
            length < field.room ? FormatText("packet ends inside the %s", field.what)
                                : FormatText("the %s has no terminating zero within %zu bytes",
                                             field.what, field.room));
        fault.field = field.what;
        Report(fault);
        return false;
      }
      // In strict mode nothing past the room is of use.
      std::size_t look = in_.visible();
      if (mode_ == WalkMode::Strict && look > field.room - length) look = field.room - length;
      const auto* zero = static_cast<const unsigned char*>(std::memchr(in_.data(), 0, look));
      const std::size_t run = zero != nullptr ? static_cast<std::size_t>(zero - in_.data()) : look;
      if (bytes->size() < field.room) {
        const std::size_t keep = std::min(run, field.room - bytes->size());
        bytes->append(reinterpret_cast<const char*>(in_.data()), keep);
      }
      in_.Skip(run);
      length += run;
      if (zero == nullptr && !(mode_ == WalkMode::Strict && length >= field.room)) continue;
      if (length >= field.room) {
        PacketFault fault = NewFault(
            PacketFaultKind::FieldTooLong, span->offset, message,
            FormatText("the %s has no terminating zero within %zu bytes", field.what, field.room));
        fault.field = field.what;
        fault.room = field.room;
        fault.length = zero != nullptr ? length : 0;
        fault.steppedOver = mode_ != WalkMode::Strict;
        Report(fault);
        if (mode_ == WalkMode::Strict) return false;
      }
      in_.Skip(1);  // the zero
      span->length = length;
      return true;
    }
  }

  // The message at the current offset, handed to the visitor as far as it
  // was read; false when the walk ends in it.
  bool ReadMessage(int number, ParsedMessage* parsed) {
    ParsedMessage& message = *parsed;
    message.number = number;
    message.offset = in_.offset();
    const bool read = ReadParts(message);
    visitor_.Message(message);
    return read;
  }

  bool ReadParts(ParsedMessage& message) {
    const int number = message.number;
    if (in_.Want(MESSAGE_HEADER_SIZE) < MESSAGE_HEADER_SIZE) {
      Fault(PacketFaultKind::TruncatedMessageHeader, message.offset, number,
            "packet ends inside a message header");
      in_.Skip(in_.visible());
      return false;
    }
    std::memcpy(message.header, in_.data(), MESSAGE_HEADER_SIZE);
    message.headerRead = true;
    in_.Skip(MESSAGE_HEADER_SIZE);

    // The date has a field of its own 20 bytes; a date that fills them runs
    // on, where hpt reads the names from the 21st byte on.
    const unsigned char* date = message.header + message_offset::DATE;
    const void* zero = std::memchr(date, 0, DATE_FIELD_SIZE);
    message.date.offset = message.offset + message_offset::DATE;
    message.date.length =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - date)
                        : DATE_FIELD_SIZE;
    if (zero == nullptr) {
      PacketFault fault = NewFault(PacketFaultKind::DateTooLong, message.date.offset, number,
                                   FormatText("the message date has no terminating zero within %zu "
                                              "bytes",
                                              DATE_FIELD_SIZE));
      fault.steppedOver = mode_ != WalkMode::Strict;
      Report(fault);
      if (mode_ == WalkMode::Strict) return false;
    }
    message.dateRead = true;

    for (const FieldRoom& field : FIELD_ROOMS) {
      const int index = message.fieldsRead;
      const std::size_t textAt = index == SUBJECT_FIELD && mode_ == WalkMode::Repair
                                     ? TextInSubject(field)
                                     : std::string::npos;
      if (textAt != std::string::npos) {
        // The tossers read a subject that runs over its room: the fault
        // stands for what they do with the message.
        PacketFault fault = NewFault(
            PacketFaultKind::FieldTooLong, in_.offset(), number,
            FormatText("the %s has no terminating zero within %zu bytes", field.what, field.room));
        fault.field = field.what;
        fault.room = field.room;
        fault.steppedOver = true;
        Report(fault);
        message.subjectLost = true;
        message.fields[index].offset = in_.offset();
        message.fields[index].length = textAt;
        message.fieldBytes[index].assign(reinterpret_cast<const char*>(in_.data()), textAt);
        in_.Skip(textAt);
        ++message.fieldsRead;
        continue;
      }
      if (!Field(field, number, &message.fields[index], &message.fieldBytes[index])) return false;
      ++message.fieldsRead;
    }
    visitor_.MessageStart(message);
    return ReadText(message);
  }

  // The text up to its zero, in the pieces the source holds. For a repair,
  // a zero that neither another message nor the end follows is part of the
  // text, and dropped.
  bool ReadText(ParsedMessage& message) {
    message.text.offset = in_.offset();
    lead_.clear();
    pieces_.clear();
    tail_.clear();
    bool leading = true;  // all the text so far reads as fields
    for (;;) {
      if (in_.Want(1) == 0) {
        Fault(PacketFaultKind::UnterminatedText, message.text.offset, message.number,
              "the message text has no terminating zero");
        return false;
      }
      const auto* zero =
          static_cast<const unsigned char*>(std::memchr(in_.data(), 0, in_.visible()));
      const std::size_t run =
          zero != nullptr ? static_cast<std::size_t>(zero - in_.data()) : in_.visible();
      if (run > 0) visitor_.Text(message, in_.offset(), in_.data(), run);
      if (leading && lead_.size() <= SUBJECT_FIELD_SIZE) {
        lead_.append(reinterpret_cast<const char*>(in_.data()),
                     std::min(run, SUBJECT_FIELD_SIZE + 1 - lead_.size()));
      }
      Keep(in_.data(), run);
      in_.Skip(run);
      if (zero == nullptr) continue;
      const std::size_t zeroAt = in_.offset();
      if (mode_ == WalkMode::Repair && CutByHeader(message, zeroAt)) return false;
      const int next = in_.Want(3) >= 3 ? static_cast<int>(PacketWord(in_.data(), 1)) : -1;
      // A word of a small number after the zero is a message type, if a
      // wrong one; two bytes of text are more text. A word whose first
      // byte is another zero is no text: where a message header follows
      // it is a type written big-endian (2 reads 512).
      const bool typeSwapped = next > 0xFF && (next & 0xFF) == 0 && HeaderAfterZero();
      if (mode_ == WalkMode::Repair && next > 0xFF && !typeSwapped) {
        PacketFault fault =
            NewFault(PacketFaultKind::WrongMessageType, zeroAt + 1, message.number,
                     FormatText("message type is %u, not 2", static_cast<unsigned>(next)));
        fault.afterText = true;
        fault.textZero = zeroAt;
        fault.steppedOver = true;
        leading = leading && ReadsAsField();
        if (leading) {
          pieces_.push_back(lead_);
          lead_.clear();
          if (BeginsAsText()) {
            fault.shiftsFields = true;
            fault.shiftedLength = zeroAt - message.text.offset;
            fault.shiftedPieces = pieces_;
          }
          leading = !fault.shiftsFields && pieces_.size() < kShiftedPieces;
        }
        Report(fault);
        Keep(in_.data(), 1);
        in_.Skip(1);
        continue;
      }
      message.text.length = zeroAt - message.text.offset;
      message.textRead = true;
      message.nextWord = next;
      in_.Skip(1);
      return true;
    }
  }

  // Whether the bytes after a text's zero, at the current offset, read as
  // a message header: its nodes and nets words with a zero byte, its date
  // a text as long as dates are.
  bool HeaderAfterZero() {
    if (in_.Want(1 + MESSAGE_HEADER_SIZE) < 1 + MESSAGE_HEADER_SIZE) return false;
    return ReadsAsMessageHeader(in_.data() + 1);
  }

  // Whether the 34 bytes at header read as a message header but for its
  // type: its nodes and nets words with a zero byte, its date a text as
  // long as dates are.
  static bool ReadsAsMessageHeader(const unsigned char* header) {
    if (std::memchr(header + 2, 0, message_offset::DATE - 2) == nullptr) return false;
    const unsigned char* date = header + message_offset::DATE;
    std::size_t length = 0;
    while (length < DATE_FIELD_SIZE && date[length] >= 0x20 && date[length] < 0x7F)
      ++length;
    return length >= kShortestDate && (length == DATE_FIELD_SIZE || date[length] == 0);
  }

  // For a repair, where a second packet's header a few bytes longer or
  // shorter than a header stands at the current offset: the first message
  // of type 2 that reads as one within kHeaderSlack bytes of where a
  // header would end. The header's own bytes begin as a header does, its
  // origin node a word of a zero byte. 0 when there is none.
  std::size_t MangledHeaderLength() {
    constexpr std::size_t kHeaderSlack = 8;
    const std::size_t seen = in_.Want(PACKET_HEADER_SIZE + kHeaderSlack + MESSAGE_HEADER_SIZE);
    if (seen < 2 || (in_.data()[0] != 0 && in_.data()[1] != 0)) return 0;
    for (std::size_t length = PACKET_HEADER_SIZE - kHeaderSlack;
         length <= PACKET_HEADER_SIZE + kHeaderSlack; ++length) {
      if (length + MESSAGE_HEADER_SIZE > seen) break;
      const unsigned char* message = in_.data() + length;
      if (PacketWord(message, 0) == 2 && ReadsAsMessageHeader(message)) return length;
    }
    return 0;
  }

  // How many bytes stand at the current offset before a message header
  // that reads as one but for its type (up to three); 0 for none.
  std::size_t StrayBeforeHeader() {
    constexpr std::size_t kStray = 3;
    const std::size_t seen = in_.Want(kStray + MESSAGE_HEADER_SIZE);
    for (std::size_t stray = 1; stray <= kStray && stray + MESSAGE_HEADER_SIZE <= seen; ++stray) {
      if (ReadsAsMessageHeader(in_.data() + stray)) return stray;
    }
    return 0;
  }

  // Whether the 34 bytes at the current offset hold a date of text at 14:
  // printable bytes to a zero, or all 20 of them.
  bool DateReadsAsText() {
    if (in_.Want(MESSAGE_HEADER_SIZE) < MESSAGE_HEADER_SIZE) return false;
    const unsigned char* date = in_.data() + message_offset::DATE;
    std::size_t length = 0;
    while (length < DATE_FIELD_SIZE && date[length] >= 0x20 && date[length] < 0x7F)
      ++length;
    return length > 0 && (length == DATE_FIELD_SIZE || date[length] == 0);
  }

  // The last bytes of the text so far, as many as may stand in a header
  // before its first zero.
  void Keep(const unsigned char* bytes, std::size_t count) {
    const std::size_t take = std::min(count, kHeaderLead);
    tail_.append(reinterpret_cast<const char*>(bytes + count - take), take);
    if (tail_.size() > kHeaderLead) tail_.erase(0, tail_.size() - kHeaderLead);
  }

  // Whether a second packet's header begins in the text's last bytes and
  // runs on through the zero at zeroAt, the current offset: a packet
  // appended to one cut inside a text. Its first zero stands at most
  // kHeaderLead bytes in (the month's high byte), and its first message
  // (or its end) follows it. Then the text ends where the header begins,
  // cut, the header is read, and the walk goes on with its messages.
  bool CutByHeader(ParsedMessage& message, std::size_t zeroAt) {
    if (in_.Want(PACKET_HEADER_SIZE + 2) < PACKET_HEADER_SIZE + 2) return false;
    if (PacketFollowsZero()) return false;
    for (std::size_t back = 0; back <= tail_.size(); ++back) {
      unsigned char header[PACKET_HEADER_SIZE];
      std::memcpy(header, tail_.data() + tail_.size() - back, back);
      std::memcpy(header + back, in_.data(), PACKET_HEADER_SIZE - back);
      if (PacketWord(header, packet_offset::PACKET_TYPE) != 2) continue;
      // A text's last bytes, its zero and the end word after it may read
      // as a header's date with a type of 2 in its hour: what follows
      // such a header is no message.
      const unsigned next = PacketWord(in_.data() + PACKET_HEADER_SIZE - back, 0);
      if (next != 2 && next != 0) continue;
      const std::size_t start = zeroAt - back;
      message.text.length = start - message.text.offset;
      Fault(PacketFaultKind::UnterminatedText, message.text.offset, message.number,
            FormatText("the message text has no terminating zero: a second packet's header "
                       "follows it at offset %zu",
                       start));
      PacketFault fault =
          NewFault(PacketFaultKind::BytesAfterEnd, start, 0,
                   FormatText("a second packet appended inside message %d's text", message.number));
      fault.firstWord = static_cast<int>(PacketWord(header, 0));
      fault.appended = ReadPacketHeader(header, start);
      fault.steppedOver = true;
      Report(fault);
      in_.Skip(PACKET_HEADER_SIZE - back);
      resumed_ = true;
      return true;
    }
    return false;
  }

  // Where a text begins (AREA: at the start, or the first ^A) in the bytes
  // at the current offset, where a subject begins, when they hold no zero
  // for the subject's whole room: its zero lost, the subject ends there.
  // npos for a subject of no such kind.
  std::size_t TextInSubject(const FieldRoom& field) {
    constexpr std::size_t none = std::string::npos;
    if (in_.Want(field.room) < field.room) return none;
    const unsigned char* at = in_.data();
    if (std::memchr(at, 0, field.room) != nullptr) return none;
    if (StartsWithIgnoringCase(reinterpret_cast<const char*>(at), field.room, "AREA:", 5)) return 0;
    // A subject is one line and holds no control byte: the first ^A
    // begins the text, where no line end stands before it.
    const void* control = std::memchr(at, 0x01, field.room - 1);
    if (control == nullptr) return none;
    const std::size_t length =
        static_cast<std::size_t>(static_cast<const unsigned char*>(control) - at);
    if (std::memchr(at, '\r', length) != nullptr || std::memchr(at, '\n', length) != nullptr) {
      return none;
    }
    return length;
  }

  // Whether a second packet's header begins right after the zero at the
  // current offset, a message or the end after it: the zero is the text's
  // own, the packet appended without the first one's end word. A header
  // read further back would take the text's last bytes for its addresses.
  bool PacketFollowsZero() {
    if (in_.Want(1 + PACKET_HEADER_SIZE + 2) < 1 + PACKET_HEADER_SIZE + 2) return false;
    const unsigned char* header = in_.data() + 1;
    if (PacketWord(header, packet_offset::PACKET_TYPE) != 2) return false;
    const unsigned next = PacketWord(header + PACKET_HEADER_SIZE, 0);
    return next == 2 || next == 0;
  }

  // Whether the bytes since the text's start or its last zero read as a
  // field: no text's beginning (no line end, no ^A, no AREA keyword), and
  // no longer than a subject.
  bool ReadsAsField() const {
    return lead_.size() <= SUBJECT_FIELD_LIMIT &&
           lead_.find_first_of("\r\n\x01") == std::string::npos &&
           !StartsWithIgnoringCase(lead_.data(), lead_.size(), "AREA:", 5);
  }

  // Whether what follows the zero at the current offset begins as a text
  // does: ^A or AREA:.
  bool BeginsAsText() {
    const std::size_t seen = in_.Want(6);
    if (seen < 2) return false;
    const unsigned char* after = in_.data() + 1;
    return after[0] == 0x01 ||
           (seen >= 6 &&
            StartsWithIgnoringCase(reinterpret_cast<const char*>(after), 5, "AREA:", 5));
  }

  PacketSource& in_;
  WalkMode mode_;
  static constexpr std::size_t kHeaderLead = 7;
  std::string tail_;
  bool resumed_ = false;  // the walk reads on after a header that cut a text
  // The text's bytes since its start or its last zero, as far as a
  // subject's room, while all before them read as fields.
  std::string lead_;
  std::vector<std::string> pieces_;  // those read as fields, each ended by a zero
  // A date and three fields: the most a text can hold before it begins.
  static constexpr std::size_t kShiftedPieces = 4;
  PacketVisitor& visitor_;
  PacketLayout layout_;
};

}  // namespace

PacketLayout WalkPacket(PacketSource& source, WalkMode mode, PacketVisitor& visitor) {
  return Walk(source, mode, visitor).Run();
}

PacketLayout WalkPacket(const unsigned char* data, std::size_t size, bool lenient,
                        PacketVisitor& visitor) {
  PacketSource source(data, size);
  return WalkPacket(source, lenient ? WalkMode::Lenient : WalkMode::Strict, visitor);
}

namespace {

NodeAddress HeaderAddress(const unsigned char* header, std::size_t zone, std::size_t zone2plus,
                          std::size_t net, std::size_t node, std::size_t point) {
  const bool typeTwoPlus = IsTypeTwoPlus(header);
  const auto word = [header](std::size_t offset) {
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

namespace {

std::string Domain(const unsigned char* at) {
  const void* zero = std::memchr(at, 0, 8);
  const std::size_t length =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - at) : 8;
  return std::string(reinterpret_cast<const char*>(at), length);
}

}  // namespace

PacketHeaderFacts ReadPacketHeader(const unsigned char* header, std::size_t offset) {
  using namespace packet_offset;
  PacketHeaderFacts facts;
  facts.offset = offset;
  std::memcpy(facts.bytes, header, PACKET_HEADER_SIZE);
  const auto word = [header](std::size_t at) {
    return static_cast<std::int16_t>(PacketWord(header, at));
  };
  // Type 2.2 keeps the points where the date was and the domains where
  // Type 2+ keeps its capability word, zones and points.
  constexpr std::size_t kSubVersion = BAUD;
  constexpr std::size_t kOriginPoint22 = 4, kDestinationPoint22 = 6;
  constexpr std::size_t kOriginDomain = 38, kDestinationDomain = 46;
  if (IsTypeTwoPlus(header)) {
    facts.type = PacketHeaderType::TypeTwoPlus;
  } else if (PacketWord(header, kSubVersion) == 2) {
    facts.type = PacketHeaderType::TypeTwoTwo;
  }
  NodeAddress& from = facts.origin;
  NodeAddress& to = facts.destination;
  from.net = word(ORIGIN_NET);
  from.node = word(ORIGIN_NODE);
  to.net = word(DESTINATION_NET);
  to.node = word(DESTINATION_NODE);
  from.zone = word(ORIGIN_ZONE);
  to.zone = word(DESTINATION_ZONE);
  switch (facts.type) {
    case PacketHeaderType::TypeTwo:
      return facts;
    case PacketHeaderType::TypeTwoTwo:
      from.point = word(kOriginPoint22);
      to.point = word(kDestinationPoint22);
      facts.originDomain = Domain(header + kOriginDomain);
      facts.destinationDomain = Domain(header + kDestinationDomain);
      return facts;
    case PacketHeaderType::TypeTwoPlus:
      break;
  }
  if (word(ORIGIN_ZONE_2PLUS) != 0) from.zone = word(ORIGIN_ZONE_2PLUS);
  if (word(DESTINATION_ZONE_2PLUS) != 0) to.zone = word(DESTINATION_ZONE_2PLUS);
  from.point = word(ORIGIN_POINT);
  to.point = word(DESTINATION_POINT);
  constexpr std::int16_t kFakeNet = -1;  // 0xFFFF
  if (from.net == kFakeNet && from.point != 0 && word(AUX_NET) != 0) {
    from.net = word(AUX_NET);
    facts.originFakeNet = true;
  }
  facts.destinationFakeNet = to.net == kFakeNet && to.point != 0;
  return facts;
}

const char* PacketHeaderTypeName(PacketHeaderType type) {
  switch (type) {
    case PacketHeaderType::TypeTwoPlus:
      return "Type 2+";
    case PacketHeaderType::TypeTwoTwo:
      return "Type 2.2";
    case PacketHeaderType::TypeTwo:
      break;
  }
  return "Type 2";
}
