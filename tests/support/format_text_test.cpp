/*
 * Runs the decimal and hexadecimal digit writers over tables of values and expected texts. Both
 * return the end of what they wrote into the caller's buffer, so the strings compared are built
 * from two pointers, without a terminating zero.
 */
#include "support/format_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The digits the packet names, addresses and control lines are made of,
// as printf would write them.
TEST(FormatText, PutsDecimalAndHexDigits) {
  struct DecimalCase {
    long long value;
    const char* text;
  };
  for (const DecimalCase& c : {DecimalCase{0, "0"}, DecimalCase{7, "7"}, DecimalCase{-1, "-1"},
                               DecimalCase{32767, "32767"}, DecimalCase{-32768, "-32768"},
                               DecimalCase{LLONG_MIN, "-9223372036854775808"}}) {
    char out[24];
    const char* end = PutDecimal(out, c.value);
    EXPECT_EQ(std::string(static_cast<const char*>(out), end), c.text) << c.value;
  }
  struct HexCase {
    unsigned long long value;
    int width;
    bool upper;
    const char* text;
  };
  // The width is a minimum: 0xABC at width 1 keeps its three digits, 0x1F at width 20 gets
  // eighteen zeros in front, and zero at width 0 still gives one digit.
  for (const HexCase& c :
       {HexCase{0, 8, true, "00000000"}, HexCase{0x6B3AE72B, 8, true, "6B3AE72B"},
        HexCase{0x6b3ae72b, 8, false, "6b3ae72b"}, HexCase{0xABC, 1, true, "ABC"},
        HexCase{0, 0, false, "0"}, HexCase{0xFEDCBA9876543210, 8, false, "fedcba9876543210"},
        HexCase{0x1F, 20, true, "0000000000000000001F"}}) {
    char out[24];
    const char* end = PutHex(out, c.value, c.width, c.upper);
    EXPECT_EQ(std::string(static_cast<const char*>(out), end), c.text) << c.text;
  }
}

}  // namespace
