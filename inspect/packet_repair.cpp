#include "inspect/packet_repair.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "inspect/packet_check.h"
#include "inspect/packet_walk.h"
#include "packet/packet_format.h"
#include "support/ascii_case.h"
#include "support/format_text.h"
#include "support/utf8.h"
#include "support/visible_text.h"

namespace {

// A message text of up to this much is held whole before it is written:
// its mends are chosen, and the mended message checked, knowing all of it.
// A longer one is mended by what its first MiB holds, and written as it
// streams.
constexpr std::size_t kWindow = 1024 * 1024;

const TosserOutcome& OutcomeIn(FindingKind kind, TosserSetUp setUp) {
  return KindOf(kind).outcomes[static_cast<int>(setUp)];
}

const TosserSetUp* SetUps(RepairTosser tosser) {
  return SET_UPS_OF[tosser == RepairTosser::Crashmail ? 0 : 1];
}

// What the repair does with a message that has a finding of a kind at the
// error level: mend it, or leave it out, where no mend can say what the
// message was. Warnings are no reason to change a message; a kind not
// listed keeps it as it is. The tests hold every error kind to an entry.
struct RepairEntry {
  FindingKind kind;
  RepairAction action;
};

// clang-format off
constexpr RepairEntry kRepairs[] = {
    // The header and the end, mended in the new packet's own.
    {FindingKind::CapabilityCopyZeroFromPoint, RepairAction::Mend},
    {FindingKind::CapabilityMismatch, RepairAction::Mend},
    {FindingKind::CapabilityMismatchFromNode, RepairAction::Mend},
    {FindingKind::TypeTwoTwoPointLostToCrashmail, RepairAction::Mend},
    {FindingKind::TypeTwoTwoCapabilityMisread, RepairAction::Mend},
    {FindingKind::TypeTwoTwoPointLostToHpt, RepairAction::Mend},
    {FindingKind::DestinationFakeNet, RepairAction::Mend},
    {FindingKind::OriginZonesDisagree, RepairAction::Mend},
    {FindingKind::DestinationZonesDisagree, RepairAction::Mend},
    {FindingKind::MissingEnd, RepairAction::Mend},
    {FindingKind::BytesAfterEnd, RepairAction::Mend},
    {FindingKind::MessageAfterEnd, RepairAction::Mend},
    // A message's fields and text.
    {FindingKind::DateWithoutZero, RepairAction::Mend},
    {FindingKind::ShortDateEmptiesText, RepairAction::Mend},
    {FindingKind::ShortDateEmptiesTextAndEndsPacket, RepairAction::Mend},
    {FindingKind::ShortDateShiftsFields, RepairAction::Mend},
    {FindingKind::FieldTooLong, RepairAction::Mend},
    {FindingKind::ZeroInsideText, RepairAction::Mend},
    {FindingKind::TextWithoutZero, RepairAction::Mend},
    {FindingKind::LowerCaseAreaKeyword, RepairAction::Mend},
    {FindingKind::BlankBeforeArea, RepairAction::Mend},
    {FindingKind::AreaTagWithTrailingBlank, RepairAction::Mend},
    {FindingKind::AreaTagWithBlankInside, RepairAction::Mend},  // when the blanks are around it
    {FindingKind::AreaRunsIntoControl, RepairAction::Mend},
    {FindingKind::AreaLineEndsWithLineFeed, RepairAction::Mend},
    {FindingKind::OnlyAreaLine, RepairAction::Mend},
    {FindingKind::LineFeedsThroughout, RepairAction::Mend},
    {FindingKind::IntlWithExtraBlanks, RepairAction::Mend},
    // What cannot be told.
    {FindingKind::ShortPacket, RepairAction::LeaveOut},
    {FindingKind::WrongPacketType, RepairAction::LeaveOut},
    {FindingKind::CutInMessageHeader, RepairAction::LeaveOut},
    {FindingKind::CutInFields, RepairAction::LeaveOut},
    {FindingKind::DateRunningIntoFields, RepairAction::LeaveOut},
    {FindingKind::WrongMessageType, RepairAction::LeaveOut},
    {FindingKind::TextCutByEnd, RepairAction::LeaveOut},
    {FindingKind::TextCutInAreaLine, RepairAction::LeaveOut},
    {FindingKind::EmptyText, RepairAction::LeaveOut},
    {FindingKind::NetmailOfControlLinesOnly, RepairAction::LeaveOut},
    {FindingKind::ControlAreaLine, RepairAction::LeaveOut},
    {FindingKind::EmptyAreaTag, RepairAction::LeaveOut},
    {FindingKind::DuplicateInPacket, RepairAction::LeaveOut},
};
// clang-format on

bool LeftOut(FindingKind kind) {
  return RepairActionOf(kind) == RepairAction::LeaveOut;
}

std::string Shown(std::string_view bytes) {
  return VisibleCopy(bytes, kViewerVisibility);
}

void PutWord(unsigned char* at, unsigned value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>(value >> 8);
}

unsigned Swapped(unsigned word) {
  return ((word >> 8) | (word << 8)) & 0xFFFF;
}

// Makes the header one both tossers read alike: the capability word and
// its copy agreeing, and, for Type 2+, both pairs of zones. What it did, for
// the report; empty when nothing.
std::vector<std::string> MendHeader(unsigned char* header) {
  using namespace packet_offset;
  std::vector<std::string> said;
  if (!CapabilityCopyAgrees(header)) {
    const unsigned word = PacketWord(header, CAPABILITY_WORD);
    const unsigned copy = PacketWord(header, CAPABILITY_COPY);
    // Where either says Type 2+, that is what the writer meant.
    const unsigned chosen =
        (word & 1) != 0 || copy == 0 || (Swapped(copy) & 1) == 0 ? word : Swapped(copy);
    PutWord(header + CAPABILITY_WORD, chosen);
    PutWord(header + CAPABILITY_COPY, Swapped(chosen));
    said.push_back(
        FormatText("the capability word 0x%04X and its copy 0x%04X made 0x%04X and "
                   "0x%04X",
                   word, copy, chosen, Swapped(chosen)));
  }
  if (!IsTypeTwoPlus(header)) return said;
  const struct {
    std::size_t first, second;
    const char* which;
  } pairs[] = {{ORIGIN_ZONE, ORIGIN_ZONE_2PLUS, "origin"},
               {DESTINATION_ZONE, DESTINATION_ZONE_2PLUS, "destination"}};
  for (const auto& pair : pairs) {
    const unsigned first = PacketWord(header, pair.first);
    const unsigned second = PacketWord(header, pair.second);
    if (first == second) continue;
    // The Type 2+ zone, unless it is none.
    const unsigned zone = second != 0 ? second : first;
    PutWord(header + pair.first, zone);
    PutWord(header + pair.second, zone);
    said.push_back(FormatText("the %s zones %u (at %zu) and %u (at %zu) made %u", pair.which, first,
                              pair.first, second, pair.second, zone));
  }
  return said;
}

// Whether a text is an echomail's, read as a tosser would once its AREA
// line is mended: blanks, then the keyword in any case.
bool LooksLikeEchomail(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  return start != std::string_view::npos &&
         StartsWithIgnoringCase(text.data() + start, text.size() - start, "AREA:", 5);
}

// The AREA line as both tossers read it: "AREA:" in capitals, the tag
// without blanks around it, a carriage return; the line ends at its first
// carriage return, line feed or ^A. Unchanged when the tag is empty or has
// a blank inside: no mend can tell where such a message belongs.
bool MendAreaLine(std::string& text, std::vector<std::string>& said) {
  if (!LooksLikeEchomail(text)) return false;
  const std::size_t keyword = text.find_first_not_of(" \t");
  const std::size_t end = std::min(text.find_first_of("\r\n\x01", keyword), text.size());
  std::string_view tag = std::string_view(text).substr(keyword + 5, end - keyword - 5);
  const std::size_t first = tag.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  tag = tag.substr(first, tag.find_last_not_of(" \t") + 1 - first);
  if (tag.find_first_of(" \t") != std::string_view::npos) return false;
  // A carriage return or line feed ends the line; before a ^A one is put.
  const std::size_t rest = end < text.size() && text[end] != '\x01' ? end + 1 : end;
  std::string line = "AREA:" + std::string(tag) + "\r";
  if (text.compare(0, rest, line) == 0) return false;
  said.push_back("AREA line \"" + Shown(std::string_view(text).substr(0, end)) + "\" written \"" +
                 Shown(std::string_view(line).substr(0, line.size() - 1)) + "\"");
  text.replace(0, rest, line);
  return true;
}

// An INTL line's words with one blank between them, as crashmail reads
// them: "^AINTL  2:250/100 2:250/1" loses its first address there.
void MendIntlLines(std::string& text, std::vector<std::string>& said) {
  bool mended = false;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\r', start), text.size());
    if (text.compare(start, 6, "\x01INTL ") == 0) {
      std::string line = "\x01INTL";
      for (std::size_t at = start + 5; at < end; ++at) {
        if (text[at] == ' ' && line.back() == ' ') continue;
        line += text[at];
      }
      if (line.size() != end - start) {
        text.replace(start, end - start, line);
        mended = true;
        start += line.size() + 1;
        continue;
      }
    }
    start = end + 1;
  }
  if (mended) said.push_back("the INTL line's words one blank apart");
}

