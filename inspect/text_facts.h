// What the judge reads from a message's text, line by line, as it
// streams past: its first bytes and last, its first line, its control
// lines and origin, a hash to tell a copy by, and the line findings that
// need only the line; text_facts.cpp also judges an origin line (declared
// in packet_check.h). packet_check.cpp composes the message's findings
// from these facts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/packet_check.h"
#include "inspect/text_lines.h"
#include "support/byte_runs.h"

namespace text_facts {

// A finding of kind at offset: the fact as the checker found it, then what
// the tossers do with that kind, from the table.
void Add(std::vector<PacketFinding>& findings, std::size_t offset, int message, FindingKind kind,
         const std::string& fact, const OutcomeFacts& facts = OutcomeFacts{0, false});

bool StartsWith(std::string_view text, std::string_view prefix);

// What one message's text holds, gathered as it streams past, for the
// judges that look at the text as a whole.
struct TextFacts {
  std::size_t length = 0;
  std::string lead;       // its first bytes
  char last[2] = {0, 0};  // its last two bytes, the last one second
  bool anyCarriageReturn = false;
  std::size_t firstHigh = std::string_view::npos;  // offset of its first byte from 0x80 on

  static constexpr std::size_t kLead = 16;

  void Add(std::size_t offset, const unsigned char* bytes, std::size_t count) {
    if (lead.size() < kLead) {
      lead.append(reinterpret_cast<const char*>(bytes), std::min(count, kLead - lead.size()));
    }
    if (count >= 2) {
      last[0] = static_cast<char>(bytes[count - 2]);
    } else if (length > 0) {
      last[0] = last[1];
    }
    last[1] = static_cast<char>(bytes[count - 1]);
    if (!anyCarriageReturn && std::memchr(bytes, '\r', count) != nullptr) anyCarriageReturn = true;
    if (firstHigh == std::string_view::npos) {
      const std::size_t ascii = CountAsciiRun(reinterpret_cast<const char*>(bytes), count);
      if (ascii < count) firstHigh = offset + ascii;
    }
    length += count;
  }
  bool EndsWith(char byte) const { return length > 0 && last[1] == byte; }
};

// The first line of a text (up to its carriage return), as far as the judges
// of the AREA line need it.
struct FirstLine {
  bool seen = false;
  std::string head;
  std::size_t length = 0;
  bool ended = false;
  std::size_t lineFeed = std::string_view::npos;
  std::size_t control = std::string_view::npos;
};

// A hash of a message text that tells a copy by its text: FNV-1a in eight
// lanes by the byte's place in the text, so that one lane's multiply need
// not wait for another's, and the same however the text comes in pieces.
class TextHash {
 public:
  void Add(const unsigned char* bytes, std::size_t count) {
    std::size_t i = 0;
    for (; i < count && (count_ + i) % kLanes != 0; ++i)
      Step(lanes_[(count_ + i) % kLanes], bytes[i]);
    std::uint64_t l0 = lanes_[0], l1 = lanes_[1], l2 = lanes_[2], l3 = lanes_[3];
    std::uint64_t l4 = lanes_[4], l5 = lanes_[5], l6 = lanes_[6], l7 = lanes_[7];
    for (; i + kLanes <= count; i += kLanes) {
      Step(l0, bytes[i]);
      Step(l1, bytes[i + 1]);
      Step(l2, bytes[i + 2]);
      Step(l3, bytes[i + 3]);
      Step(l4, bytes[i + 4]);
      Step(l5, bytes[i + 5]);
      Step(l6, bytes[i + 6]);
      Step(l7, bytes[i + 7]);
    }
    lanes_[0] = l0, lanes_[1] = l1, lanes_[2] = l2, lanes_[3] = l3;
    lanes_[4] = l4, lanes_[5] = l5, lanes_[6] = l6, lanes_[7] = l7;
    for (; i < count; ++i)
      Step(lanes_[(count_ + i) % kLanes], bytes[i]);
    count_ += count;
  }
  std::uint64_t Value() const {
    std::uint64_t hash = kBasis ^ count_;
    for (const std::uint64_t lane : lanes_) {
      for (int shift = 0; shift < 64; shift += 8)
        Step(hash, static_cast<unsigned char>(lane >> shift));
    }
    return hash;
  }

