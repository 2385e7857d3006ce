// Overflow-safe decimal conversion with atoi's results.
#include "report/number.h"

#include <cstdint>
#include <limits>

#include "fast_paths.h"
#include "report/ascii.h"

namespace {

constexpr std::size_t BlockDigits = 8;

// The eight characters at `p` as the number they spell, when all of them
// are digits: a time stamp's ten digits are read mostly a block at a time
// rather than a digit at a time. The first character is the word's lowest
// byte, whatever the machine.
[[gnu::always_inline]] inline bool blockOfDigits(const unsigned char *p, std::uint64_t &value) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  std::uint64_t word = loadWord(p);
  // A digit is 0x30 to 0x39: its high half is 3, and still is with 6 added
  // (which carries into no other byte, as no byte of 0x30 to 0x3F overflows).
  constexpr std::uint64_t highHalves = ones * 0xF0;
  if ((word & highHalves) != ones * '0' || ((word + ones * 6) & highHalves) != ones * '0') return false;
  word -= ones * '0';
  // Neighbouring digits, then pairs, then fours, joined into one number.
  word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFULL;
  word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFULL;
  value = (word * 10000 + (word >> 32)) & 0xFFFFFFFFULL;
  return true;
}

// The conversion itself, over the characters at `p` for which `within`
// holds: a terminator ends the text anyway (it is neither white space, a
// sign nor a digit), so a terminated text needs no other bound. `readable`
// tells how many characters from `p` on are known to be within (none for
// a terminated text), for the block step.
template <typename Within, typename Readable>
[[gnu::always_inline]] inline std::int64_t convert(const unsigned char *p, Within within, Readable readable) {
  while (within(p) && isAsciiSpace(*p)) ++p;
  bool negative = false;
  if (within(p) && (*p == '+' || *p == '-')) negative = *p++ == '-';

  // Magnitude, saturating at the 64-bit limit for the sign (2^63 - 1 or 2^63).
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
  std::uint64_t magnitude = 0;
  // Eighteen digits cannot reach the limit, so they need no test (a time
  // stamp has ten); the rest saturate.
  constexpr int SafeDigits = std::numeric_limits<std::int64_t>::digits10;
  int n = 0;
  if (fastPathsOn())
    for (std::uint64_t block = 0;
         n + static_cast<int>(BlockDigits) <= SafeDigits && readable(p) >= BlockDigits && blockOfDigits(p, block);
         n += static_cast<int>(BlockDigits), p += BlockDigits)
      magnitude = magnitude * 100000000 + block;
  for (; n < SafeDigits && within(p) && *p >= '0' && *p <= '9'; ++n, ++p) magnitude = magnitude * 10 + (*p - '0');
  for (; within(p) && *p >= '0' && *p <= '9'; ++p) {
    const unsigned digit = *p - '0';
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  const std::uint64_t value = negative ? std::uint64_t{0} - magnitude : magnitude;
  return static_cast<std::int64_t>(value);
}

// atoi's result on 64-bit Linux: the low 32 bits of the saturated value.
std::int32_t low32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace

std::int32_t decimalValue(const char *text) { return low32(wideDecimalValue(text)); }

std::int32_t decimalValue(const char *text, std::size_t length) { return low32(wideDecimalValue(text, length)); }

std::int64_t wideDecimalValue(const char *text) {
  return convert(
      reinterpret_cast<const unsigned char *>(text), [](const unsigned char *) { return true; },
      [](const unsigned char *) { return std::size_t{0}; });
}

std::int64_t wideDecimalValue(const char *text, std::size_t length) {
  const auto *const end = reinterpret_cast<const unsigned char *>(text) + length;
  return convert(
      reinterpret_cast<const unsigned char *>(text), [end](const unsigned char *p) { return p < end; },
      [end](const unsigned char *p) { return static_cast<std::size_t>(end - p); });
}
