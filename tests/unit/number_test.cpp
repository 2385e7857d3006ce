// Decimal conversion: the results of atoi on 64-bit Linux, without overflow.
#include "report/number.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase {
  const char *text;
  std::int32_t expected;
};

const NumberCase numberCases[] = {
    {"42", 42},
    {"  \t\n-17xyz", -17},
    {"+8", 8},
    {"", 0},
    {"abc", 0},
    {"- 5", 0},
    {"2147483647", 2147483647},
    {"2147483648", -2147483648},  // past 32 bits: the low 32 bits are kept
    {"4294967296", 0},
    {"4294967297", 1},
    {"-2147483649", 2147483647},
    {"9223372036854775807", -1},      // 2^63 - 1
    {"99999999999999999999999", -1},  // saturates at 2^63 - 1
    {"-9223372036854775808", 0},      // -2^63
    {"-99999999999999999999999", 0},  // saturates at -2^63
    {"1700000000.5", 1700000000},
    // Around the eighteenth digit, where saturating starts to be tested.
    {"999999999999999999", -1486618625},
    {"9223372036854775808", -1},  // 2^63: saturates
    {"-9223372036854775809", 0},  // saturates at -2^63
    {"0000000000000000000042", 42},
};

TEST(DecimalValue, MatchesAtoi) {
  for (const NumberCase &c : numberCases) EXPECT_EQ(decimalValue(c.text), c.expected) << c.text;
}

}  // namespace
