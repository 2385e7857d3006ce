// Block framing step: classifies sixty-four bytes at a time with SSE2 into
// masks of quotes, braces and the bytes the byte-wise framing must see, and
// stores the report from them, nested braces included.
// Included only by the framing; a build with ZELKTRACE_PORTABLE, or for a
// machine without SSE2, leaves every byte to the plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

// The run of bytes the framing is storing.
struct StoreRun {
  const unsigned char *p;  // next byte to take
  std::size_t length;      // characters stored in the report so far
  std::size_t count;       // quotes noted so far
  unsigned inString;       // 1 inside a string
  std::int32_t depth;      // nesting depth: 1 at the report's own level
};

#if defined(__SSE2__) && !defined(ZELKTRACE_PORTABLE)
#define ZELKTRACE_BLOCK_FRAMING 1
#include <emmintrin.h>

#include <bit>

namespace block_framing {

inline constexpr std::ptrdiff_t Block = 64;  // bytes classified at once: one bit each in a word
inline constexpr std::ptrdiff_t Lane = 16;   // bytes in one SSE2 register
inline constexpr std::size_t QuotesPerRound = 4;
inline constexpr std::uint64_t TopBit = std::uint64_t{1} << (Block - 1);

// The bytes of a block by what they mean to the framing, a bit per byte,
// the first byte in the lowest bit.
struct BlockMasks {
  std::uint64_t quotes = 0;
  std::uint64_t opens = 0;
  std::uint64_t closes = 0;
  std::uint64_t stops = 0;  // backslashes and NUL bytes: left to the byte-wise step
};

[[gnu::always_inline]] inline std::uint64_t laneBits(__m128i matches, int lane) {
  return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(matches))} << (Lane * lane);
}

// Copies the block to `out` and classifies it.
[[gnu::always_inline]] inline BlockMasks classify(const unsigned char *p, char *out) {
  const __m128i quoteByte = _mm_set1_epi8('"');
  const __m128i openBrace = _mm_set1_epi8('{');
  const __m128i closeBrace = _mm_set1_epi8('}');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i nul = _mm_setzero_si128();
  BlockMasks m;
  const auto lane = [&](int at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + Lane * at));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + Lane * at), bytes);
    m.quotes |= laneBits(_mm_cmpeq_epi8(bytes, quoteByte), at);
    m.opens |= laneBits(_mm_cmpeq_epi8(bytes, openBrace), at);
    m.closes |= laneBits(_mm_cmpeq_epi8(bytes, closeBrace), at);
    m.stops |= laneBits(_mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, nul)), at);
  };
  lane(0);
  lane(1);
  lane(2);
  lane(3);
  return m;
}

// Each bit becomes the parity of the bits up to and including it: set where
// an odd number of quotes has been seen, that is inside a string.
constexpr std::uint64_t prefixParity(std::uint64_t x) {
  for (unsigned shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}
static_assert(prefixParity(0b1001000) == 0b0111000);

// Bits set, by shifts and adds (the machine need not count them itself).
constexpr std::uint64_t bitsSet(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return (x * 0x0101010101010101ULL) >> 56;
}
static_assert(bitsSet(0) == 0 && bitsSet(~0ULL) == 64 && bitsSet(0x8000000000000101ULL) == 3);

}  // namespace block_framing

// Sixty-four bytes at a time, while that many remain before `limit`: all
// are stored, and those before the first backslash or NUL byte, or before
// the brace that closes the report, are taken, with their quotes noted and
// the braces outside strings counted. Stops at the block that holds such a
// byte, which the byte-wise step then takes.
inline void storeBlocks(StoreRun &run, const unsigned char *limit, char *out, std::uint16_t *quotes) {
  using namespace block_framing;
  while (limit - run.p >= Block) {
    const BlockMasks m = classify(run.p, out + run.length);
    unsigned taken = m.stops != 0 ? static_cast<unsigned>(std::countr_zero(m.stops)) : unsigned{Block};
    const std::uint64_t before = taken < Block ? (std::uint64_t{1} << taken) - 1 : ~std::uint64_t{0};
    std::uint64_t braces = (m.opens | m.closes) & before;
    if (braces != 0) {
      // A brace counts outside strings only; no backslash comes before it.
      const std::uint64_t inside = prefixParity(m.quotes) ^ (run.inString != 0 ? ~std::uint64_t{0} : 0);
      for (braces &= ~inside; braces != 0; braces &= braces - 1) {
        const auto at = static_cast<unsigned>(std::countr_zero(braces));
        if ((m.closes >> at & 1U) == 0) {
          ++run.depth;
        } else if (run.depth == 1) {  // the report's own closing brace
          taken = at;
          break;
        } else {
          --run.depth;
        }
      }
    }
    // Noted four at a time without a test for each; the offsets written
    // past the count are overwritten later (the count stays below the
    // length, so they stay within the array). The top bit, set for the
    // count of trailing zeros only, spares it a test for none.
    std::uint64_t quoteBits = m.quotes & (taken < Block ? (std::uint64_t{1} << taken) - 1 : ~std::uint64_t{0});
    const std::size_t found = bitsSet(quoteBits);
    std::uint16_t *noted = quotes + run.count;
    for (std::size_t k = 0; k < found; k += QuotesPerRound, noted += QuotesPerRound) {
#pragma GCC unroll 4
      for (std::size_t i = 0; i < QuotesPerRound; ++i) {
        noted[i] = static_cast<std::uint16_t>(run.length + static_cast<std::size_t>(std::countr_zero(quoteBits | TopBit)));
        quoteBits &= quoteBits - 1;
      }
    }
    run.count += found;
    run.inString ^= static_cast<unsigned>(found) & 1U;
    run.length += taken;
    run.p += taken;
    if (taken < Block) break;
  }
}

#endif
