// FidoNet node addresses, zone:net/node.point.
#pragma once

#include <cstdint>

inline constexpr std::int16_t ADDR_ANY = -1;  // the text gave "*" here
inline constexpr std::int16_t ADDR_BAD = -2;  // the text is not an address

struct NodeAddress {
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t point = 0;
};

// Fills address from text. Components the text does not reach stay 0; a
// wildcard sets its component and all after it to ADDR_ANY; anything that is
// not an address sets all four to ADDR_BAD. A blank ends the text. Null text
// is not an address.
void ParseNodeAddress(NodeAddress& address, const char* text);

// True when no component is a marker: the address can go into a packet.
bool IsConcreteAddress(const NodeAddress& address);
