// Decimal conversion: the results of atoi on 64-bit Linux, without overflow.
#include "report/number.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decode/fields.h"
#include "fast_paths.h"
#include "report/json.h"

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
    // Eight digits at a time where eight are at hand: blocks cut short by
    // each neighbour of the digits ('/', ':'), by a byte whose low half is a
    // digit's and by a terminator, and blocks whose digits carry nothing
    // into their neighbours.
    {"1765800001", 1765800001},
    {"12345678", 12345678},
    {"1234567/9", 1234567},
    {"1234567:9", 1234567},
    {"1234567\xb9", 1234567},
    {"1234567", 1234567},  // and with its terminator, a block of eight
    {"12345678-123", 12345678},
    {"99999999", 99999999},
    {"09999999999999990", 1874919414},    // 9999999999999990: its low 32 bits
    {"1234567812345678912", 1644088384},  // nineteen digits: two blocks, then one at a time
    {"  -1234567890", -1234567890},
    {"1234567:90", 1234567},
    {"123/5678901", 123},
    {"1234\xb0"
     "6789",
     1234},
    {"\xb9"
     "2345678",
     0},
    {"1234567 8", 1234567},
};

TEST(DecimalValue, MatchesAtoi) {
  for (const NumberCase &c : numberCases) EXPECT_EQ(decimalValue(c.text), c.expected) << c.text;
}

// In 64 bits (for times): the same saturated value, not cut to 32 bits.
TEST(DecimalValue, WideKeepsAllSixtyFourBits) {
  struct WideCase {
    const char *text;
    std::int64_t expected;
  };
  const WideCase cases[] = {
      {"2147483648", 2147483648},  // 2038-01-19 03:14:08
      {"4294967297", 4294967297},
      {"-2147483649", -2147483649},
      {"99999999999999999999999", INT64_MAX},
      {"-99999999999999999999999", INT64_MIN},
      {"  +1799014400.75", 1799014400},
      {"", 0},
  };
  for (const WideCase &c : cases) {
    EXPECT_EQ(wideDecimalValue(c.text), c.expected) << c.text;
    EXPECT_EQ(wideDecimalValue(c.text, std::strlen(c.text)), c.expected) << c.text;
  }
  // Its low 32 bits are what atoi gives.
  for (const NumberCase &c : numberCases)
    EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(wideDecimalValue(c.text))), c.expected) << c.text;
}

// Read where it stands, a number is what its copy holds: the whole text
// whatever follows it, and every cut of it as the copy of that cut.
TEST(DecimalValue, InPlaceReadsWhatACopyHolds) {
  for (const NumberCase &c : numberCases) {
    const std::size_t length = std::strlen(c.text);
    EXPECT_EQ(decimalValue(c.text, length), c.expected) << c.text;
    // Digits and white space after the length are not part of the number.
    const std::string followed = std::string(c.text) + "987 6";
    EXPECT_EQ(decimalValue(followed.c_str(), length), c.expected) << c.text;
    for (std::size_t cut = 0; cut <= length; ++cut) {
      const std::string copy(c.text, cut);
      EXPECT_EQ(decimalValue(followed.c_str(), cut), decimalValue(copy.c_str())) << c.text << " cut at " << cut;
    }
    // A terminator before the length ends the text as it ends the copy.
    EXPECT_EQ(decimalValue(c.text, length + 1), c.expected) << c.text;
  }
}

// A number in a report's value, read where it stands, is what decimalValue
// reads from the value's copy: cut at the copy's capacity, a quoted value
// read from after its quote, and white space that the copy shows as '.'
// (LF to CR) ending the number before it begins.
TEST(DecimalValue, AFoundValueReadsAsItsCopy) {
  struct FoundNumberCase {
    const char *text;
    std::size_t capacity;
    std::int32_t expected;
  };
  const FoundNumberCase cases[] = {
      {R"("time":1700000000,"port":3)", 20, 1700000000},
      {R"("time":"1700000000")", 20, 1700000000},
      {"\"time\":\" \t-17xyz\"", 20, -17},
      {"\"time\":\"\n5\"", 20, 0},
      {"\"time\":\" \r5\"", 20, 0},
      {"\"time\":\"\x0b"
       "5\"",
       20, 0},
      {R"("time":"+8")", 20, 8},
      {R"("time":"4294967297")", 20, 1},
      {R"("time":"00000000000000000042999")", 20, 42},  // the copy holds twenty digits
      {R"("time":00000000000000000042999)", 20, 42},
      {R"("time":"123456")", 3, 123},
      {R"("time":"   123456")", 5, 12},
      {R"("time":123456)", 0, 0},
      {R"("time":"")", 20, 0},
      {R"("time":)", 20, 0},
      {R"("time":"12)", 20, 12},  // unterminated: the value runs to the end
      {R"("timer":5)", 20, 0},    // absent
      {R"("time":-2147483649)", 20, 2147483647},
      {R"("time":"99999999999999999999")", 20, -1},
  };
  for (const bool fast : {true, false}) {
    useFastPaths(fast);
    for (const FoundNumberCase &c : cases) {
      const FoundValue found = json_findValue(c.text, "time");
      EXPECT_EQ(foundValueNumber(found, c.capacity), c.expected)
          << (fast ? "fast" : "plain") << ": " << c.text << " capacity " << c.capacity;
      EXPECT_EQ(foundValueNumberOfCopy(found, c.capacity), c.expected) << c.text << " capacity " << c.capacity;
      const std::int64_t wide = foundValueWideNumber(found, c.capacity);
      EXPECT_EQ(wide, foundValueWideNumberOfCopy(found, c.capacity)) << c.text << " capacity " << c.capacity;
      EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(wide)), c.expected) << c.text;
    }
  }
  useFastPaths(true);
}

}  // namespace
