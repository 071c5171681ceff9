// The judge's reading of a message's text, line by line (text_facts.h),
// and the judgement of its origin line, which a post warns with too.
#include "inspect/text_facts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "charset/charset_table.h"
#include "config/node_address.h"
#include "support/ascii_case.h"
#include "support/format_text.h"
#include "tossers/tosser_outcomes.h"

namespace text_facts {

void Add(std::vector<PacketFinding>& findings, std::size_t offset, int message, FindingKind kind,
         const std::string& fact, const OutcomeFacts& facts) {
  static_cast<void>(facts);
  findings.push_back(
      PacketFinding{offset, message, FindingLevelOf(kind), kind, FactWithWhy(kind, fact), fact});
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

namespace {

// Whether an INTL line holds one address where two belong: hpt then writes
// one of its own guess (a line with more blanks it takes as it is).
bool IntlHasOneAddress(std::string_view value) {
  const std::size_t start = value.find_first_not_of(" \t");
  if (start == std::string_view::npos) return true;
  return value.substr(start).find_first_of(" \t") == std::string_view::npos;
}

// How many bytes of word an address "zone:net/node" opens it with, all
// three numbers; 0 for none.
std::size_t IntlAddressLength(std::string_view word) {
  std::size_t at = 0;
  for (const char after : {':', '/', '\0'}) {
    const std::size_t digits =
        std::min(word.substr(at).find_first_not_of("0123456789"), word.size() - at);
    if (digits == 0 || digits > 5) return 0;
    at += digits;
    if (after == '\0') break;
    if (at >= word.size() || word[at] != after) return 0;
    ++at;
  }
  return at;
}

// "zone:net/node", all three numbers.
bool IsIntlAddress(std::string_view word) {
  return !word.empty() && IntlAddressLength(word) == word.size();
}

// Two addresses, one blank between them, as hpt reads an INTL line: the
// destination a word, the origin what the rest opens with.
bool IntlHasTwoAddresses(std::string_view value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
    value.remove_suffix(1);
  const std::size_t blank = value.find_first_of(" \t");
  if (blank == std::string_view::npos) return false;
  return IsIntlAddress(value.substr(0, blank)) && IntlAddressLength(value.substr(blank + 1)) > 0;
}

// An INTL line's first word, its destination.
std::string_view FirstWord(std::string_view value) {
  const std::size_t start = value.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  value = value.substr(start);
  return value.substr(0, value.find_first_of(" \t"));
}

}  // namespace

MessageJudge::MessageJudge(int number, std::vector<PacketFinding>& lineFindings)
    : number_(number),
      lineFindings_(lineFindings),
      lines_(
          "\r",
          [this](const TextLine& line) {
            Line(line);
            if (inStep_) ReaderLine(line);
          },
          // An empty line after the first is judged by being counted.
          [this](std::size_t count) {
            linesSeen_ += count;
            if (opening_) openingEmpty_ += count;
            routingLast_ = false;
          }),
      readerLines_(
          "\r\n", [this](const TextLine& line) { ReaderLine(line); },
          // An empty line is no MSGID, CHRS or origin line.
          [](std::size_t) {}) {}

void MessageJudge::Text(std::size_t offset, const unsigned char* bytes, std::size_t count) {
  text_.Add(offset, bytes, count);
  // A message with a MSGID is told from its copies by the MSGID, never
  // by its text: the hash is not needed once the first MSGID is read.
  if (msgidValue_.empty()) textHash_.Add(bytes, count);
  // Where no line feed stands, a reader's lines are the tossers' lines:
  // while the two splitters stand at the same place, one pass hands each
  // line to both judges.
  const bool lineFeed = std::memchr(bytes, '\n', count) != nullptr;
  if (inStep_ && !lineFeed) {
    lines_.Put(offset, bytes, count);
    return;
  }
  if (inStep_) {
    readerLines_.TakePlaceOf(lines_);
    inStep_ = false;
  }
  lines_.Put(offset, bytes, count);
  readerLines_.Put(offset, bytes, count);
  inStep_ = readerLines_.InStepWith(lines_);
}

void MessageJudge::End() {
  lines_.End();
  if (!inStep_) readerLines_.End();
}

namespace {

// What a MSGID line says after its keyword, as far as its first 160 bytes.
std::string MsgidOf(std::string_view head) {
  const std::string shown(head.substr(0, 160));
  const std::size_t value = shown.find_first_not_of(' ', 7);
  return value == std::string::npos ? "" : shown.substr(value);
}

}  // namespace

void MessageJudge::Once(FindingKind kind, std::size_t offset, const std::string& fact) {
  for (FindingKind done : said_) {
    if (done == kind) return;
  }
  said_.push_back(kind);
  Add(lineFindings_, offset, number_, kind, fact);
}

void MessageJudge::Line(const TextLine& line) {
  const std::string_view head = line.head;
  if (line.index == 0) {
    first_.seen = true;
    first_.head = std::string(head);
    first_.length = line.length;
    first_.ended = line.ended;
    first_.lineFeed = line.lineFeed;
    first_.control = line.control;
    echomail_ = StartsWithIgnoringCase(head.data(), head.size(), "AREA:", 5);
  }
  if (!head.empty() && head[0] != '\x01') onlyControl_ = false;
  // hpt takes out the empty lines between the opening control lines (and
  // before the first of a netmail's).
  if (opening_ && !(line.index == 0 && echomail_)) {
    if (head.empty()) {
      ++openingEmpty_;
    } else if (head[0] != '\x01') {
      opening_ = false;
    } else if (openingEmpty_ > 0) {
      Once(FindingKind::EmptyLineAmongControlLines, line.offset,
           "an empty line stands among the control lines the text opens with");
      openingEmpty_ = 0;
    }
  }
  routingLast_ = StartsWith(head, "SEEN-BY:") || StartsWith(head, "\x01PATH:");
  if (StartsWith(head, "SEEN-BY:")) seenBy_ = true;
  // The tossers tell copies by the MSGID line up to its carriage return,
  // line feeds and all.
  if (StartsWith(head, "\x01MSGID:")) {
    tossersLastMsgid_ = MsgidOf(head);
    if (!tossersMsgid_) tossersFirstMsgid_ = tossersLastMsgid_;
    tossersMsgid_ = true;
  }
  // A line feed right after a line's carriage return opens the next one.
  if (line.index > 0 && !head.empty() && head.front() == '\n') {
    Once(FindingKind::CrLfLineEnds, line.offset,
         "a line ends with a carriage return and a line feed");
  }
  ++linesSeen_;
  if (linesSeen_ == 2 && echomail_ && !head.empty() && head.front() == '\n') {
    Once(FindingKind::AreaLineEndsWithCrLf, line.offset,
         "the AREA line ends with a carriage return and a line feed");
  }
  // Inside a line that a carriage return ends, or in the last line of a
  // text of carriage returns, which hpt takes out as well (the AREA line's
  // own is judged with it).
  if ((line.ended || line.index > 0) && line.lineFeed != std::string_view::npos &&
      line.lineFeed > 0 && (linesSeen_ > 1 || !echomail_)) {
    Once(FindingKind::LoneLineFeed, line.offset + line.lineFeed,
         "a line feed stands inside a line, not after a carriage return");
  }
  if (line.length > 1 && head[0] == '\x01' && line.control != std::string_view::npos &&
      (line.index > 0 || !echomail_)) {
    Once(FindingKind::ControlRunsIntoAnother, line.offset + line.control,
         "a control line runs into another (no carriage return before the second ^A)");
  }
  if (echomail_ && line.length >= CRASHMAIL_LINE_LIMIT &&
      (StartsWith(head, "SEEN-BY:") || StartsWith(head, "\x01PATH:"))) {
    Once(FindingKind::LongSeenByOrPath, line.offset,
         "a SEEN-BY or PATH line of " + CountOf(line.length, "byte") + " before its end, " +
             std::to_string(CRASHMAIL_LINE_LIMIT) + " or more");
  }
  // What is left is about control lines: most lines are text.
  if (head.empty() || head[0] != '\x01') return;
  if (StartsWith(head,
                 "\x01"
                 "FLAGS ")) {
    if (echomail_) {
      Once(FindingKind::FlagsInEchomail, line.offset, "a FLAGS control line in an echomail");
    } else {
      Once(FindingKind::FlagsInNetmail, line.offset,
           "a FLAGS control line, an instruction to the tossers on the way");
    }
  }
  if (!echomail_ && StartsWith(head, "\x01INTL")) {
    // hpt reads a control line running into another as two.
    std::string_view value = head.substr(5);
    value = value.substr(0, value.find('\x01'));
    // crashmail goes by the last INTL line, hpt by the first.
    const std::string destination(FirstWord(value));
    if (!intl_) firstIntl_ = destination;
    lastIntl_ = destination;
    // A line without a blank after its keyword crashmail reads in a way of
    // its own, not judged here.
    crashmailReadsIntl_ =
        value.empty() || value[0] != ' ' || IsIntlAddress(value.substr(1, value.find(' ', 1) - 1));
    lastIntlOffset_ = line.offset;
    intl_ = true;
    // The words as hpt reads them, the lone line feeds of a text of
    // carriage returns taken out.
    std::string read(value);
    if (line.ended || line.index > 0)
      read.erase(std::remove(read.begin(), read.end(), '\n'), read.end());
    const std::string_view hpt = read;
    if (hpt.empty() || hpt[0] != ' ') {
      Once(FindingKind::IntlNotAddresses, line.offset,
           "the INTL line has no blank after its keyword");
    } else if (IntlHasOneAddress(hpt.substr(1))) {
      Once(FindingKind::IntlWithOneAddress, line.offset,
           "the INTL line holds one address, not \"INTL zone:net/node zone:net/node\"");
    } else if (value.find("  ") != std::string_view::npos) {
      Once(FindingKind::IntlWithExtraBlanks, line.offset,
           "the INTL line has more than one blank between its words");
    } else if (!IntlHasTwoAddresses(hpt.substr(1))) {
      Once(FindingKind::IntlNotAddresses, line.offset,
           "the INTL line's words are not two addresses zone:net/node");
    }
  }
}

void MessageJudge::ReaderLine(const TextLine& line) {
  const std::string_view head = line.head;
  // A MSGID or CHRS line begins with ^A, an origin line with a blank.
  if (head.empty() || (head[0] != '\x01' && head[0] != ' ')) return;
  if (StartsWith(head, "\x01MSGID:")) {
    ++msgids_;
    lastMsgid_ = MsgidOf(head);
    if (!msgid_) msgidValue_ = lastMsgid_;
    msgid_ = true;
  }
  if (ParseChrsLine(head)) chrs_ = true;
  if (StartsWith(head, " * Origin:")) {
    origin_ = line.Shown();
    originOffset_ = line.offset;
  }
}

}  // namespace text_facts

namespace {

// The node address in parentheses that ends an origin line (FTS-0004):
// " * Origin: My Station (2:250/100.7)", a domain after "@" allowed.
bool OriginAddress(std::string_view line, NodeAddress* address) {
  while (!line.empty() && line.back() == ' ')
    line.remove_suffix(1);
  if (line.empty() || line.back() != ')') return false;
  const std::size_t open = line.rfind('(');
  if (open == std::string_view::npos) return false;
  std::string_view within = line.substr(open + 1, line.size() - open - 2);
  within = within.substr(0, within.find('@'));
  if (within.size() > 40) return false;  // far longer than any address
  const std::string inside(within);
  if (inside.find(':') == std::string::npos || inside.find('/') == std::string::npos) return false;
  ParseNodeAddress(*address, inside.c_str());
  return IsConcreteAddress(*address);
}

}  // namespace

OriginProblem JudgeOriginLine(std::string_view line, const NodeAddress& packetOrigin,
                              const NodeAddress& messageNode, bool typeTwoPlus) {
  if (line.empty()) {
    return {FindingKind::NoOrigin,
            "an echomail without an origin line, so gateways and some tossers cannot tell the "
            "author's node"};
  }
  NodeAddress said;
  if (!OriginAddress(line, &said)) {
    // An address in parentheses with more after it: only the line's end is read.
    const std::size_t close = line.rfind(')');
    if (close != std::string_view::npos && OriginAddress(line.substr(0, close + 1), &said)) {
      return {FindingKind::OriginTextAfterAddress,
              "the origin line's address in parentheses is followed by more text (" +
                  std::string(line.substr(close + 1)) +
                  "), and gateways and some tossers read the address only at the line's end"};
    }
    return {FindingKind::OriginWithoutAddress,
            "the origin line has no address in parentheses, so gateways and some tossers cannot "
            "tell the author's node"};
  }
  // The packet's origin or the message's (its header's net and node, in
  // the packet's zone); a node's address for a point's is taken too, and
  // any point where a plain Type 2 header has none.
  const bool zone = said.zone == packetOrigin.zone;
  const bool point = said.point == packetOrigin.point || said.point == 0 || !typeTwoPlus;
  const bool ofPacket = said.net == packetOrigin.net && said.node == packetOrigin.node;
  const bool ofMessage = said.net == messageNode.net && said.node == messageNode.node;
  if (zone && point && (ofPacket || ofMessage)) return {};
  return {FindingKind::OriginOfAnotherNode,
          FormatText("the origin line's address %s is neither the packet's origin %s nor the "
                     "message's, so replies and gateways go to another node",
                     FormatNodeAddress(said).text, FormatNodeAddress(packetOrigin).text)};
}

std::string OriginLineProblem(std::string_view line, const NodeAddress& packetOrigin,
                              const NodeAddress& messageNode, bool typeTwoPlus) {
  return JudgeOriginLine(line, packetOrigin, messageNode, typeTwoPlus).text;
}
