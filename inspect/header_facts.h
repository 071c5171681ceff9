// What a packet's header says to each tosser: the capability word and its
// copy, Type 2.2 domains read as zones and points, zones that disagree,
// a point's fake net. The judge (packet_check.cpp) adds these findings
// before it reads the first message.
#pragma once

#include <vector>

#include "inspect/packet_check.h"

namespace header_facts {

// A Type 2.2 header whose destination domain crashmail reads as the
// origin's zone: a zone at 46 that is not the one at 34.
bool CrashmailMisreadsZone(const unsigned char* header);

// The findings of a packet's 58-byte header.
void JudgeHeader(const unsigned char* header, std::vector<PacketFinding>& findings);

}  // namespace header_facts
