// The repair's walk: it hears each message after the judge, decides what
// is kept, mended or left out for the tossers named, and writes the new
// packet; the mends themselves are message_mends.cpp's.
#include "repair/packet_repair.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/attribute_letters.h"
#include "inspect/packet_check.h"
#include "inspect/packet_walk.h"
#include "packet/packet_format.h"
#include "repair/message_mends.h"
#include "repair/repair_table.h"
#include "repair/tosser_reading.h"
#include "support/ascii_case.h"
#include "support/format_text.h"
#include "support/utf8.h"

using namespace mends;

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

bool LeftOut(FindingKind kind) {
  return RepairActionOf(kind) == RepairAction::LeaveOut;
}

class Mender : public PacketVisitor {
 public:
  Mender(const RepairFor& repairFor, OutputFile& out, const RepairSay& say)
      : tosser_(repairFor.tosser),
        unread_(repairFor.unread),
        renamedAtEchomail_(repairFor.renamedAtEchomail),
        out_(out),
        say_(say) {}

  void Finding(const PacketFinding& finding) {
    // The tosser stopped where a kind leaves the file as it was left, .bad
    // or .ntu: a kind that would rename it otherwise did not happen there
    // (hpt-prot renames a Type 2.2 packet from a point .sec; hpt-local
    // reads it on, and renames it .bad at a zero inside a text).
    if (tosser_ && !stop_ && RenamedAs(*tosser_, finding.kind, LeftAs())) {
      stop_ = finding.kind;
      // An early end hides the message after it.
      stopMessage_ = finding.message > 0                ? finding.message
                     : KindOf(finding.kind).aboutPacket ? 0
                                                        : met_ + 1;
    }
    if (finding.message == 0) {
      if (KindOf(finding.kind).aboutPacket &&
          std::find(packetKinds_.begin(), packetKinds_.end(), finding.kind) == packetKinds_.end()) {
        packetKinds_.push_back(finding.kind);
      }
      // An appended packet's header is no bytes after an end: its messages
      // are read on.
      if (finding.kind == FindingKind::BytesAfterEnd && finding.offset != appendedAt_) {
        trailing_ = true;
      }
      return;
    }
    // One of each kind is all a mend needs: a text of many zero bytes has
    // a finding for each.
    for (const PacketFinding& held : findings_) {
      if (held.kind == finding.kind) return;
    }
    findings_.push_back(finding);
  }

  void Header(const unsigned char* header) override {
    using namespace packet_offset;
    std::memcpy(header_, header, PACKET_HEADER_SIZE);
    const unsigned type = PacketWord(header_, PACKET_TYPE);
    if (type != 2) {
      PutWord(header_ + PACKET_TYPE, 2);
      say_(FormatText("packet: mended: its packet type %u written 2", type));
    }
    for (const std::string& mend : MendHeader(header_))
      say_("packet: mended: " + mend);
    // Written with the first message, which tells a fake net's net and
    // which of two zones is the sender's.
    headerSeen_ = true;
  }

  void MessageStart(const ParsedMessage& message) override {
    held_.clear();
    streaming_ = false;
    zeros_ = 0;
    firstZero_ = std::string::npos;
    shift_ = std::string::npos;
    shiftPieces_.clear();
    const PacketSpan& subject = message.fields[SUBJECT_FIELD];
    textStart_ = subject.offset + subject.length + (message.subjectLost ? 0 : 1);
  }

  void Text(const ParsedMessage& message, std::size_t, const unsigned char* bytes,
            std::size_t count) override {
    if (streaming_) {
      Stream(reinterpret_cast<const char*>(bytes), count);
      return;
    }
    held_.append(reinterpret_cast<const char*>(bytes), count);
    if (held_.size() > kWindow) {
      echomail_ = LooksLikeEchomail(held_);
      StartStreaming(message);
    }
  }

