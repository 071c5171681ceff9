#include "config/node_address.h"

#include <cstddef>
#include <initializer_list>

#include "support/format_text.h"

namespace {

bool EndsHere(const char* p) {
  return *p == '\0' || *p == ' ';
}

// Reads a run of digits in wrapping 16-bit arithmetic, as the packet's words
// hold them: 65535 comes out as -1. *digits counts them; *wrapped is set
// when the number is above 32767.
std::int16_t ReadNumber(const char*& p, std::size_t* digits, bool* wrapped) {
  std::uint16_t value = 0;
  unsigned long whole = 0;
  const char* start = p;
  while (*p >= '0' && *p <= '9') {
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(*p - '0'));
    // Stops growing once past 32767, so a long run of digits cannot overflow it. For 70000, whole
    // ends at 70000 while value wraps to 4464.
    if (whole <= 32767) whole = whole * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  *digits = static_cast<std::size_t>(p - start);
  // Set but never cleared, so one flag can gather the answer over all components.
  if (whole > 32767) *wrapped = true;
  return static_cast<std::int16_t>(value);
}

void SetAll(NodeAddress& address, std::int16_t value) {
  address.zone = address.net = address.node = address.point = value;
}

}  // namespace

void ParseNodeAddress(NodeAddress& address, const char* text, AddressReading* reading) {
  AddressReading read;
  SetAll(address, 0);
  if (text == nullptr) return SetAll(address, ADDR_BAD);
  const char* p = text;
  if (*p == '*') return SetAll(address, ADDR_ANY);

  // Each component after the zone: its separator, then a wildcard or digits.
  std::int16_t* const later[] = {&address.net, &address.node, &address.point};
  const char separators[] = {':', '/', '.'};

  std::size_t digits = 0;
  address.zone = ReadNumber(p, &digits, &read.wrapped);
  // Holds until digits are read for the node: "2:250" and "2:250/" both leave it true.
  read.lacksNode = true;
  for (int i = 0; i < 3; ++i) {
    if (EndsHere(p)) break;
    if (*p != separators[i]) return SetAll(address, ADDR_BAD);
    ++p;
    if (*p == '*') {
      // "2:*" gives zone 2 and ADDR_ANY for the rest; text after the "*" is not looked at, and
      // reading is left as it was.
      for (int j = i; j < 3; ++j)
        *later[j] = ADDR_ANY;
      return;
    }
    *later[i] = ReadNumber(p, &digits, &read.wrapped);
    if (i == 1 && digits > 0) read.lacksNode = false;
  }
  if (!EndsHere(p)) return SetAll(address, ADDR_BAD);
  if (reading != nullptr) *reading = read;
}

NodeAddressText FormatNodeAddress(const NodeAddress& address, bool withPoint) {
  // Four 16-bit numbers with their signs and separators fit the text.
  NodeAddressText written;
  char* end = PutDecimal(written.text, address.zone);
  *end++ = ':';
  end = PutDecimal(end, address.net);
  *end++ = '/';
  end = PutDecimal(end, address.node);
  if (withPoint) {
    *end++ = '.';
    end = PutDecimal(end, address.point);
  }
  *end = '\0';
  return written;
}

bool IsConcreteAddress(const NodeAddress& address) {
  for (std::int16_t component : {address.zone, address.net, address.node, address.point}) {
    // A wrapped number can equal a marker: 65535 reads as -1 and 65534 as -2, so both are refused
    // here.
    if (component == ADDR_ANY || component == ADDR_BAD) return false;
  }
  return true;
}

namespace {

// A run of one to five digits worth at most ADDR_STRICT_LIMIT.
bool ReadStrictNumber(const char*& p, std::int16_t* value) {
  long number = 0;
  const char* start = p;
  while (*p >= '0' && *p <= '9') {
    number = number * 10 + (*p - '0');
    if (number > ADDR_STRICT_LIMIT) return false;
    ++p;
  }
  *value = static_cast<std::int16_t>(number);
  return p != start;
}

}  // namespace

bool ParseStrictNodeAddress(NodeAddress& address, const char* text) {
  if (text == nullptr) return false;
  NodeAddress parsed;
  const char* p = text;
  if (!ReadStrictNumber(p, &parsed.zone) || *p++ != ':') return false;
  if (!ReadStrictNumber(p, &parsed.net) || *p++ != '/') return false;
  if (!ReadStrictNumber(p, &parsed.node)) return false;
  if (*p == '.') {
    ++p;
    if (!ReadStrictNumber(p, &parsed.point)) return false;
  }
  // A trailing blank fails here, though ParseNodeAddress takes it as the end of the text.
  if (*p != '\0') return false;
  address = parsed;
  return true;
}
