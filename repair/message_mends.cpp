// The mends the repair makes in a kept message (message_mends.h), and the
// date made the 19 characters FTS-0001 writes.
#include "repair/message_mends.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "config/attribute_letters.h"
#include "packet/packet_format.h"
#include "repair/packet_repair.h"
#include "support/ascii_case.h"
#include "support/format_text.h"
#include "support/utf8.h"

namespace mends {

void PutWord(unsigned char* at, unsigned value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>(value >> 8);
}

unsigned Swapped(unsigned word) {
  return ((word >> 8) | (word << 8)) & 0xFFFF;
}

// A Type 2+ header of the sender and destination a header of another type
// gives, from the fields that hold them: its nodes, nets, zones and
// points, its product code and password; the date where the header has
// one (a Type 2.2 header has none), and nothing of its fill or domains.
void WriteTypeTwoPlus(const PacketHeaderFacts& facts, unsigned char* header) {
  using namespace packet_offset;
  const unsigned char* from = facts.bytes;
  std::memset(header, 0, PACKET_HEADER_SIZE);
  const auto put = [header](std::size_t at, std::int16_t value) {
    PutWord(header + at, static_cast<std::uint16_t>(value));
  };
  put(ORIGIN_NODE, facts.origin.node);
  put(DESTINATION_NODE, facts.destination.node);
  if (facts.type != PacketHeaderType::TypeTwoTwo) {
    std::memcpy(header + YEAR, from + YEAR, BAUD - YEAR);
  }
  PutWord(header + PACKET_TYPE, 2);
  put(ORIGIN_NET, facts.origin.net);
  put(DESTINATION_NET, facts.destination.net);
  header[PRODUCT_CODE_LOW] = from[PRODUCT_CODE_LOW];
  header[REVISION_MAJOR] = from[REVISION_MAJOR];
  std::memcpy(header + PASSWORD, from + PASSWORD, PACKET_PASSWORD_SIZE);
  put(ORIGIN_ZONE, facts.origin.zone);
  put(DESTINATION_ZONE, facts.destination.zone);
  PutWord(header + CAPABILITY_COPY, 0x0100);
  PutWord(header + CAPABILITY_WORD, 0x0001);
  put(ORIGIN_ZONE_2PLUS, facts.origin.zone);
  put(DESTINATION_ZONE_2PLUS, facts.destination.zone);
  put(ORIGIN_POINT, facts.origin.point);
  put(DESTINATION_POINT, facts.destination.point);
}

std::string Addresses(const PacketHeaderFacts& facts) {
  return std::string("from ") + FormatNodeAddress(facts.origin).text + " to " +
         FormatNodeAddress(facts.destination).text;
}

// Whether a header whose capability word and copy disagree was meant as
// Type 2+: one of them says so, and its zones at 46 and 48 are the ones at
// 34 and 36 (or those are 0). Otherwise its fill is no capability word.
bool MeantTypeTwoPlus(const unsigned char* header) {
  using namespace packet_offset;
  const unsigned word = PacketWord(header, CAPABILITY_WORD);
  const unsigned copy = PacketWord(header, CAPABILITY_COPY);
  if ((word & 1) == 0 && (Swapped(copy) & 1) == 0) return false;
  for (const auto& [first, second] : {std::pair{ORIGIN_ZONE, ORIGIN_ZONE_2PLUS},
                                      std::pair{DESTINATION_ZONE, DESTINATION_ZONE_2PLUS}}) {
    const unsigned zone = PacketWord(header, first);
    if (zone != 0 && zone != PacketWord(header, second)) return false;
  }
  return true;
}

// Makes the header a Type 2+ one both tossers read alike: a plain Type 2
// or a Type 2.2 header written as Type 2+ of the same sender and
// destination, the capability word and its copy agreeing, and a point's
// fake net its net (the zones are the first message's to choose). What it
// did, for the report; empty when nothing.
std::vector<std::string> MendHeader(unsigned char* header) {
  using namespace packet_offset;
  std::vector<std::string> said;
  const PacketHeaderFacts facts = ReadPacketHeader(header);
  if (facts.type == PacketHeaderType::TypeTwoTwo ||
      (facts.type == PacketHeaderType::TypeTwo &&
       (CapabilityCopyAgrees(header) || !MeantTypeTwoPlus(header)))) {
    std::string was = PacketHeaderTypeName(facts.type);
    if (facts.type == PacketHeaderType::TypeTwoTwo) {
      was += " (domains \"" + facts.originDomain + "\" and \"" + facts.destinationDomain + "\")";
    }
    WriteTypeTwoPlus(facts, header);
    said.push_back("its " + was + " header written as Type 2+ " + Addresses(facts));
    return said;
  }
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
  const PacketHeaderFacts mended = ReadPacketHeader(header);
  if (mended.originFakeNet) {
    PutWord(header + ORIGIN_NET, static_cast<std::uint16_t>(mended.origin.net));
    said.push_back(
        FormatText("the origin's fake net 65535 written as the point's net %d, from the "
                   "auxiliary net at 38",
                   mended.origin.net));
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
  // Control bytes, DEL and bytes above it after the tag: hpt files the
  // message in BAD, crashmail takes the tag without them.
  while (!tag.empty() && (static_cast<unsigned char>(tag.back()) < 0x21 ||
                          static_cast<unsigned char>(tag.back()) >= 0x7F)) {
    tag.remove_suffix(1);
  }
  if (tag.empty() || tag.find_first_of(" \t") != std::string_view::npos) return false;
  // A carriage return or line feed ends the line; before a ^A one is put.
  const std::size_t rest = end < text.size() && text[end] != '\x01' ? end + 1 : end;
  std::string line = "AREA:" + std::string(tag) + "\r";
  if (text.compare(0, rest, line) == 0) return false;
  said.push_back("AREA line \"" + text.substr(0, end) + "\" written \"" +
                 line.substr(0, line.size() - 1) + "\"");
  text.replace(0, rest, line);
  return true;
}

// An INTL line's words with one blank between them, as crashmail reads
// them: "^AINTL  2:250/100 2:250/1" loses its first address there.
void MendIntlLines(std::string& text, std::vector<std::string>& said) {
  bool mended = false;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\r', start), text.size());
    // A blank after the keyword, where none is: hpt puts an INTL line of
    // its own guess before such a line.
    if (text.compare(start, 5, "\x01INTL") == 0 && start + 5 < end &&
        std::isdigit(static_cast<unsigned char>(text[start + 5]))) {
      text.insert(start + 5, 1, ' ');
      mended = true;
      continue;
    }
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

// Each line of text, its carriage return not included, handed to mend,
// which may change it; the text made of what it leaves.
template <class Mend>
void EachLine(std::string& text, Mend mend) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\r', start), text.size());
    std::string line = text.substr(start, end - start);
    const bool ended = end < text.size();
    if (mend(line)) out += line + (ended ? "\r" : "");
    start = end + 1;
  }
  text = std::move(out);
}

// A SEEN-BY or PATH line made lines shorter than crashmail's buffer
// holds, each opening with the keyword and its first node with its net.
std::string SplitNodeLine(const std::string& line, std::size_t keyword) {
  constexpr std::size_t kLine = 79;  // as tossers write them
  const std::string head = line.substr(0, keyword);
  std::string lines, current = head;
  std::string net;
  for (std::size_t at = keyword; at < line.size();) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(line.find(' ', start), line.size());
    std::string node = line.substr(start, end - start);
    const std::size_t slash = node.find('/');
    if (slash != std::string::npos) net = node.substr(0, slash);
    if (current.size() > head.size() && current.size() + 1 + node.size() > kLine) {
      lines += current + "\r";
      current = head;
    }
    if (current.size() == head.size() && slash == std::string::npos && !net.empty()) {
      node = net + "/" + node;
    }
    current += (current.size() > head.size() || head.back() != ' ' ? " " : "") + node;
    at = end;
  }
  return lines + current;
}