// The mends a message's text gets; the line feeds of an echomail that has
// no carriage return at all are its line ends.
void MendText(std::string& text, bool lineFeedsAreEnds, std::vector<std::string>& said) {
  if (lineFeedsAreEnds) {
    for (char& byte : text) {
      if (byte == '\n') byte = '\r';
    }
    said.push_back("its line feeds made carriage returns");
  }
  if (!MendAreaLine(text, said) && !LooksLikeEchomail(text)) MendIntlLines(text, said);
}

bool LineFeedsAreEnds(std::string_view text) {
  return LooksLikeEchomail(text) && text.find('\r') == std::string_view::npos &&
         text.find('\n') != std::string_view::npos;
}

// A field cut to what its FTS-0001 size holds, never inside a UTF-8
// character.
std::string CutField(const std::string& bytes, std::size_t limit) {
  if (bytes.size() <= limit) return bytes;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t cut =
      IsValidUtf8(data, bytes.size()) ? Utf8CutBefore(data, bytes.size(), limit) : limit;
  return bytes.substr(0, cut);
}

class Mender : public PacketVisitor {
 public:
  Mender(std::optional<RepairTosser> tosser, OutputFile& out, const RepairSay& say)
      : tosser_(tosser), out_(out), say_(say) {}

  void Finding(const PacketFinding& finding) {
    if (tosser_ && !stop_ && RefusedBy(*tosser_, finding.kind)) {
      stop_ = finding.kind;
      // An early end hides the message after it.
      stopMessage_ = finding.message > 0                ? finding.message
                     : KindOf(finding.kind).aboutPacket ? 0
                                                        : met_ + 1;
    }
    if (finding.message == 0) {
      if (finding.kind == FindingKind::BytesAfterEnd) trailing_ = true;
      return;
    }
    findings_.push_back(finding);
  }

