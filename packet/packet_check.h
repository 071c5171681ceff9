// Judging a packet from any program the way the tossers Linux nodes run
// would: errors make a tosser file the whole packet as bad; warnings are for
// packets it takes, where something downstream suffers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/node_address.h"

enum class FindingLevel { Warning, Error };

struct PacketFinding {
  std::size_t offset;
  int message;  // from 1; 0 when the finding is about the packet as a whole
  FindingLevel level;
  std::string reason;  // a sentence that names the consequence
};

using FindingSink = std::function<void(const PacketFinding&)>;

// Hands every finding to sink, in the order of their offsets, as soon as
// the message it belongs to has been judged.
void CheckPacket(const unsigned char* data, std::size_t size, const FindingSink& sink);

// Every finding, in the order of their offsets.
std::vector<PacketFinding> CheckPacket(const unsigned char* data, std::size_t size);

// What the check says of a packet file's name: "" for a name crashmail
// tosses (eight characters and ".pkt" in any case); otherwise a note of
// what crashmail does with the file.
std::string PacketNameNote(std::string_view path);

// What the check says of an echomail's origin line (" * Origin: ...", or
// empty when it has none), for a packet from packetOrigin whose message
// header gives messageNode's net and node: "" when its address is theirs.
std::string OriginLineProblem(std::string_view line, const NodeAddress& packetOrigin,
                              const NodeAddress& messageNode, bool typeTwoPlus);
