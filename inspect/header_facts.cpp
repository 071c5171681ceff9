// The judgement of a packet's header and of its file's name, as the
// tossers read them: which zones, points and capability word each takes,
// and which names each tosses or skips.
#include "inspect/header_facts.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "config/node_address.h"
#include "inspect/packet_walk.h"
#include "inspect/text_facts.h"
#include "packet/packet_format.h"
#include "support/ascii_case.h"
#include "support/format_text.h"
#include "support/path.h"

using namespace text_facts;

namespace header_facts {

bool CrashmailMisreadsZone(const unsigned char* data) {
  if (ReadPacketHeader(data).type != PacketHeaderType::TypeTwoTwo) return false;
  const unsigned zone = PacketWord(data, packet_offset::ORIGIN_ZONE_2PLUS);
  return zone != 0 && zone != PacketWord(data, packet_offset::ORIGIN_ZONE);
}

void JudgeHeader(const unsigned char* data, std::vector<PacketFinding>& findings) {
  const PacketHeaderFacts facts = ReadPacketHeader(data);
  const unsigned word = PacketWord(data, packet_offset::CAPABILITY_WORD);
  const unsigned copy = PacketWord(data, packet_offset::CAPABILITY_COPY);
  if (PacketWord(data, packet_offset::DESTINATION_NET) == 0xFFFF) {
    Add(findings, packet_offset::DESTINATION_NET, 0, FindingKind::DestinationFakeNet,
        "the destination net is 0xFFFF, the fake net of a point, not its boss's net");
  }
  // A Type 2.2 header has no capability word, its points at 4 and 6, and
  // domains where Type 2+ has its capability word, its zones and points:
  // crashmail reads the origin's zone at 46 (0 there: the one at 34) and
  // point at 50, hpt both points at 50 and 52.
  if (facts.type == PacketHeaderType::TypeTwoTwo) {
    using namespace packet_offset;
    const auto real = [](std::int16_t value) {
      return static_cast<unsigned>(static_cast<std::uint16_t>(value));
    };
    const unsigned zoneRead = PacketWord(data, ORIGIN_ZONE_2PLUS);
    const unsigned pointRead = PacketWord(data, ORIGIN_POINT);
    const unsigned destinationPointRead = PacketWord(data, DESTINATION_POINT);
    const std::string origin = FormatNodeAddress(facts.origin).text;
    if (CrashmailMisreadsZone(data) || (pointRead != 0 && pointRead != real(facts.origin.point))) {
      Add(findings, ORIGIN_ZONE_2PLUS, 0, FindingKind::TypeTwoTwoDomainReadAsZone,
          FormatText("a Type 2.2 header whose destination domain gives the zone %u and the point "
                     "%u for the origin %s",
                     zoneRead != 0 ? zoneRead : real(facts.origin.zone), pointRead,
                     origin.c_str()));
    } else if (facts.origin.point != 0 && pointRead == 0) {
      Add(findings, 4, 0, FindingKind::TypeTwoTwoPointLostToCrashmail,
          FormatText("a Type 2.2 header from the point %s", origin.c_str()));
    }
    if (copy != 0 && !CapabilityCopyAgrees(data)) {
      Add(findings, CAPABILITY_COPY, 0, FindingKind::TypeTwoTwoCapabilityMisread,
          FormatText("a Type 2.2 header whose bytes at 40 and 44 read 0x%04X and 0x%04X as a "
                     "capability word's copy and the word",
                     copy, word));
      return;
    }
    if (pointRead != 0 && pointRead != real(facts.origin.point)) {
      Add(findings, ORIGIN_POINT, 0, FindingKind::TypeTwoTwoDomainReadAsPoint,
          FormatText("a Type 2.2 header whose destination domain gives the point %u for the "
                     "origin %s",
                     pointRead, origin.c_str()));
    } else if (facts.origin.point != 0 && pointRead == 0) {
      Add(findings, 4, 0, FindingKind::TypeTwoTwoPointLostToHpt,
          FormatText("a Type 2.2 header from the point %s, its point at offset 4", origin.c_str()));
    }
    if (destinationPointRead != 0 && destinationPointRead != real(facts.destination.point)) {
      Add(findings, DESTINATION_POINT, 0, FindingKind::TypeTwoTwoDomainReadAsDestinationPoint,
          FormatText("a Type 2.2 header whose destination domain gives the point %u for the "
                     "destination %s",
                     destinationPointRead, FormatNodeAddress(facts.destination).text));
    }
    return;
  }
  if (!CapabilityCopyAgrees(data)) {
    // A point loses its point when the header is read as plain Type 2.
    const bool point = PacketWord(data, packet_offset::ORIGIN_POINT) != 0;
    if (copy == 0) {
      Add(findings, packet_offset::CAPABILITY_COPY, 0,
          point ? FindingKind::CapabilityCopyZeroFromPoint
                : FindingKind::CapabilityCopyZeroFromNode,
          FormatText("the capability word's validation copy is 0 (the word is 0x%04X): readers "
                     "take the packet for plain Type 2, its zones and points at 46 to 52 "
                     "unread%s",
                     word, point ? ", the point's address among them" : ""));
      return;
    }
    // Read as plain Type 2, a point's packet comes from its boss node.
    Add(findings, packet_offset::CAPABILITY_COPY, 0,
        point ? FindingKind::CapabilityMismatch : FindingKind::CapabilityMismatchFromNode,
        FormatText("the capability word 0x%04X and its validation copy 0x%04X do not agree%s", word,
                   copy, point ? ", in a point's packet" : ""));
    return;
  }
  if (!IsTypeTwoPlus(data)) return;
  // Both pairs of zones are the packet's: hpt reads the first, crashmail
  // the second.
  using namespace packet_offset;
  const struct {
    std::size_t first, second;
    FindingKind kind;
    const char* which;
  } pairs[] = {{ORIGIN_ZONE, ORIGIN_ZONE_2PLUS, FindingKind::OriginZonesDisagree, "origin"},
               {DESTINATION_ZONE, DESTINATION_ZONE_2PLUS, FindingKind::DestinationZonesDisagree,
                "destination"}};
  for (const auto& pair : pairs) {
    const unsigned first = PacketWord(data, pair.first), second = PacketWord(data, pair.second);
    // A zone of 0 is none: the reader takes the other one.
    if (first == second || first == 0 || second == 0) continue;
    // An origin zone at 34 that is the destination's, the one at 46 not:
    // hpt reads the likely one, crashmail the other.
    FindingKind kind = pair.kind;
    if (pair.kind == FindingKind::OriginZonesDisagree &&
        first == PacketWord(data, DESTINATION_ZONE) &&
        first == PacketWord(data, DESTINATION_ZONE_2PLUS)) {
      kind = FindingKind::OriginZoneCrashmailMisreads;
    }
    if (pair.kind == FindingKind::DestinationZonesDisagree &&
        first == PacketWord(data, ORIGIN_ZONE) && first == PacketWord(data, ORIGIN_ZONE_2PLUS)) {
      kind = FindingKind::DestinationZoneCrashmailMisreads;
    }
    Add(findings, pair.first, 0, kind,
        FormatText("the %s zone at offset %zu is %u, at %zu it is %u", pair.which, pair.first,
                   first, pair.second, second));
  }
}

}  // namespace header_facts