  void Header(const unsigned char* header) override {
    std::memcpy(header_, header, PACKET_HEADER_SIZE);
    if (PacketWord(header_, packet_offset::PACKET_TYPE) != 2) return;
    for (const std::string& mend : MendHeader(header_))
      say_("packet: mended: " + mend);
    OutputPut(out_, header_, PACKET_HEADER_SIZE);
    totals_.written = true;
  }

  void MessageStart(const ParsedMessage&) override {
    held_.clear();
    streaming_ = false;
    zeros_ = 0;
  }

  void Text(const ParsedMessage& message, std::size_t, const unsigned char* bytes,
            std::size_t count) override {
    if (streaming_) {
      Stream(reinterpret_cast<const char*>(bytes), count);
      return;
    }
    held_.append(reinterpret_cast<const char*>(bytes), count);
    if (held_.size() > kWindow) StartStreaming(message);
  }

  void Fault(const PacketFault& fault) override {
    if (fault.steppedOver && fault.kind == PacketFaultKind::WrongMessageType) ++zeros_;
    if (fault.steppedOver && fault.kind == PacketFaultKind::BytesAfterEnd) {
      say_(FormatText("packet: mended: the end word at offset %zu, before message %d, dropped",
                      fault.offset - 2, met_ + 1));
    }
    if (fault.kind == PacketFaultKind::BytesAfterEnd && !fault.steppedOver) {
      trailingBytes_ = fault.length;
    }
    if (fault.kind == PacketFaultKind::WrongPacketType) {
      say_("packet: left out: " + fault.reason + ", and what such a packet holds cannot be told");
      ++totals_.leftOut;
    }
    if (fault.kind == PacketFaultKind::TruncatedHeader) {
      say_("packet: left out: the " + CountOf(fault.offset, "byte") +
           " of the file: the packet ends inside its 58-byte header");
      if (fault.offset > 0) ++totals_.leftOut;
    }
    if (fault.kind == PacketFaultKind::WrongMessageType && !fault.steppedOver) {
      ++totals_.messages;
      ++totals_.leftOut;
      say_(
          FormatText("message %d: left out: %s at offset %zu, so neither it nor anything after "
                     "it can be read",
                     met_ + 1, fault.reason.c_str(), fault.offset));
    }
    if (fault.kind == PacketFaultKind::MissingEnd) missingEnd_ = true;
  }

