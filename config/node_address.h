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
//
// When reading is given, it tells what the text's writer may not have meant,
// though the address is taken as it is.
struct AddressReading {
  bool wrapped = false;    // a number above 32767, wrapped around in 16 bits
  bool lacksNode = false;  // the text ends before the node's number
};
void ParseNodeAddress(NodeAddress& address, const char* text, AddressReading* reading = nullptr);

// An address written out, "zone:net/node.point", the point always given (as
// MSGID lines and the log show it): 2:250/100.0; without the point,
// "zone:net/node", as INTL lines give a node.
struct NodeAddressText {
  char text[32];
};
NodeAddressText FormatNodeAddress(const NodeAddress& address, bool withPoint = true);

// True when no component is a marker: the address can go into a packet.
bool IsConcreteAddress(const NodeAddress& address);

// The largest number a strict address takes: the INTL, FMPT and TOPT lines
// write components as signed 16-bit numbers.
inline constexpr int ADDR_STRICT_LIMIT = 32767;

// Parses an address given on the command line, where a wrong one sends
// private mail to the wrong system: zone:net/node or zone:net/node.point
// and nothing else, every number written out and at most ADDR_STRICT_LIMIT.
// False, with address untouched, otherwise.
bool ParseStrictNodeAddress(NodeAddress& address, const char* text);
