// The packet file: a Type 2 packet (FTS-0001) with the Type 2+ header
// (FSC-0039, FSC-0048) holding one packed message, then two zero bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "config/settings.h"
#include "packet/packet_format.h"
#include "support/heap_text.h"
#include "support/output_file.h"
#include "support/platform.h"

struct PacketHeader {
  std::array<std::uint8_t, PACKET_HEADER_SIZE> bytes{};
};

PacketHeader BuildPacketHeader(const PostSettings& settings, const ClockReading& clock);

// directory as stored, then the calendar time as eight upper-case hex
// digits, then ".PKT".
inline constexpr std::size_t PACKET_FILE_NAME_LENGTH = 12;  // "2F3A1B4C.PKT"
HeapText BuildPacketName(const char* directory, std::uint32_t calendarTime);

void WritePacketHeader(OutputFile& out, const PacketHeader& header);

// The two zero bytes (a message type of 0) that end the packet.
void WritePacketEnd(OutputFile& out);