// hpt ends an echomail it stores at the last parenthesis after its last
// " * Origin:" (wherever that stands, inside a tear line too), or at the
// end of that line where none follows, and drops what comes after but the
// SEEN-BY and PATH lines it writes anew. The same taken out here.
void MendAfterOrigin(std::string& text, std::vector<std::string>& said) {
  const std::size_t origin = LooksLikeEchomail(text) ? text.rfind(" * Origin:") : std::string::npos;
  if (origin == std::string::npos) return;
  const std::size_t close = text.rfind(')');
  const std::size_t cut = close != std::string::npos && close > origin
                              ? close + 1
                              : std::min(text.find('\r', origin), text.size());
  const std::size_t lineEnd = std::min(text.find('\r', cut), text.size());
  std::string dropped = text.substr(cut, lineEnd - cut);
  std::string kept;
  bool after = false;  // a line after the origin's is dropped
  for (std::size_t start = lineEnd + 1; start < text.size();) {
    const std::size_t end = std::min(text.find('\r', start), text.size());
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (line.starts_with("SEEN-BY:") || line.starts_with("\x01PATH:")) {
      kept += line;
      kept += '\r';
    } else {
      dropped += '\r';
      dropped += line;
      after = true;
    }
    start = end + 1;
  }
  if (dropped.empty()) return;
  said.push_back((after ? "what follows its origin line's address, \"" : "the origin line's \"") +
                 dropped + (after ? "\", taken out" : "\" after its address taken out") +
                 ", as hpt takes it out");
  text = text.substr(0, cut) + "\r" + kept;
}