  void Message(const ParsedMessage& message) override {
    ++met_;
    ++totals_.messages;
    Decide(message);
    findings_.clear();
    held_.clear();
    streaming_ = false;
  }

  RepairTotals Finish() {
    if (!totals_.written) {
      OutputTruncate(out_, 0);
      return totals_;
    }
    OutputPut(out_, "\0\0", 2);
    if (missingEnd_) say_("packet: mended: its end word written");
    if (trailing_ || trailingBytes_ > 0) {
      say_("packet: mended: the " + CountOf(trailingBytes_, "byte") + " after its end dropped");
    }
    if (tosser_ && !stop_) {
      say_(std::string("packet: ") + RepairTosserName(*tosser_) +
           " does not refuse a packet like this one, and leaves no file of it: the messages "
           "are as it stored them");
    }
    return totals_;
  }

 private:
  const PacketFinding* FindingOf(FindingKind kind) const {
    for (const PacketFinding& finding : findings_) {
      if (finding.kind == kind) return &finding;
    }
    return nullptr;
  }

  // The first finding that says no mend can save the message, or "".
  std::string WhyLeftOut() const {
    for (const PacketFinding& finding : findings_) {
      if (LeftOut(finding.kind)) return finding.fact;
    }
    return "";
  }

  // Whether the tosser repaired for stored this message: the table's
  // outcome for the finding it stopped at, and before that for the
  // message's own findings (the first set-up that left a file like this
  // one, or, not known yet, any set-up that lost it).
  // Where the tosser put the message, as the table has it; Lost when it did not store it.
  MessageFate StoredByTosser(int number) const {
    const TosserSetUp* setUps = SetUps(*tosser_);
    // Where the message's own findings put it in one set-up.
    const auto own = [&](TosserSetUp setUp) {
      MessageFate fate;
      for (const PacketFinding& finding : findings_) {
        const MessageFate& found = OutcomeIn(finding.kind, setUp).message;
        if (found.where == Stored::Lost) return found;
        if (found.where != Stored::Home || found.cut) fate = found;
      }
      return fate;
    };
    if (stop_) {
      TosserSetUp setUp = setUps[0];
      if (!IsRenamed(OutcomeIn(*stop_, setUp).packet)) setUp = setUps[1];
      const TosserOutcome& outcome = OutcomeIn(*stop_, setUp);
      const bool aboutPacket = KindOf(*stop_).aboutPacket;
      if (!aboutPacket && number < stopMessage_) {
        return outcome.before == Stored::Lost ? MessageFate{Stored::Lost, false, false}
                                              : own(setUp);
      }
      if (aboutPacket || number == stopMessage_) return outcome.message;
      return MessageFate{outcome.after, false, false};
    }
    // Not known yet which set-up: lost in either is lost.
    const MessageFate first = own(setUps[0]);
    return first.where == Stored::Lost ? first : own(setUps[1]);
  }

  void LeaveOut(const ParsedMessage& message, const std::string& why) {
    ++totals_.leftOut;
    say_(FormatText("message %d: left out: ", message.number) + why);
  }

  void Said(const ParsedMessage& message, const std::vector<std::string>& mends) {
    if (mends.empty()) {
      ++totals_.kept;
      say_(FormatText("message %d: kept", message.number));
      return;
    }
    ++totals_.mended;
    std::string line = FormatText("message %d: mended: ", message.number);
    for (std::size_t i = 0; i < mends.size(); ++i)
      line += (i > 0 ? "; " : "") + mends[i];
    say_(line);
  }

