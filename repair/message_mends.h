// The mends the repair makes in a kept message, each a plain function of
// the bytes it mends: the packet header made Type 2+, the AREA and INTL
// lines, line ends and control lines, a field cut to its size, and what
// tells a copy and the zones a text names. The walk that calls them is
// packet_repair.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/packet_walk.h"

namespace mends {

inline constexpr unsigned kFakeNet = 0xFFFF;  // a net no node has (FSC-0048)

// The mends a finding calls for. Where the message is read as the walk
// reads it for a repair (the header and end, the date, the fields, zero
// bytes inside a text), the new packet's own writing is the mend; the
// others change the text.
enum TextMend : unsigned {
  AS_READ = 0,
  AREA_LINE = 1u << 0,       // written AREA:TAG and a carriage return
  LINE_FEED_ENDS = 1u << 1,  // line feeds as line ends made carriage returns
  INTL_BLANKS = 1u << 2,     // an INTL line's words one blank apart
  LAST_LINE = 1u << 3,       // a carriage return after the last line
  LINE_FEEDS_OUT = 1u << 4,  // line feeds in a text of carriage returns taken out
  CONTROL_LINES = 1u << 5,   // a control line running into another made two
  FLAGS_OUT = 1u << 6,       // an echomail's FLAGS line taken out
  NODE_LINES = 1u << 7,      // a long SEEN-BY or PATH line made several
  LONE_INTL = 1u << 8,       // an INTL line of one address made one of two
  MSGID_ONCE = 1u << 9,      // the MSGID lines after the first taken out
};
// The mends MendChanges makes where a row calls for them.
inline constexpr unsigned kChangeMends =
    LAST_LINE | CONTROL_LINES | FLAGS_OUT | NODE_LINES | MSGID_ONCE;

void PutWord(unsigned char* at, unsigned value);
// The sender and destination a header gives, for the repair's notes.
std::string Addresses(const PacketHeaderFacts& facts);
// The header made one both tossers read as meant; what was changed, in words.
std::vector<std::string> MendHeader(unsigned char* header);
bool LooksLikeEchomail(std::string_view text);
void MendChanges(std::string& text, unsigned mends, std::vector<std::string>& said);
void MendText(std::string& text, bool lineFeedsAreEnds, std::vector<std::string>& said);
bool LineFeedsAreEnds(std::string_view text);
std::string CutField(const std::string& bytes, std::size_t limit);
std::string_view LineOf(std::string_view text, std::string_view keyword);
std::uint64_t CopyKey(std::string_view text, std::string_view whole);
bool IntlOfTwoAddresses(std::string_view words);
int ZoneAt(std::string_view text);
int SenderZone(std::string_view text);
int DestinationZone(std::string_view text);
// A netmail's INTL line made the two addresses hpt reads (header is the
// message's): an INTL line of one address, or of words that are none,
// written again, and one written where the text has none.
void MendNetmailIntl(std::string& text, const unsigned char* header, const PacketHeaderFacts& facts,
                     std::vector<std::string>& mends);

// The fields (to, from, subject) put back from the pieces a text held
// before it began, each ended by a zero: what was done, in words.
std::string PutBackFieldsWrittenAgain(std::string* fields, const std::vector<std::string>& pieces);

// A file-attach subject's names without their directories.
void MendAttachSubject(std::string& subject, std::vector<std::string>& mends);

}  // namespace mends