// The mends of what a tosser changes in a message it stores, so that every
// set-up stores it as written: the line feeds hpt takes out of a text of
// carriage returns (crashmail keeps them), the empty lines hpt takes out
// after an AREA line (crashmail keeps them), a carriage return after the last line (crashmail
// glues its PATH line to it), a control line running into another made
// two, the FLAGS line hpt takes out (an instruction it acts on), a SEEN-BY or PATH line
// crashmail cuts made several.
void MendChanges(std::string& text, unsigned mends, std::vector<std::string>& said) {
  // A line feed that ended the text leaves its last line without an end
  // once taken out.
  bool lastLine = (mends & LAST_LINE) != 0;
  if (text.find('\r') != std::string::npos && text.find('\n') != std::string::npos) {
    lastLine = lastLine || text.back() == '\n';
    const std::size_t feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    said.push_back(CountOf(feeds, "line feed") + " taken out, as hpt takes them out");
  }
  // Empty lines among the control lines the text opens with (after its
  // AREA line, between ^A lines), which hpt takes out.
  std::size_t empty = 0;
  std::size_t at = LooksLikeEchomail(text) ? text.find('\r') : std::string::npos;
  at = at == std::string::npos ? 0 : at + 1;
  while (at < text.size()) {
    const std::size_t next = text.find_first_not_of('\r', at);
    if (next == std::string::npos || text[next] != '\x01') break;
    if (next > at) {
      empty += next - at;
      text.erase(at, next - at);
    }
    const std::size_t end = text.find('\r', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (empty > 0) {
    said.push_back("the " + CountOf(empty, "empty line") +
                   " among its opening control lines taken out, as hpt takes them out");
  }
  if ((mends & CONTROL_LINES) != 0) {
    bool split = false;
    EachLine(text, [&](std::string& line) {
      if (line.empty() || line[0] != '\x01') return true;
      for (std::size_t at = line.find('\x01', 1); at != std::string::npos;
           at = line.find('\x01', at + 2)) {
        line.insert(at, 1, '\r');
        split = true;
      }
      return true;
    });
    if (split) said.push_back("a control line running into another made two");
  }
  if ((mends & FLAGS_OUT) != 0) {
    EachLine(text, [](std::string& line) {
      return line.compare(0, 7,
                          "\x01"
                          "FLAGS ") != 0;
    });
    said.push_back("its FLAGS line taken out, as hpt takes it out");
  }
  // hpt tells a message by its first MSGID line, crashmail by its last:
  // with one left, both tell it by the same.
  if ((mends & MSGID_ONCE) != 0) {
    std::size_t later = 0;
    bool first = true;
    EachLine(text, [&](std::string& line) {
      if (line.compare(0, 7, "\x01MSGID:") != 0) return true;
      if (first) {
        first = false;
        return true;
      }
      ++later;
      return false;
    });
    if (later > 0) {
      said.push_back("its " + CountOf(later, "MSGID line") +
                     " after the first taken out, so that every tosser tells it by the first");
    }
  }
  if ((mends & NODE_LINES) != 0) {
    EachLine(text, [](std::string& line) {
      if (line.size() + 1 < CRASHMAIL_LINE_LIMIT) return true;
      if (line.compare(0, 8, "SEEN-BY:") == 0) line = SplitNodeLine(line, 8);
      if (line.compare(0, 6, "\x01PATH:") == 0) line = SplitNodeLine(line, 6);
      return true;
    });
    said.push_back(
        "its SEEN-BY or PATH line of 198 bytes or more made lines crashmail reads whole");
  }
  MendAfterOrigin(text, said);
  if (lastLine && !text.empty() && text.back() != '\r') {
    text += '\r';
    said.push_back("a carriage return written after its last line");
  }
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

// FNV-1a, 64 bits: a key to tell copies of a message by, in memory that
// grows by a word a message.
std::uint64_t Hashed(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull) {
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The first line of text that begins with keyword, without its carriage
// return; npos when none.
std::string_view LineOf(std::string_view text, std::string_view keyword) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\r', start), text.size());
    if (text.compare(start, keyword.size(), keyword) == 0) return text.substr(start, end - start);
    start = end + 1;
  }
  return {};
}

// What the tossers' dupe checks know an echomail by: its area and MSGID,
// or, without a MSGID, the message as written (hpt takes a copy of one
// for a dupe too); a netmail by the same, though neither checks it (both
// store each copy).
std::uint64_t CopyKey(std::string_view text, std::string_view whole) {
  // The tag, in capitals, without the blanks around it; NETMAIL for a
  // netmail (a tag has no blank).
  std::string area = "NET MAIL";
  if (LooksLikeEchomail(text)) {
    area.clear();
    const std::size_t keyword = text.find_first_not_of(" \t");
    const std::size_t end = std::min(text.find_first_of("\r\n\x01", keyword), text.size());
    for (std::size_t at = keyword + 5; at < end; ++at) {
      if (text[at] != ' ' && text[at] != '\t') area += FoldAscii(text[at]);
    }
  }
  // The MSGID's words, the blanks after its keyword not among them: the
  // check and the tossers take "MSGID:x" and "MSGID: x" for one MSGID.
  std::string_view id = LineOf(text, "\x01MSGID:");
  if (!id.empty()) {
    id.remove_prefix(7);
    id.remove_prefix(std::min(id.find_first_not_of(' '), id.size()));
  }
  const std::uint64_t key =
      LineOf(text, "\x01MSGID:").empty() ? Hashed(whole) : Hashed(id, Hashed(area));
  return key != 0 ? key : 1;
}

// Whether hpt reads an address of these numbers in an INTL line: zones
// and nets from 1 to 32767, nodes to 32767. Of any other it writes a line
// of its own guess before the message's.
bool HptReadsAddress(unsigned zone, unsigned net, unsigned node) {
  return zone >= 1 && zone <= 32767 && net >= 1 && net <= 32767 && node <= 32767;
}

// Whether an INTL line's words are two addresses, zone:net/node each.
bool IntlOfTwoAddresses(std::string_view words) {
  const std::size_t blank = words.find_first_of(" \t");
  if (blank == std::string_view::npos) return false;
  for (const std::string_view address : {words.substr(0, blank), words.substr(blank + 1)}) {
    // zone:net/node, each of digits, as hpt reads them.
    unsigned numbers[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
      const std::size_t start = at;
      while (at < address.size() && at - start < 6 &&
             std::isdigit(static_cast<unsigned char>(address[at]))) {
        numbers[part] = numbers[part] * 10 + static_cast<unsigned>(address[at++] - '0');
      }
      if (at == start || (part < 2 && (at >= address.size() || address[at++] != ":/"[part]))) {
        return false;
      }
    }
    if (at != address.size() || !HptReadsAddress(numbers[0], numbers[1], numbers[2])) return false;
  }
  return true;
}

// The zone of the address at the start of text ("2:250/100.7 ..."); -1
// for none.
int ZoneAt(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  int zone = 0;
  std::size_t digits = 0;
  for (; at != std::string_view::npos && at < text.size() && digits < 5 &&
         std::isdigit(static_cast<unsigned char>(text[at]));
       ++at, ++digits) {
    zone = zone * 10 + (text[at] - '0');
  }
  return digits > 0 && at < text.size() && text[at] == ':' ? zone : -1;
}

// The sender's zone as a message's text gives it: its MSGID, its origin
// line, a netmail's INTL line; -1 when none does.
int SenderZone(std::string_view text) {
  const std::string_view id = LineOf(text, "\x01MSGID:");
  if (!id.empty() && ZoneAt(id.substr(7)) >= 0) return ZoneAt(id.substr(7));
  const std::size_t origin = text.rfind("\r * Origin:");
  if (origin != std::string_view::npos) {
    const std::size_t end = std::min(text.find('\r', origin + 1), text.size());
    const std::size_t open = text.rfind('(', end);
    if (open != std::string_view::npos && open > origin) return ZoneAt(text.substr(open + 1));
  }
  const std::string_view intl = LineOf(text, "\x01INTL ");
  const std::size_t blank = intl.find(' ', 6);
  return blank != std::string_view::npos ? ZoneAt(intl.substr(blank + 1)) : -1;
}

// The destination's zone as a netmail's INTL line gives it; -1 for none.
int DestinationZone(std::string_view text) {
  const std::string_view intl = LineOf(text, "\x01INTL ");
  return intl.empty() ? -1 : ZoneAt(intl.substr(6));
}

// A netmail without an INTL line given the one hpt writes before its
// text when it stores it: the packet's zones, the message header's nets
// and nodes, destination first. A zone of 0 hpt takes from its link's
// address, which the packet cannot tell, so no line is written then.
void WriteMissingIntl(std::string& text, const unsigned char* header,
                      const PacketHeaderFacts& facts, std::vector<std::string>& mends) {
  if (text.compare(0, 5, "AREA:") == 0 || text.find("\x01INTL ") != std::string::npos) return;
  if (facts.origin.zone == 0 || facts.destination.zone == 0) return;
  if (!HptReadsAddress(static_cast<std::uint16_t>(facts.destination.zone),
                       PacketWord(header, message_offset::DESTINATION_NET),
                       PacketWord(header, message_offset::DESTINATION_NODE)) ||
      !HptReadsAddress(static_cast<std::uint16_t>(facts.origin.zone),
                       PacketWord(header, message_offset::ORIGIN_NET),
                       PacketWord(header, message_offset::ORIGIN_NODE))) {
    return;
  }
  const std::string written = FormatText(
      "\x01INTL %u:%u/%u %u:%u/%u", static_cast<std::uint16_t>(facts.destination.zone),
      PacketWord(header, message_offset::DESTINATION_NET),
      PacketWord(header, message_offset::DESTINATION_NODE),
      static_cast<std::uint16_t>(facts.origin.zone), PacketWord(header, message_offset::ORIGIN_NET),
      PacketWord(header, message_offset::ORIGIN_NODE));
  mends.push_back("the INTL line \"" + written.substr(1) +
                  "\" written before its text, as hpt writes its own guess there");
  text.insert(0, written + "\r");
}

// An INTL line of one address (or of words that are not two addresses)
// made one of two, the destination's and the origin's, as FTS-0001
// netmail has them: hpt puts a line of its own guess before such a line. The nets and nodes are
// the message header's, the zones the packet's (the destination's the line's own where it names
// the destination).
void MendNetmailIntl(std::string& text, const unsigned char* header, const PacketHeaderFacts& facts,
                     std::vector<std::string>& mends) {
  const std::string_view line = LineOf(text, "\x01INTL ");
  const std::string_view word = line.substr(std::min<std::size_t>(6, line.size()));
  if (IntlOfTwoAddresses(word)) return;
  const unsigned toNet = PacketWord(header, message_offset::DESTINATION_NET);
  const unsigned toNode = PacketWord(header, message_offset::DESTINATION_NODE);
  if (line.empty()) {
    WriteMissingIntl(text, header, facts, mends);
    return;
  }
  int toZone = facts.destination.zone;
  const std::size_t colon = word.find(':');
  if (colon != std::string_view::npos && word.find(' ') == std::string_view::npos &&
      word.substr(colon + 1) == FormatText("%u/%u", toNet, toNode) && ZoneAt(word) >= 0) {
    toZone = ZoneAt(word);
  }
  if (!HptReadsAddress(static_cast<unsigned>(toZone), toNet, toNode) ||
      !HptReadsAddress(static_cast<std::uint16_t>(facts.origin.zone),
                       PacketWord(header, message_offset::ORIGIN_NET),
                       PacketWord(header, message_offset::ORIGIN_NODE))) {
    return;
  }
  const std::string written =
      FormatText("\x01INTL %d:%u/%u %d:%u/%u", toZone, toNet, toNode, facts.origin.zone,
                 PacketWord(header, message_offset::ORIGIN_NET),
                 PacketWord(header, message_offset::ORIGIN_NODE));
  mends.push_back("the INTL line \"" + std::string(line) + "\" written \"" + written + "\"");
  const std::size_t at = static_cast<std::size_t>(line.data() - text.data());
  text.replace(at, line.size(), written);
}

// Fields written again before the text (a stretch of the message's head
// copied into it): the pieces nearest the text are its last fields, the
// header's first ones stand for any before them, and what lies between,
// the stretch's other copy, is dropped.
std::string PutBackFieldsWrittenAgain(std::string* fields, const std::vector<std::string>& pieces) {
  const std::size_t count = pieces.size();
  const std::size_t taken = std::min<std::size_t>(count, MESSAGE_FIELD_COUNT);
  const std::size_t kept = MESSAGE_FIELD_COUNT - taken;  // the header's
  std::string dropped;
  const auto drop = [&dropped](const std::string& piece) {
    dropped += (dropped.empty() ? "\"" : ", \"") + piece + "\"";
  };
  for (std::size_t field = kept; field < MESSAGE_FIELD_COUNT; ++field)
    drop(fields[field]);
  for (std::size_t piece = 0; piece < count - taken; ++piece)
    drop(pieces[piece]);
  for (std::size_t field = kept; field < MESSAGE_FIELD_COUNT; ++field)
    fields[field] = pieces[count - taken + field - kept];
  return "the fields written again before its text put back: to \"" + fields[0] + "\", from \"" +
         fields[1] + "\", subject \"" + fields[2] + "\" (" + dropped + " dropped)";
}

// A file-attach subject's names without their directories, as hpt
// stores them (crashmail keeps the paths): the files stand where the
// tosser looks for them, or nowhere a path says.
void MendAttachSubject(std::string& subject, std::vector<std::string>& mends) {
  std::string names;
  for (std::size_t at = 0; at < subject.size();) {
    const std::size_t end = std::min(subject.find(' ', at), subject.size());
    const std::string word = subject.substr(at, end - at);
    const std::size_t slash = word.find_last_of("/\\");
    names += (slash == std::string::npos ? word : word.substr(slash + 1)) +
             (end < subject.size() ? " " : "");
    at = end + 1;
  }
  if (names == subject) return;
  mends.push_back("the file-attach subject \"" + subject + "\" written \"" + names +
                  "\", its names without their directories, as hpt stores them");
  subject = names;
}

}  // namespace mends

namespace {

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