NameProblem JudgePacketName(std::string_view path) {
  const PathParts parts = SplitPath(path, kNativePathStyle);
  // A packet a tosser refused and renamed (crashmail appends .bad, hpt puts
  // .bad, .sec or .ntu for .pkt) is judged as it was tossed: what its
  // sysop wants to know is why, and what a toss of it as a .pkt does.
  for (const char* refused : {".bad", ".sec", ".ntu"}) {
    if (parts.extension.size() == 4 &&
        StartsWithIgnoringCase(parts.extension.data(), 4, refused, 4)) {
      const std::string_view before = path.substr(0, path.size() - 4);
      const std::string tossed(before);
      const PathParts inner = SplitPath(before, kNativePathStyle);
      const bool pkt = inner.extension.size() == 4 &&
                       StartsWithIgnoringCase(inner.extension.data(), 4, ".pkt", 4);
      return JudgePacketName(pkt ? tossed : tossed + ".pkt");
    }
  }
  const bool pkt =
      parts.extension.size() == 4 && StartsWithIgnoringCase(parts.extension.data(), 4, ".pkt", 4);
  if (!pkt) {
    return {FindingKind::NameNoTosserTosses, "the file's name does not end in \".pkt\""};
  }
  if (parts.name.size() == 8) return {};
  return {FindingKind::NameCrashmailSkips, "the file's name is not eight characters and \".pkt\""};
}

std::string PacketNameNote(std::string_view path) {
  return JudgePacketName(path).text;
}
