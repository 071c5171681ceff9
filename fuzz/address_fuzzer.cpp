// Arbitrary text as a node address.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/node_address.h"

namespace {

NodeAddress Parse(const std::string& text) {
  NodeAddress address{7, 7, 7, 7};
  ParseNodeAddress(address, text.c_str());
  return address;
}

bool Same(const NodeAddress& a, const NodeAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  const NodeAddress address = Parse(text);

  // A blank ends the address: what follows it never counts.
  if (!Same(address, Parse(text.substr(0, text.find(' '))))) std::abort();

  // An address read back from its own written form is the same address.
  if (address.zone >= 0 && address.net >= 0 && address.node >= 0 && address.point >= 0) {
    if (!Same(address, Parse(FormatNodeAddress(address).text))) std::abort();
  }
  return 0;
}
