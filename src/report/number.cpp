// Overflow-safe decimal conversion with atoi's results.
#include "report/number.h"

#include <bit>
#include <cstring>
#include <limits>

#include "fast_paths.h"
#include "report/ascii.h"

namespace {

// Eight characters read as one word, the first in the lowest byte.
constexpr std::size_t WordDigits = 8;
std::uint64_t loadCharacters(const unsigned char *p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Whether each byte of the word is a digit: its high half is 3, and stays
// 3 when 6 is added (which carries out of every byte above '9').
constexpr bool allDigits(std::uint64_t word) {
  constexpr std::uint64_t highHalves = 0xF0F0F0F0F0F0F0F0ULL;
  return ((word & highHalves) | ((word + 0x0606060606060606ULL) & highHalves) >> 4) == 0x3333333333333333ULL;
}

// The number that eight digits make, the first the most significant: each
// step makes numbers of twice as many digits out of neighbouring pairs.
constexpr std::uint64_t eightDigits(std::uint64_t word) {
  word = (word & 0x0F0F0F0F0F0F0F0FULL) * (256 * 10 + 1) >> 8;
  word = (word & 0x00FF00FF00FF00FFULL) * (65536 * 100 + 1) >> 16;
  return (word & 0x0000FFFF0000FFFFULL) * ((std::uint64_t{10000} << 32) + 1) >> 32;
}
static_assert(allDigits(0x3938373635343332ULL) && !allDigits(0x3938373635343A32ULL) &&
              !allDigits(0x39383736352F3432ULL) && eightDigits(0x3938373635343332ULL) == 23456789);

// The conversion itself, over the characters at `p` for which `within`
// holds: a terminator ends the text anyway (it is neither white space, a
// sign nor a digit), so a terminated text needs no other bound. When
// `readable` is not null the characters before it may be read eight at a
// time, and a number of eight digits or more (a time stamp has ten) takes
// its first eight in one step.
template <typename Within>
[[gnu::always_inline]] inline std::int32_t convert(const unsigned char *p, Within within,
                                                   const unsigned char *readable) {
  while (within(p) && isAsciiSpace(*p)) ++p;
  bool negative = false;
  if (within(p) && (*p == '+' || *p == '-')) negative = *p++ == '-';

  // Magnitude, saturating at the 64-bit limit for the sign (2^63 - 1 or 2^63).
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
  std::uint64_t magnitude = 0;
  int n = 0;
  if (readable != nullptr && readable - p >= static_cast<std::ptrdiff_t>(WordDigits)) {
    if (const std::uint64_t word = loadCharacters(p); allDigits(word)) {
      magnitude = eightDigits(word);
      n = static_cast<int>(WordDigits);
      p += WordDigits;
    }
  }
  // Eighteen digits cannot reach the limit, so they need no test; the rest
  // saturate.
  constexpr int SafeDigits = std::numeric_limits<std::int64_t>::digits10;
  for (; n < SafeDigits && within(p) && *p >= '0' && *p <= '9'; ++n, ++p) magnitude = magnitude * 10 + (*p - '0');
  for (; within(p) && *p >= '0' && *p <= '9'; ++p) {
    const unsigned digit = *p - '0';
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  const std::uint64_t value = negative ? std::uint64_t{0} - magnitude : magnitude;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

std::int32_t decimalValue(const char *text) {
  return convert(
      reinterpret_cast<const unsigned char *>(text), [](const unsigned char *) { return true; }, nullptr);
}

std::int32_t decimalValue(const char *text, std::size_t length) {
  const auto *const end = reinterpret_cast<const unsigned char *>(text) + length;
  return convert(
      reinterpret_cast<const unsigned char *>(text), [end](const unsigned char *p) { return p < end; },
      fastPathsOn() ? end : nullptr);
}
