// Block framing step: stores sixteen bytes at a time with SSE2 and notes the
// quotes among them, up to the first byte that the byte-wise framing must see.
// Included only by the framing; a build with ZELKTRACE_PORTABLE, or for a
// machine without SSE2, leaves every byte to the plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

// The run of ordinary bytes the framing is storing.
struct StoreRun {
  const unsigned char *p;  // next byte to take
  std::size_t length;      // characters stored in the report so far
  std::size_t count;       // quotes noted so far
  unsigned inString;       // 1 inside a string
};

#if defined(__SSE2__) && !defined(ZELKTRACE_PORTABLE)
#define ZELKTRACE_BLOCK_FRAMING 1
#include <emmintrin.h>

#include <array>
#include <bit>

namespace block_framing {

inline constexpr std::ptrdiff_t Block = 16;
inline constexpr std::size_t QuotesWithoutBranches = 4;
// The number of bits set in a byte (the machine need not count them itself).
inline constexpr std::array<std::uint8_t, 256> QuotesIn = [] {
  std::array<std::uint8_t, 256> counts{};
  for (std::size_t bits = 0; bits < counts.size(); ++bits)
    counts[bits] = static_cast<std::uint8_t>(std::popcount(bits));
  return counts;
}();

}  // namespace block_framing

// Sixteen bytes at a time, while that many remain before `limit`: all are
// stored, those before the first brace, backslash or NUL byte are taken, and
// the quotes among them noted. Stops at the block that holds such a byte.
inline void storeBlocks(StoreRun &run, const unsigned char *limit, char *out, std::uint16_t *quotes) {
  using namespace block_framing;
  const __m128i openBrace = _mm_set1_epi8('{');
  const __m128i closeBrace = _mm_set1_epi8('}');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i nul = _mm_setzero_si128();
  const __m128i quoteByte = _mm_set1_epi8('"');
  while (limit - run.p >= Block) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(run.p));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + run.length), bytes);
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, openBrace), _mm_cmpeq_epi8(bytes, closeBrace)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, nul)))));
    const unsigned taken = stops != 0 ? static_cast<unsigned>(std::countr_zero(stops)) : unsigned{Block};
    unsigned quoteBits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quoteByte))) & ((1U << taken) - 1);
    const std::size_t found = std::size_t{QuotesIn[quoteBits & 0xFFU]} + QuotesIn[quoteBits >> 8];
    // Noted without branches for the usual few quotes; the offsets
    // written past the count are overwritten later.
    for (std::size_t k = 0; k < QuotesWithoutBranches; ++k) {
      quotes[run.count + k] =
          static_cast<std::uint16_t>(run.length + static_cast<std::size_t>(std::countr_zero(quoteBits)));
      quoteBits &= quoteBits - 1;
    }
    for (std::size_t k = QuotesWithoutBranches; k < found; ++k) {
      quotes[run.count + k] =
          static_cast<std::uint16_t>(run.length + static_cast<std::size_t>(std::countr_zero(quoteBits)));
      quoteBits &= quoteBits - 1;
    }
    run.count += found;
    run.inString ^= static_cast<unsigned>(found) & 1U;
    run.length += taken;
    run.p += taken;
    if (stops != 0) break;
  }
}

#endif