  void Fault(const PacketFault& fault) override {
    if (fault.steppedOver && fault.kind == PacketFaultKind::WrongMessageType && fault.afterText) {
      if (zeros_++ == 0) firstZero_ = fault.textZero - textStart_;
      if (fault.shiftsFields) {
        shiftPieces_ = fault.shiftedPieces;
        shift_ = 0;
        for (const std::string& piece : shiftPieces_)
          shift_ += piece.size();
      }
    }
    if (fault.steppedOver && fault.kind == PacketFaultKind::BytesAfterEnd) {
      if (fault.appended) {
        Appended(*fault.appended);
      } else {
        say_(FormatText("packet: mended: the end word at offset %zu, before message %d, dropped",
                        fault.offset - 2, met_ + 1));
      }
    }
    if (fault.kind == PacketFaultKind::BytesAfterEnd && !fault.steppedOver) {
      trailingBytes_ = fault.length;
    }

    if (fault.kind == PacketFaultKind::TruncatedHeader) {
      say_("packet: left out: the " + CountOf(fault.offset, "byte") +
           " of the file: the packet ends inside its 58-byte header");
      if (fault.offset > 0) {
        ++totals_.leftOut;
        Tally("a packet that ends inside its header");
      }
    }
    if (fault.kind == PacketFaultKind::WrongMessageType && !fault.steppedOver) {
      ++totals_.messages;
      ++totals_.leftOut;
      Tally(KindOf(FindingKind::WrongMessageType).summary);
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
    // Said whether or not anything is written: the sysop's question is why
    // the tosser left the file.
    if (tosser_ && !stop_ && !unread_) {
      say_(std::string("packet: no finding says why ") + RepairTosserName(*tosser_) +
           " left this file: the messages are taken as it stored them");
    }
    const bool any = totals_.kept + totals_.mended > 0;
    if (!headerWritten_ || !any) {
      // A packet of no messages saves nothing, and a tosser deletes it.
      OutputTruncate(out_, 0);
      return totals_;
    }
    totals_.written = true;
    OutputPut(out_, "\0\0", 2);
    if (missingEnd_) say_("packet: mended: its end word written");
    if (trailing_ || trailingBytes_ > 0) {
      say_("packet: mended: the " + CountOf(trailingBytes_, "byte") + " after its end dropped");
    }
    return totals_;
  }

 private:
  // The header, written before the first message: its fake net 0xFFFF
  // (one without a point's net at 38) written as the net the message's
  // header gives that side (hpt renamed a packet to 2:-1/100 .ntu), and
  // of two zones that disagree the one the message's MSGID, origin or
  // INTL line gives (crashmail filed the messages of a sender of the other
  // zone in BAD, hpt renamed the packet .sec), else the Type 2+ one unless
  // it is 0 or 65535.
  void EnsureHeader(const ParsedMessage& message, std::string_view text) {
    using namespace packet_offset;
    if (headerWritten_ || !headerSeen_) return;
    headerWritten_ = true;
    const struct {
      std::size_t packet, message;
      const char* which;
    } sides[] = {{ORIGIN_NET, message_offset::ORIGIN_NET, "origin"},
                 {DESTINATION_NET, message_offset::DESTINATION_NET, "destination"}};
    for (const auto& side : sides) {
      if (PacketWord(header_, side.packet) != kFakeNet) continue;
      const unsigned net = PacketWord(message.header, side.message);
      PutWord(header_ + side.packet, net);
      say_(
          FormatText("packet: mended: the %s's fake net 65535 written as the net %u of the first "
                     "message's %s",
                     side.which, net, side.which));
    }
    if (IsTypeTwoPlus(header_)) {
      const struct {
        std::size_t first, second;
        int said;
        const char* which;
      } pairs[] = {
          {ORIGIN_ZONE, ORIGIN_ZONE_2PLUS, SenderZone(text), "origin"},
          {DESTINATION_ZONE, DESTINATION_ZONE_2PLUS, DestinationZone(text), "destination"}};
      for (const auto& pair : pairs) {
        const unsigned first = PacketWord(header_, pair.first);
        const unsigned second = PacketWord(header_, pair.second);
        if (first == second) continue;
        const bool told =
            pair.said == static_cast<int>(first) || pair.said == static_cast<int>(second);
        const auto none = [](unsigned zone) { return zone == 0 || zone == kFakeNet; };
        const unsigned zone = told            ? static_cast<unsigned>(pair.said)
                              : !none(second) ? second
                                              : first;
        PutWord(header_ + pair.first, zone);
        PutWord(header_ + pair.second, zone);
        say_(FormatText("packet: mended: the %s zones %u (at %zu) and %u (at %zu) made %u",
                        pair.which, first, pair.first, second, pair.second, zone) +
             (told ? ", as the first message says" : ""));
      }
    }
    OutputPut(out_, header_, PACKET_HEADER_SIZE);
  }

  // A second packet after the first one's end: its messages go into the
  // new packet, under its header.
  void Appended(const PacketHeaderFacts& appended) {
    if (appendedFrom_ == 0) appendedFrom_ = appended.offset;
    appendedAt_ = appended.offset;
    std::string line =
        FormatText("packet: mended: a second packet appended at offset %zu, ", appended.offset) +
        PacketHeaderTypeName(appended.type) + " " + Addresses(appended) +
        ": its messages written in this one";
    const PacketHeaderFacts own = ReadPacketHeader(header_);
    const auto same = [](const NodeAddress& a, const NodeAddress& b) {
      return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
    };
    if (!same(own.origin, appended.origin) || !same(own.destination, appended.destination)) {
      line += ", " + Addresses(own);
    }
    say_(line);
  }

  void Tally(const std::string& reason) {
    for (LeftOutCount& counted : totals_.leftOutBy) {
      if (counted.reason == reason) {
        ++counted.count;
        return;
      }
    }
    totals_.leftOutBy.push_back(LeftOutCount{reason, 1});
  }

  const PacketFinding* FindingOf(FindingKind kind) const {
    for (const PacketFinding& finding : findings_) {
      if (finding.kind == kind) return &finding;
    }
    return nullptr;
  }

  // The first finding that says no mend can save the message, or null.
  const PacketFinding* WhyLeftOut() const {
    for (const PacketFinding& finding : findings_) {
      if (LeftOut(finding.kind) && !TakenByTosser(finding.kind)) return &finding;
    }
    return nullptr;
  }

  // Whether the tosser repaired for, the only one the new packet is for,
  // takes a message of this kind: no reason to leave it out of its packet.
  bool TakenByTosser(FindingKind kind) const { return tosser_ && StoredWholeBy(*tosser_, kind); }

  // The file as the tosser left it, and the message held, for the
  // tossers' table's reading of what it stored.
  TosserReading Reading() const {
    return TosserReading{*tosser_, unread_,      renamedAtEchomail_, LeftAs(),
                         stop_,    stopMessage_, appendedFrom_,      packetKinds_};
  }
  PacketFate LeftAs() const {
    return renamedAtEchomail_ ? PacketFate::RenamedNtu : PacketFate::RenamedBad;
  }
  ReadMessage Read(const ParsedMessage& message) const {
    return ReadMessage{message.number, message.offset, Echomail(), echomailMet_, &findings_};
  }
  TosserSetUp SetUpLeft() const { return ::SetUpLeft(Reading()); }
  MessageFate StoredIn(const ParsedMessage& message, TosserSetUp setUp) const {
    return ::StoredIn(Reading(), Read(message), setUp);
  }

  // Whether the tosser's dupe check refuses a whole copy of a message it
  // stored cut at home: an echomail whose cut copy holds its MSGID (and
  // which the tosser kept). Both tossers were seen to file the whole copy
  // as a duplicate, hpt in DUPE, crashmail in BAD; a copy without MSGID,
  // and a netmail, they store again.
  bool WholeCopyRefused(const ParsedMessage& message, const MessageFate& fate) const {
    if (fate.where != Stored::Home || !fate.cut) return false;
    if (!streaming_ && !LooksLikeEchomail(held_)) return false;
    if (streaming_ || firstZero_ == std::string::npos || firstZero_ > held_.size()) return true;
    std::string cut = held_.substr(0, firstZero_);
    // crashmail ends an AREA line at a line feed as well, and reads the
    // MSGID after it into its dupe history.
    const std::size_t areaEnd = cut.find_first_of("\r\n");
    if (*tosser_ == RepairTosser::Crashmail && cut.rfind("AREA:", 0) == 0 &&
        areaEnd != std::string::npos && cut[areaEnd] == '\n') {
      cut[areaEnd] = '\r';
    }
    if (LineOf(cut, "\x01MSGID:").empty()) return false;
    std::vector<std::string> unused;
    std::string bytes = Head(message, unused) + cut + '\0';
    std::string packet(reinterpret_cast<const char*>(header_), PACKET_HEADER_SIZE);
    packet += bytes;
    packet.append(2, '\0');
    for (const PacketFinding& finding :
         CheckPacket(reinterpret_cast<const unsigned char*>(packet.data()), packet.size())) {
      const MessageFate& found = OutcomeIn(finding.kind, SetUpLeft()).message;
      if (found.where == Stored::Lost) return false;
    }
    return true;
  }

  // A message the tosser stored cut, which no packet can bring it whole
  // now: it is left out, and said why.
  void StoredCut(const ParsedMessage& message) {
    if (streaming_) OutputTruncate(out_, messageStart_);
    ++totals_.leftOut;
    Tally("stored cut, a whole copy a duplicate to the tosser");
    const bool hpt = *tosser_ == RepairTosser::Hpt;
    say_(
        FormatText("message %d: left out: %s stored it cut, and files a whole copy of the same "
                   "MSGID in %s as a duplicate",
                   message.number, RepairTosserName(*tosser_), hpt ? "DUPE" : "BAD"));
    RememberCopy(message);
  }

  // A message one of the tosser's set-ups stored and the other did not,
  // and which of them left the file the file does not tell. An echomail
  // with a MSGID is written: the set-up that stored it files this copy as
  // a duplicate, the other stores it; true, with what the line adds. Any
  // other is left out, said with where each put it: written, it would be
  // stored twice in the one.
  bool StoredInOneSetUp(const ParsedMessage& message, TosserSetUp other) {
    const TosserSetUp* setUps = SetUps(*tosser_);
    const TosserSetUp left = other == setUps[0] ? setUps[1] : setUps[0];
    const TosserSetUp stored = CountsAsStored(StoredIn(message, left)) ? left : other;
    const TosserSetUp lost = stored == left ? other : left;
    const bool hpt = *tosser_ == RepairTosser::Hpt;
    if (!streaming_ && LooksLikeEchomail(held_) && !LineOf(held_, "\x01MSGID:").empty()) {
      storedOnce_ = FormatText(
          " (%s stored it %s, and files this copy in %s as a duplicate; %s stored it %s)",
          SetUpName(stored), WhereStored(StoredIn(message, stored)), hpt ? "DUPE" : "BAD",
          SetUpName(lost), WhereStored(StoredIn(message, lost)));
      return true;
    }
    if (streaming_) OutputTruncate(out_, messageStart_);
    ++totals_.leftOut;
    Tally("stored by one of the tosser's set-ups only, and the file does not tell which left it");
    say_(
        FormatText("message %d: left out: %s stored it %s, %s %s, and the file does not tell "
                   "which of them left it",
                   message.number, SetUpName(stored), WhereStored(StoredIn(message, stored)),
                   SetUpName(lost), WhereStored(StoredIn(message, lost))));
    RememberCopy(message);
    return false;
  }

  // A message one of the tosser's set-ups stored cut at home, its MSGID in
  // the dupe history, where the other, which leaves a file like this one
  // too, did not (crashmail with security files it in BAD as from a node
  // not linked to the area). The whole copy is written: the one files it
  // as a duplicate, the other stores it; true, with what the line adds.
  bool StoredCutInOneSetUp(const ParsedMessage& message) {
    const std::optional<TosserSetUp> other = OtherSetUpAlike(Reading());
    if (!other) return false;
    const TosserSetUp asked = SetUpAsked(Reading());
    const MessageFate askedFate = StoredIn(message, asked);
    const MessageFate otherFate = StoredIn(message, *other);
    const bool askedRefuses = WholeCopyRefused(message, askedFate);
    if (askedRefuses == WholeCopyRefused(message, otherFate)) return false;
    const TosserSetUp cut = askedRefuses ? asked : *other;
    const TosserSetUp elsewhere = askedRefuses ? *other : asked;
    const MessageFate& elsewhereFate = askedRefuses ? otherFate : askedFate;
    if (CountsAsStored(elsewhereFate)) return false;
    storedOnce_ = FormatText(
        " (%s stored it cut, and files a whole copy of the same MSGID in %s as a duplicate; %s "
        "stored it %s)",
        SetUpName(cut), *tosser_ == RepairTosser::Hpt ? "DUPE" : "BAD", SetUpName(elsewhere),
        WhereStored(elsewhereFate));
    return true;
  }

  void RememberCopy(const ParsedMessage& message) {
    if (streaming_) return;
    const std::uint64_t key = CopyKey(held_, held_);
    if (key != 0) copies_.emplace(key, message.number);
  }

  void AlreadyStored(const ParsedMessage& message, const MessageFate& stored) {
    if (streaming_) OutputTruncate(out_, messageStart_);
    ++totals_.stored;
    say_(
        FormatText("message %d: already stored by %s", message.number, RepairTosserName(*tosser_)) +
        (stored.where == Stored::Dupe ? " (in DUPE)" : ""));
    RememberCopy(message);
  }

  void LeaveOut(const ParsedMessage& message, const std::string& why, const std::string& reason) {
    ++totals_.leftOut;
    Tally(reason);
    say_(FormatText("message %d: left out: ", message.number) + why);
  }

  // A copy of a message written (or stored) before: hpt files it in DUPE,
  // crashmail in BAD.
  bool LeftOutAsCopy(const ParsedMessage& message, std::uint64_t key) {
    if (key == 0) return false;
    const auto [at, fresh] = copies_.emplace(key, message.number);
    if (fresh) return false;
    SayCopy(message, FormatText("a copy of message %d (the same area and MSGID, or the same bytes)",
                                at->second));
    return true;
  }

  void SayCopy(const ParsedMessage& message, const std::string& why) {
    ++totals_.copies;
    Tally("a copy of a message before it in the packet");
    say_(FormatText("message %d: left out: ", message.number) + why +
         ": hpt would file it in DUPE, crashmail in BAD");
  }

  // The message's line: kept or mended, and what a tosser still changes
  // in it, where something does.
  void Said(const ParsedMessage& message, const std::vector<std::string>& mends,
            const std::string& still = "") {
    std::string line;
    if (mends.empty()) {
      ++totals_.kept;
      line = FormatText("message %d: kept", message.number);
    } else {
      ++totals_.mended;
      line = FormatText("message %d: mended: ", message.number);
      for (std::size_t i = 0; i < mends.size(); ++i)
        line += (i > 0 ? "; " : "") + mends[i];
    }
    say_(line + (still.empty() ? "" : "; " + still) + storedOnce_);
    storedOnce_.clear();
  }

  // The message's header and fields, mended: the date its 19 characters
  // (read from ranOn, a date that ran on into the fields, where given),
  // the fields cut to their sizes.
  static std::string Head(const ParsedMessage& message, std::vector<std::string>& mends,
                          const std::string* ranOn = nullptr) {
    std::string head(reinterpret_cast<const char*>(message.header), MESSAGE_HEADER_SIZE);
    const unsigned type = PacketWord(message.header, message_offset::MESSAGE_TYPE);
    if (message.strayBefore > 0) {
      mends.push_back(CountOf(message.strayBefore, "byte") +
                      " inserted into its message type dropped, its type written 2");
      head[0] = 2;
      head[1] = 0;
    } else if (type != 2) {
      head[0] = 2;
      head[1] = 0;
      mends.push_back(FormatText("its message type %u written 2", type));
    }
    const std::string date =
        ranOn != nullptr
            ? *ranOn
            : std::string(reinterpret_cast<const char*>(message.header) + message_offset::DATE,
                          message.date.length);
    std::string written = date.size() == DATE_FIELD_SIZE - 1 ? date : MendedDate(date);
    if (written != date) {
      mends.push_back("date \"" + date + "\" written \"" + written + "\"");
    }
    written.resize(DATE_FIELD_SIZE, '\0');
    head.replace(message_offset::DATE, DATE_FIELD_SIZE, written);
    if (message.subjectLost) {
      const std::string& subject = message.fieldBytes[SUBJECT_FIELD];
      mends.push_back(std::string("the zero before its text lost: the text read from where it "
                                  "begins, the subject written ") +
                      (subject.empty() ? "empty" : "\"" + subject + "\""));
    }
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

  // The fields a stray zero shifted put back: the four pieces the walk
  // read as to, from, subject and the text's first bytes are three fields,
  // the zero inside one of them.
  void ShiftBack(ParsedMessage& message, std::string& text, std::vector<std::string>& mends) {
    std::string* fields = message.fieldBytes;
    std::string pieces[4] = {fields[0], fields[1], fields[2], text.substr(0, shift_)};
    text.erase(0, shift_);
    // The zero stands inside a name where the piece before it ends in a
    // letter or digit and the one after it goes on in small letters or
    // with a blank ("Syso" and "p", "Test" and " Sysop"), as no field
    // begins; else the first two pieces that fit one field.
    const auto fits = [&](int at) {
      return pieces[at].size() + pieces[at + 1].size() <=
             (at < SUBJECT_FIELD ? NAME_FIELD_LIMIT : SUBJECT_FIELD_LIMIT);
    };
    const auto splitsWord = [&](int at) {
      const std::string& before = pieces[at];
      const std::string& after = pieces[at + 1];
      return !before.empty() && !after.empty() &&
             std::isalnum(static_cast<unsigned char>(before.back())) &&
             (std::islower(static_cast<unsigned char>(after.front())) || after.front() == ' ');
    };
    int joined = -1;
    for (int at = 0; at < MESSAGE_FIELD_COUNT && joined < 0; ++at) {
      if (fits(at) && splitsWord(at)) joined = at;
    }
    for (int at = 0; at < MESSAGE_FIELD_COUNT && joined < 0; ++at) {
      if (fits(at)) joined = at;
    }
    if (joined < 0) joined = SUBJECT_FIELD;
    pieces[joined] += pieces[joined + 1];
    for (int field = 0, piece = 0; field < MESSAGE_FIELD_COUNT; ++field, ++piece) {
      if (piece == joined + 1) ++piece;
      fields[field] = pieces[piece];
      message.fields[field].length = fields[field].size();
    }
    mends.push_back("the fields a zero byte inside the " + std::string(FIELD_ROOMS[joined].what) +
                    " shifted put back: to \"" + fields[0] + "\", from \"" + fields[1] +
                    "\", subject \"" + fields[2] + "\"");
  }

  // Fields written again before the text, put back.
  void FieldsWrittenAgain(ParsedMessage& message, std::string& text,
                          std::vector<std::string>& mends) const {
    text.erase(0, shift_);
    mends.push_back(PutBackFieldsWrittenAgain(message.fieldBytes, shiftPieces_));
    for (int field = 0; field < MESSAGE_FIELD_COUNT; ++field)
      message.fields[field].length = message.fieldBytes[field].size();
  }

  // The mends the message's findings call for, as their rows say.
  unsigned MendsCalledFor() const {
    unsigned mends = 0;
    for (const PacketFinding& finding : findings_) {
      const RepairEntry* entry = RepairEntryOf(finding.kind);
      if (entry != nullptr && entry->action == RepairAction::Mend) mends |= entry->mends;
    }
    return mends;
  }

  // Whether the message held is an echomail, as the tossers read it.
  bool Echomail() const { return streaming_ ? echomail_ : LooksLikeEchomail(held_); }

  void Decide(const ParsedMessage& message) {
    storedOnce_.clear();
    EnsureHeader(message, held_);
    if (tosser_) {
      const MessageFate stored = StoredByTosser(Reading(), Read(message));
      if (Echomail()) echomailMet_ = true;
      if (const std::optional<TosserSetUp> other = SetUpDisagreeing(Reading(), Read(message))) {
        if (!StoredInOneSetUp(message, *other)) return;
      } else if (CountsAsStored(stored)) {
        AlreadyStored(message, stored);
        return;
      }
      if (WholeCopyRefused(message, stored) && !StoredCutInOneSetUp(message)) {
        StoredCut(message);
        return;
      }
    }
    const bool whole = message.textRead || FindingOf(FindingKind::TextWithoutZero) != nullptr;
    const bool read = message.dateRead && message.fieldsRead == MESSAGE_FIELD_COUNT && whole;
    // Shifted fields were judged as the walk read them: the message put
    // back is judged again below. A date that ran on into the fields
    // shifts them too: the first field read is the rest of the date. Of
    // fields written again after such a date no reading tells which are
    // the message's.
    const bool ranOn = message.date.length == DATE_FIELD_SIZE;
    const bool shifted =
        shift_ != std::string::npos && !streaming_ && (shiftPieces_.size() == 1 || !ranOn);
    const bool dateRanOn = shifted && shiftPieces_.size() == 1 && ranOn;
    // The check's word on a copy: one, and no message lost.
    if (const PacketFinding* copy = FindingOf(FindingKind::DuplicateInPacket)) {
      if (streaming_) OutputTruncate(out_, messageStart_);
      SayCopy(message, copy->fact);
      return;
    }
    const PacketFinding* why = shifted ? nullptr : WhyLeftOut();
    if (!read || why != nullptr) {
      if (streaming_) OutputTruncate(out_, messageStart_);
      if (why != nullptr) {
        LeaveOut(message, why->fact, KindOf(why->kind).summary);
      } else {
        LeaveOut(message, "the packet ends inside it", "a message the packet ends inside");
      }
      return;
    }
    if (streaming_) {
      if (LeftOutAsCopy(message, streamKey_)) {
        OutputTruncate(out_, messageStart_);
        return;
      }
      OutputPut(out_, "", 1);
      if (zeros_ > 0) {
        streamedMends_.push_back(CountOf(zeros_, "zero byte") + " inside the text dropped");
      }
      if (!message.textRead) streamedMends_.push_back("its text's zero written");
      Said(message, streamedMends_);
      return;
    }
    std::vector<std::string> mends;
    ParsedMessage fields = message;
    std::string text = std::move(held_);
    held_.clear();
    std::size_t dropped = zeros_;
    std::string longDate;
    if (dateRanOn) {
      longDate = std::string(reinterpret_cast<const char*>(message.header) + message_offset::DATE,
                             DATE_FIELD_SIZE) +
                 fields.fieldBytes[TO_NAME_FIELD];
      fields.fieldBytes[TO_NAME_FIELD] = fields.fieldBytes[FROM_NAME_FIELD];
      fields.fieldBytes[FROM_NAME_FIELD] = fields.fieldBytes[SUBJECT_FIELD];
      fields.fieldBytes[SUBJECT_FIELD] = text.substr(0, shift_);
      text.erase(0, shift_);
      for (int field = 0; field < MESSAGE_FIELD_COUNT; ++field)
        fields.fields[field].length = fields.fieldBytes[field].size();
      mends.push_back("the fields a date of " + CountOf(longDate.size(), "character") +
                      " ran into put back: to \"" + fields.fieldBytes[TO_NAME_FIELD] +
                      "\", from \"" + fields.fieldBytes[FROM_NAME_FIELD] + "\", subject \"" +
                      fields.fieldBytes[SUBJECT_FIELD] + "\"");
      --dropped;  // that zero ended the subject
    } else if (shifted && shiftPieces_.size() == 1) {
      ShiftBack(fields, text, mends);
      --dropped;  // that zero ended a field
    } else if (shifted) {
      FieldsWrittenAgain(fields, text, mends);
      dropped -= shiftPieces_.size();  // those zeros ended fields
    }
    if ((PacketWord(message.header, message_offset::ATTRIBUTES) & ATTR_FILE_ATTACHED) != 0) {
      MendAttachSubject(fields.fieldBytes[SUBJECT_FIELD], mends);
      fields.fields[SUBJECT_FIELD].length = fields.fieldBytes[SUBJECT_FIELD].size();
    }
    std::string bytes = Head(fields, mends, dateRanOn ? &longDate : nullptr);
    if (dropped > 0) mends.push_back(CountOf(dropped, "zero byte") + " inside the text dropped");
    MendText(text, LineFeedsAreEnds(text), mends);
    unsigned called = MendsCalledFor();
    MendChanges(text, called, mends);
    std::string still;
    unsigned calls = 0;
    // Fields put back show a text the walk did not judge as one: what its
    // own findings call for is mended too.
    if (shifted) {
      CheckMended(bytes + text, &still, &calls);
      if (const unsigned more = calls & ~called & kChangeMends; more != 0) {
        MendChanges(text, more, mends);
      }
      called |= calls;
    }
    // hpt puts its own guess before any INTL line that is not two
    // addresses, whatever the check found.
    if ((called & LONE_INTL) != 0 || !LooksLikeEchomail(text)) {
      MendNetmailIntl(text, message.header, ReadPacketHeader(header_), mends);
    }
    if (!message.textRead) mends.push_back("its text's zero written");
    // What a tosser still refuses, loses or misfiles in the mended message
    // no mend here can help: it stays out. A change a tosser still makes
    // that a mend was for is said.
    still.clear();
    PacketFinding refused = CheckMended(bytes + text, &still, &calls);
    // Findings the walk did not give this message (the packet's header
    // stopped the judge) call for their mends here.
    if (const unsigned more = calls & ~called & kChangeMends; more != 0) {
      MendChanges(text, more, mends);
      still.clear();
      refused = CheckMended(bytes + text, &still, &calls);
    }
    if (!refused.fact.empty()) {
      LeaveOut(message, refused.fact, KindOf(refused.kind).summary);
      return;
    }
    if (LeftOutAsCopy(message, CopyKey(text, bytes + text))) return;
    bytes += text;
    bytes += '\0';
    OutputPut(out_, bytes.data(), bytes.size());
    Said(message, mends, still.empty() ? "" : "still " + still + ": no mend here takes that away");
  }

  // The first error --check finds in the message (its bytes up to its
  // text's zero) within the mended packet's header (its fact is empty when
  // none), in *still the fact of the first finding left that a row of the
  // table mends, and in *calls the mends those rows call for.
  PacketFinding CheckMended(const std::string& message, std::string* still, unsigned* calls) const {
    std::string packet(reinterpret_cast<const char*>(header_), PACKET_HEADER_SIZE);
    packet += message;
    packet.append(3, '\0');
    PacketFinding refused{0, 0, FindingLevel::Note, FindingKind::NoOrigin, "", ""};
    *calls = 0;
    for (const PacketFinding& finding :
         CheckPacket(reinterpret_cast<const unsigned char*>(packet.data()), packet.size())) {
      // By the kind's highest level: alone in the mended packet, a message
      // may not show what a tosser does with it among others (two MSGID
      // lines, one of them an earlier message's).
      if (FindingLevelOf(finding.kind) == FindingLevel::Error && !TakenByTosser(finding.kind) &&
          refused.fact.empty()) {
        refused = finding;
      }
      const RepairEntry* entry = RepairEntryOf(finding.kind);
      if (finding.message > 0 && entry != nullptr && entry->action == RepairAction::Mend) {
        if (still->empty()) *still = finding.fact;
        *calls |= entry->mends;
      }
    }
    return refused;
  }

  // A text longer than the window: its head, header and fields written now,
  // mended by what the window holds, and the rest as it comes.
  void StartStreaming(const ParsedMessage& message) {
    EnsureHeader(message, held_);
    streaming_ = true;
    messageStart_ = OutputSize(out_);
    streamedMends_.clear();
    std::string head = Head(message, streamedMends_);
    lineFeedsAreEnds_ = LineFeedsAreEnds(held_);
    MendText(held_, lineFeedsAreEnds_, streamedMends_);
    // A copy is told by its MSGID, which stands in the window.
    streamKey_ = LineOf(held_, "\x01MSGID:").empty() ? 0 : CopyKey(held_, held_);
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
  bool unread_;
  bool renamedAtEchomail_;
  OutputFile& out_;
  const RepairSay& say_;
  RepairTotals totals_;
  unsigned char header_[PACKET_HEADER_SIZE] = {};
  bool headerSeen_ = false;
  bool headerWritten_ = false;
  std::vector<PacketFinding> findings_;  // the current message's, one of each kind
  std::optional<FindingKind> stop_;      // where the tosser stopped
  int stopMessage_ = 0;
  std::vector<FindingKind> packetKinds_;  // the findings about the packet as a whole
  std::string storedOnce_;                // what the message's line adds of a set-up that stored it
  int met_ = 0;
  std::string held_;
  bool streaming_ = false;
  // Whether the message streamed is an echomail, from its first bytes.
  bool echomail_ = false;
  // Whether a message before this one was an echomail.
  bool echomailMet_ = false;
  bool lineFeedsAreEnds_ = false;
  unsigned long long messageStart_ = 0;
  std::vector<std::string> streamedMends_;
  std::uint64_t streamKey_ = 0;
  std::size_t zeros_ = 0;
  std::size_t textStart_ = 0;
  std::size_t firstZero_ = std::string::npos;      // in the text, without the zeros before it
  std::size_t shift_ = std::string::npos;          // the fields shifted: the text's bytes before it
  std::vector<std::string> shiftPieces_;           // those bytes, as the zeros cut them
  std::size_t appendedFrom_ = 0;                   // where the first appended packet begins
  std::size_t appendedAt_ = 0;                     // where the last one does
  std::unordered_map<std::uint64_t, int> copies_;  // each echomail's key, and its number
  bool missingEnd_ = false;
  bool trailing_ = false;
  std::size_t trailingBytes_ = 0;
};

}  // namespace

const char* RepairTosserName(RepairTosser tosser) {
  return tosser == RepairTosser::Crashmail ? "crashmail" : "hpt";
}

bool StoredWholeBy(RepairTosser tosser, FindingKind kind) {
  for (int i = 0; i < 2; ++i) {
    const TosserOutcome& outcome = OutcomeIn(kind, SetUps(tosser)[i]);
    if (outcome.packet != PacketFate::Tossed || outcome.message.where != Stored::Home ||
        outcome.message.cut) {
      return false;
    }
  }
  return true;
}

bool RefusedBy(RepairTosser tosser, FindingKind kind) {
  for (int i = 0; i < 2; ++i) {
    if (IsRenamed(OutcomeIn(kind, SetUps(tosser)[i]).packet)) return true;
  }
  return false;
}

RepairTotals RepairPacket(PacketSource& source, const RepairFor& repairFor, OutputFile& out,
                          const RepairSay& say) {
  Mender mender(repairFor, out, say);
  CheckPacket(
      source, [&mender](const PacketFinding& finding) { mender.Finding(finding); }, &mender);
  return mender.Finish();
}
