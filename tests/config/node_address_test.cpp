/*
 * Feeds address texts to ParseNodeAddress and compares each part it stores, then asks
 * IsConcreteAddress whether the result can be used. Parts the text leaves out become 0, a star
 * sets its part and those after it to -1, and malformed text sets all four to -2.
 */
#include "config/node_address.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
  const char* text;
  int zone, net, node, point;
  bool accepted;
};

TEST(NodeAddress, ParsesTheTable) {
  const AddressCase cases[] = {
      {"2:250/100.7", 2, 250, 100, 7, true},
      {"2:250/100", 2, 250, 100, 0, true},
      {"2:250/100 note", 2, 250, 100, 0, true},
      {"2:250", 2, 250, 0, 0, true},
      {"2", 2, 0, 0, 0, true},
      {"2:", 2, 0, 0, 0, true},
      {"2:250/100.", 2, 250, 100, 0, true},
      {":250/100", 0, 250, 100, 0, true},
      {"", 0, 0, 0, 0, true},
      {"2: 250/100", 2, 0, 0, 0, true},  // a blank ends the text anywhere
      {"*", -1, -1, -1, -1, false},
      {"2:*", 2, -1, -1, -1, false},
      {"2:250/*", 2, 250, -1, -1, false},
      {"2:250/100.*", 2, 250, 100, -1, false},
      {"2:250/100.* x", 2, 250, 100, -1, false},
      {"2:25*", -2, -2, -2, -2, false},  // a star after digits is no wildcard
      {"2:250/100x", -2, -2, -2, -2, false},
      {"2/250", -2, -2, -2, -2, false},
      {"2:250/100.7.1", -2, -2, -2, -2, false},
      {"-1", -2, -2, -2, -2, false},
      {"+2:250/100", -2, -2, -2, -2, false},
      {"2:250/100\t", -2, -2, -2, -2, false},  // only the blank ends the text
      {"2:250\t/100", -2, -2, -2, -2, false},
      {"2:250/100\r", -2, -2, -2, -2, false},
      {"2:\xb2\x35\x30/1", -2, -2, -2, -2, false},  // no digits beyond 7 bits
      {"65535", -1, 0, 0, 0, false},                // wraps to the wildcard marker
      {"1:65534/1", 1, -2, 1, 0, false},            // wraps to the bad marker, in its own place
      {"2:32768/1", 2, -32768, 1, 0, true},
      {"2:65537/1", 2, 1, 1, 0, true},
  };
  for (const AddressCase& c : cases) {
    // No row expects a 9, so a part the parser failed to write would show up here.
    NodeAddress address{9, 9, 9, 9};
    ParseNodeAddress(address, c.text);
    EXPECT_EQ(address.zone, c.zone) << c.text;
    EXPECT_EQ(address.net, c.net) << c.text;
    EXPECT_EQ(address.node, c.node) << c.text;
    EXPECT_EQ(address.point, c.point) << c.text;
    // The markers decide, not the sign: 32768 is stored as -32768 and accepted, while 65534 wraps
    // to -2 and is refused.
    EXPECT_EQ(IsConcreteAddress(address), c.accepted) << c.text;
  }
}

// A null pointer is marked bad, unlike the empty string, which reads as 0:0/0.0 and is accepted.
TEST(NodeAddress, NoTextIsNotAnAddress) {
  NodeAddress address;
  ParseNodeAddress(address, nullptr);
  EXPECT_EQ(address.zone, ADDR_BAD);
  EXPECT_EQ(address.point, ADDR_BAD);
}

}  // namespace