  // The message's header and fields, mended: the date its 19 characters,
  // the fields cut to their sizes.
  std::string Head(const ParsedMessage& message, std::vector<std::string>& mends) const {
    std::string head(reinterpret_cast<const char*>(message.header), MESSAGE_HEADER_SIZE);
    const std::string date(reinterpret_cast<const char*>(message.header) + message_offset::DATE,
                           message.date.length);
    std::string written = date.size() == DATE_FIELD_SIZE - 1 ? date : MendedDate(date);
    if (written != date) {
      mends.push_back("date \"" + Shown(date) + "\" written \"" + written + "\"");
    }
    written.resize(DATE_FIELD_SIZE, '\0');
    head.replace(message_offset::DATE, DATE_FIELD_SIZE, written);
    for (int field = 0; field < MESSAGE_FIELD_COUNT; ++field) {
      const FieldRoom& room = FIELD_ROOMS[field];
      const PacketSpan& span = message.fields[field];
      const std::string cut = CutField(message.fieldBytes[field], room.room - 1);
      if (span.length > cut.size()) {
        mends.push_back(
            FormatText("the %s of %zu bytes cut to %zu", room.what, span.length, cut.size()));
      }
      head += cut;
      head += '\0';
    }
    return head;
  }

  void Decide(const ParsedMessage& message) {
    const MessageFate stored =
        tosser_ ? StoredByTosser(message.number) : MessageFate{Stored::Lost, false, false};
    if (stored.where != Stored::Lost) {
      if (streaming_) OutputTruncate(out_, messageStart_);
      ++totals_.stored;
      const char* place = stored.where == Stored::Netmail ? "in NETMAIL"
                          : stored.where == Stored::Bad   ? "in BAD"
                          : stored.where == Stored::Dupe  ? "in DUPE"
                                                          : "";
      std::string how = stored.cut ? "cut" : "";
      if (*place != '\0') how += (how.empty() ? "" : ", ") + std::string(place);
      say_(FormatText("message %d: already stored by %s", message.number,
                      RepairTosserName(*tosser_)) +
           (how.empty() ? "" : " (" + how + ")"));
      return;
    }
    const bool whole = message.textRead || FindingOf(FindingKind::TextWithoutZero) != nullptr;
    const bool read = message.dateRead && message.fieldsRead == MESSAGE_FIELD_COUNT && whole;
    const std::string why = WhyLeftOut();
    if (!read || !why.empty()) {
      if (streaming_) OutputTruncate(out_, messageStart_);
      LeaveOut(message, !why.empty() ? why : "the packet ends inside it");
      return;
    }
    if (streaming_) {
      OutputPut(out_, "", 1);
      if (zeros_ > 0) {
        streamedMends_.push_back(CountOf(zeros_, "zero byte") + " inside the text dropped");
      }
      if (!message.textRead) streamedMends_.push_back("its text's zero written");
      Said(message, streamedMends_);
      return;
    }
    std::vector<std::string> mends;
    std::string bytes = Head(message, mends);
    if (zeros_ > 0) mends.push_back(CountOf(zeros_, "zero byte") + " inside the text dropped");
    std::string text = std::move(held_);
    MendText(text, LineFeedsAreEnds(text), mends);
    if (!message.textRead) mends.push_back("its text's zero written");
    bytes += text;
    bytes += '\0';
    // What a tosser still refuses, loses or misfiles in the mended message
    // no mend here can help: it stays out.
    const std::string refused = StillRefused(bytes);
    if (!refused.empty()) {
      LeaveOut(message, refused);
      return;
    }
    OutputPut(out_, bytes.data(), bytes.size());
    Said(message, mends);
  }

  // The first error --check finds in the message within the mended
  // packet's header, or "".
  std::string StillRefused(const std::string& message) const {
    std::string packet(reinterpret_cast<const char*>(header_), PACKET_HEADER_SIZE);
    packet += message;
    packet.append(2, '\0');
    for (const PacketFinding& finding :
         CheckPacket(reinterpret_cast<const unsigned char*>(packet.data()), packet.size())) {
      if (finding.level == FindingLevel::Error) return finding.fact;
    }
    return "";
  }

  // A text longer than the window: its head, header and fields written now,
  // mended by what the window holds, and the rest as it comes.
  void StartStreaming(const ParsedMessage& message) {
    streaming_ = true;
    messageStart_ = OutputSize(out_);
    streamedMends_.clear();
    std::string head = Head(message, streamedMends_);
    lineFeedsAreEnds_ = LineFeedsAreEnds(held_);
    MendText(held_, lineFeedsAreEnds_, streamedMends_);
    OutputPut(out_, head.data(), head.size());
    OutputPut(out_, held_.data(), held_.size());
    held_.clear();
    held_.shrink_to_fit();
  }

