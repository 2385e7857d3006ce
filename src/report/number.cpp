// Overflow-safe decimal conversion with atoi's results.
#include "report/number.h"

#include <limits>

#include "report/ascii.h"

namespace {

// The conversion itself, over the characters at `p` for which `within`
// holds: a terminator ends the text anyway (it is neither white space, a
// sign nor a digit), so a terminated text needs no other bound.
template <typename Within>
[[gnu::always_inline]] inline std::int32_t convert(const unsigned char *p, Within within) {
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
  for (int n = 0; n < SafeDigits && within(p) && *p >= '0' && *p <= '9'; ++n, ++p)
    magnitude = magnitude * 10 + (*p - '0');
  for (; within(p) && *p >= '0' && *p <= '9'; ++p) {
    const unsigned digit = *p - '0';
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  const std::uint64_t value = negative ? std::uint64_t{0} - magnitude : magnitude;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

std::int32_t decimalValue(const char *text) {
  return convert(reinterpret_cast<const unsigned char *>(text), [](const unsigned char *) { return true; });
}

std::int32_t decimalValue(const char *text, std::size_t length) {
  const auto *const end = reinterpret_cast<const unsigned char *>(text) + length;
  return convert(reinterpret_cast<const unsigned char *>(text), [end](const unsigned char *p) { return p < end; });
}