 private:
  static constexpr std::size_t kLanes = 8;
  static constexpr std::uint64_t kBasis = 0xcbf29ce484222325ULL;
  static void Step(std::uint64_t& lane, unsigned char byte) {
    lane = (lane ^ byte) * 0x100000001b3ULL;
  }
  std::uint64_t lanes_[kLanes] = {kBasis, kBasis, kBasis, kBasis, kBasis, kBasis, kBasis, kBasis};
  std::uint64_t count_ = 0;
};

// One message judged as its text streams past: the lines as tossers split
// them at carriage returns, and as readers take them, where a line feed
// ends one too. Each kind of line finding is said once a message, so that
// what a message's findings hold does not grow with its text.
class MessageJudge {
 public:
  MessageJudge(int number, std::vector<PacketFinding>& lineFindings);

  void Text(std::size_t offset, const unsigned char* bytes, std::size_t count);
  void End();

  const TextFacts& text() const { return text_; }
  const FirstLine& first() const { return first_; }
  bool echomail() const { return echomail_; }
  bool onlyControlLines() const { return onlyControl_; }
  bool lastLineRouting() const { return routingLast_; }
  bool seenBy() const { return seenBy_; }
  bool msgid() const { return msgid_; }
  bool intl() const { return intl_; }
  const std::string& firstIntl() const { return firstIntl_; }
  const std::string& lastIntl() const { return lastIntl_; }
  // Whether crashmail reads the last INTL line's destination, its zone
  // among it: after the keyword's blank, zone:net/node up to a blank (a tab
  // is no blank to it).
  bool crashmailReadsIntl() const { return crashmailReadsIntl_; }
  std::size_t lastIntlOffset() const { return lastIntlOffset_; }
  // Of the whole text where it has no MSGID value, the only case it is asked for.
  std::uint64_t textHash() const { return textHash_.Value(); }
  const std::string& msgidValue() const { return msgidValue_; }
  const std::string& lastMsgid() const { return lastMsgid_; }
  // The first and last MSGID as the tossers read them, lines ended by
  // carriage returns alone.
  const std::string& tossersFirstMsgid() const { return tossersFirstMsgid_; }
  const std::string& tossersLastMsgid() const { return tossersLastMsgid_; }
  int msgids() const { return msgids_; }
  bool chrs() const { return chrs_; }
  const std::string& origin() const { return origin_; }
  std::size_t originOffset() const { return originOffset_; }
  MessageJudge(const MessageJudge&) = delete;
  MessageJudge& operator=(const MessageJudge&) = delete;

 private:
  void Once(FindingKind kind, std::size_t offset, const std::string& fact);
  // Control lines and line ends that a tosser stores other than they came.
  void Line(const TextLine& line);
  void ReaderLine(const TextLine& line);

  int number_;
  std::vector<PacketFinding>& lineFindings_;
  TextFacts text_;
  FirstLine first_;
  bool echomail_ = false;
  bool onlyControl_ = true;
  bool routingLast_ = false;  // the last line so far is a SEEN-BY or PATH line
  bool seenBy_ = false;       // a SEEN-BY line was met
  bool msgid_ = false;
  int msgids_ = 0;
  std::string lastMsgid_;
  bool tossersMsgid_ = false;
  std::string tossersFirstMsgid_;
  std::string tossersLastMsgid_;
  bool intl_ = false;
  std::string firstIntl_;  // the destination of the first INTL line
  std::string lastIntl_;   // and of the last
  bool crashmailReadsIntl_ = false;
  std::size_t lastIntlOffset_ = 0;
  std::size_t linesSeen_ = 0;
  // Still among the control lines the text opens with (after its AREA
  // line), and the empty lines met there since the last of them.
  bool opening_ = true;
  std::size_t openingEmpty_ = 0;
  TextHash textHash_;  // of the whole text
  std::string msgidValue_;
  bool chrs_ = false;
  std::string origin_;
  std::size_t originOffset_ = 0;
  std::vector<FindingKind> said_;
  LineSplitter lines_;
  LineSplitter readerLines_;
  // The reader's splitter has sat out the pieces since: lines_ stands for both.
  bool inStep_ = true;
};

}  // namespace text_facts