  void Stream(const char* bytes, std::size_t count) {
    if (!lineFeedsAreEnds_) {
      OutputPut(out_, bytes, count);
      return;
    }
    char block[4096];
    for (std::size_t at = 0; at < count;) {
      const std::size_t step = std::min(count - at, sizeof block);
      for (std::size_t i = 0; i < step; ++i)
        block[i] = bytes[at + i] == '\n' ? '\r' : bytes[at + i];
      OutputPut(out_, block, step);
      at += step;
    }
  }

  std::optional<RepairTosser> tosser_;
  OutputFile& out_;
  const RepairSay& say_;
  RepairTotals totals_;
  unsigned char header_[PACKET_HEADER_SIZE] = {};
  std::vector<PacketFinding> findings_;  // the current message's
  std::optional<FindingKind> stop_;      // where the tosser stopped
  int stopMessage_ = 0;
  int met_ = 0;
  std::string held_;
  bool streaming_ = false;
  bool lineFeedsAreEnds_ = false;
  unsigned long long messageStart_ = 0;
  std::vector<std::string> streamedMends_;
  std::size_t zeros_ = 0;
  bool missingEnd_ = false;
  bool trailing_ = false;
  std::size_t trailingBytes_ = 0;
};

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The number at text[*at], of at most digits digits; -1 for none.
int Number(std::string_view text, std::size_t* at, int digits) {
  int value = -1;
  for (int read = 0;
       read < digits && *at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at]));
       ++read) {
    value = (value < 0 ? 0 : value * 10) + (text[(*at)++] - '0');
  }
  return value;
}

void SkipBlanks(std::string_view text, std::size_t* at) {
  while (*at < text.size() && text[*at] == ' ')
    ++*at;
}

}  // namespace

std::string MendedDate(const std::string& date) {
  const std::string_view text(date);
  std::size_t at = 0;
  SkipBlanks(text, &at);
  // A SEAdog date opens with the day of the week.
  if (at + 4 <= text.size() && std::isalpha(static_cast<unsigned char>(text[at])) &&
      text[at + 3] == ' ') {
    at += 4;
    SkipBlanks(text, &at);
  }
  const int day = Number(text, &at, 2);
  SkipBlanks(text, &at);
  int month = -1;
  for (int m = 0; m < 12 && at + 3 <= text.size(); ++m) {
    if (StartsWithIgnoringCase(text.data() + at, 3, kMonths[m], 3)) month = m;
  }
  if (month >= 0) at += 3;
  SkipBlanks(text, &at);
  const int year = Number(text, &at, 4);
  SkipBlanks(text, &at);
  int parts[3] = {0, 0, 0};
  for (int part = 0; part < 3; ++part) {
    if (part > 0 && (at >= text.size() || text[at++] != ':')) break;
    const int value = Number(text, &at, 2);
    if (value < 0) break;
    parts[part] = value;
  }
  if (day >= 1 && day <= 31 && month >= 0 && year >= 0 && parts[0] < 24 && parts[1] < 60 &&
      parts[2] < 61) {
    return FormatText("%02d %s %02d  %02d:%02d:%02d", day, kMonths[month], year % 100, parts[0],
                      parts[1], parts[2]);
  }
  std::string kept = date.substr(0, DATE_FIELD_SIZE - 1);
  kept.resize(DATE_FIELD_SIZE - 1, ' ');
  return kept;
}

RepairAction RepairActionOf(FindingKind kind) {
  for (const RepairEntry& entry : kRepairs) {
    if (entry.kind == kind) return entry.action;
  }
  return RepairAction::Keep;
}

const char* RepairTosserName(RepairTosser tosser) {
  return tosser == RepairTosser::Crashmail ? "crashmail" : "hpt";
}

bool RefusedBy(RepairTosser tosser, FindingKind kind) {
  for (int i = 0; i < 2; ++i) {
    if (IsRenamed(OutcomeIn(kind, SetUps(tosser)[i]).packet)) return true;
  }
  return false;
}

RepairTotals RepairPacket(PacketSource& source, std::optional<RepairTosser> tosser, OutputFile& out,
                          const RepairSay& say) {
  Mender mender(tosser, out, say);
  CheckPacket(
      source, [&mender](const PacketFinding& finding) { mender.Finding(finding); }, &mender);
  return mender.Finish();
}
