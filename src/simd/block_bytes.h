// Block bytes: what each instruction set's classification of a framing
// block finds, written once a byte at a time, the masks it gives as two
// words, and the bit count the masks are read with.
#pragma once

#include <bit>
#include <cstdint>

namespace simd {

// Bytes classified at once by the framing's block step (a bit each in a
// word), and bytes in one sixteen-byte register.
inline constexpr unsigned FramingBlock = 64;
inline constexpr unsigned Lane = 16;
inline constexpr unsigned LanesPerBlock = FramingBlock / Lane;
// Bytes whose quotes are noted at once: a byte of a mask.
inline constexpr unsigned QuoteGroup = 8;

// The framing's special bytes are found with one test rather than one per
// value: with the 0x20 bit set, "{", "\" and "}" become 0x7B to 0x7D (and
// so do "[", "]" and "|"); the lesser of the distance from 0x7B, wrapped to
// a byte, and the byte itself is at most 2 just for those and for the bytes
// 0 to 2. The same test a byte at a time:
constexpr bool sharesTheSpecialTest(unsigned byte) {
  const unsigned distance = ((byte | 0x20U) - '{') & 0xFFU;
  return (distance < byte ? distance : byte) <= 2;
}
static_assert([] {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool special =
        byte <= 2 || byte == '[' || byte == '\\' || byte == ']' || byte == '{' || byte == '|' || byte == '}';
    if (sharesTheSpecialTest(byte) != special) return false;
  }
  return true;
}());

// A block's quotes and specials as two words, a bit for each byte: what
// the instruction sets whose masks come whole give the framing.
struct WordBlockMasks {
  std::uint64_t quoteBits = 0;
  std::uint64_t specialBits = 0;

  bool hasSpecials() const { return specialBits != 0; }
  std::uint64_t specials() const { return specialBits; }
  std::uint64_t quotes() const { return quoteBits; }
  unsigned quoteGroup(unsigned group) const { return (quoteBits >> (QuoteGroup * group)) & 0xFFU; }
};

// std::countr_zero of a 64-bit mask. Where the machine's words are 32 bits
// the compiler makes that a call into its runtime library; two 32-bit
// counts are a few instructions in line.
[[gnu::always_inline]] inline unsigned trailingZeros(std::uint64_t mask) {
  if constexpr (sizeof(void *) < sizeof(std::uint64_t)) {
    const auto low = static_cast<std::uint32_t>(mask);
    return low != 0 ? static_cast<unsigned>(std::countr_zero(low))
                    : 32 + static_cast<unsigned>(std::countr_zero(static_cast<std::uint32_t>(mask >> 32)));
  } else {
    return static_cast<unsigned>(std::countr_zero(mask));
  }
}

}  // namespace simd
