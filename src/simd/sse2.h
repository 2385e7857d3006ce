// SSE2: the sixteen-byte operations for x86 (every x86-64 machine has
// SSE2).
#pragma once

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simd/block_bytes.h"

namespace simd {

// Every instruction set gives these, under these names.
struct Sse2 {
  using Bytes = __m128i;

  // Sixteen bytes at `p`, at any alignment.
  [[gnu::always_inline]] static Bytes load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
  [[gnu::always_inline]] static void store(void *p, Bytes bytes) { _mm_storeu_si128(static_cast<__m128i *>(p), bytes); }
  // Eight bytes at `first` then eight at `second`, and back.
  [[gnu::always_inline]] static Bytes loadHalves(const void *first, const void *second) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(static_cast<const __m128i *>(first)),
                              _mm_loadl_epi64(static_cast<const __m128i *>(second)));
  }
  [[gnu::always_inline]] static void storeHalves(void *first, void *second, Bytes bytes) {
    _mm_storel_epi64(static_cast<__m128i *>(first), bytes);
    _mm_storel_epi64(static_cast<__m128i *>(second), _mm_unpackhi_epi64(bytes, bytes));
  }
  // Four bytes at `first` then four at `second` (the rest zero), and back.
  [[gnu::always_inline]] static Bytes loadQuarters(const void *first, const void *second) {
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, first, 4);
    std::memcpy(&b, second, 4);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
  }
  [[gnu::always_inline]] static void storeQuarters(void *first, void *second, Bytes bytes) {
    const auto a = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    const auto b = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
    std::memcpy(first, &a, 4);
    std::memcpy(second, &b, 4);
  }

  // The bytes as shown (shown.h): the control bytes found by comparison and
  // replaced by '.' in one blend.
  [[gnu::always_inline]] static Bytes shown(Bytes bytes) {
    const __m128i belowSpace = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    const __m128i tab = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i control = _mm_or_si128(_mm_andnot_si128(tab, belowSpace), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
    return _mm_or_si128(_mm_and_si128(control, _mm_set1_epi8('.')), _mm_andnot_si128(control, bytes));
  }

  // Whether any byte is below space or DEL: one that may not be shown as it
  // is.
  [[gnu::always_inline]] static bool hasControl(Bytes bytes) {
    const __m128i belowSpace = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    return _mm_movemask_epi8(_mm_or_si128(belowSpace, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)))) != 0;
  }

  // The bytes as the raw report shows them (`next` holds the sixteen bytes
  // after the first): as shown, but LF, and CR before LF, kept.
  [[gnu::always_inline]] static Bytes shownRaw(Bytes bytes, Bytes next) {
    const __m128i belowSpace = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    const __m128i lineEnd = _mm_or_si128(
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
        _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(next, _mm_set1_epi8('\n'))));
    const __m128i kept = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')), lineEnd);
    const __m128i control =
        _mm_or_si128(_mm_andnot_si128(kept, belowSpace), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
    return _mm_or_si128(_mm_and_si128(control, _mm_set1_epi8('.')), _mm_andnot_si128(control, bytes));
  }

  // Where the first NUL byte stands, 16 when none.
  [[gnu::always_inline]] static unsigned firstNul(Bytes bytes) {
    const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    return static_cast<unsigned>(std::countr_zero(ends | 1U << Lane));
  }

  // A framing block classified: its quotes, and the bytes that share the
  // special test (block_bytes.h), a bit per byte, the first byte lowest.
  struct BlockMasks {
    // The quotes, sixteen bits for each lane: kept apart, since noting them
    // takes eight bits at a time and the whole word is needed only for a
    // block with specials.
    std::array<std::uint32_t, LanesPerBlock> quoteLanes{};
    // The specials inverted, as the test gives them: all ones when none.
    std::uint64_t ordinary = ~std::uint64_t{0};

    bool hasSpecials() const { return ordinary != ~std::uint64_t{0}; }
    std::uint64_t specials() const { return ~ordinary; }
    std::uint64_t quotes() const {
      std::uint64_t word = 0;
      for (unsigned lane = 0; lane < LanesPerBlock; ++lane) word |= std::uint64_t{quoteLanes[lane]} << (Lane * lane);
      return word;
    }
    // The quotes of group `group` (eight bytes), one bit each.
    unsigned quoteGroup(unsigned group) const {
      const std::uint32_t lane = quoteLanes[group / 2];
      return group % 2 == 0 ? lane & 0xFFU : lane >> QuoteGroup;
    }
  };

  // Copies the block at `p` to `out` and classifies it. The special test:
  // adding 0x7D with saturation to the lesser of the distance and the byte
  // sets the top bit of every byte that is not special, so the movemask
  // gives the specials inverted.
  [[gnu::always_inline]] static BlockMasks classifyBlock(const unsigned char *p, char *out) {
    const __m128i quoteByte = _mm_set1_epi8('"');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i firstSpecial = _mm_set1_epi8('{');
    const __m128i pastSpecials = _mm_set1_epi8(0x7D);  // 0x80 - 3
    struct Matches {
      __m128i quotes;
      __m128i ordinary;  // top bit set for the bytes that are not special
    };
    const auto lane = [&](unsigned at) {
      const __m128i bytes = load(p + Lane * at);
      store(out + Lane * at, bytes);
      const __m128i distance = _mm_sub_epi8(_mm_or_si128(bytes, caseBit), firstSpecial);
      return Matches{_mm_cmpeq_epi8(bytes, quoteByte), _mm_adds_epu8(_mm_min_epu8(distance, bytes), pastSpecials)};
    };
    const Matches l0 = lane(0);
    const Matches l1 = lane(1);
    const Matches l2 = lane(2);
    const Matches l3 = lane(3);
    const auto bits = [](__m128i matches) { return static_cast<std::uint32_t>(_mm_movemask_epi8(matches)); };
    const std::uint32_t low = bits(l0.ordinary) | bits(l1.ordinary) << Lane;
    const std::uint32_t high = bits(l2.ordinary) | bits(l3.ordinary) << Lane;
    return {{bits(l0.quotes), bits(l1.quotes), bits(l2.quotes), bits(l3.quotes)},
            std::uint64_t{low} | std::uint64_t{high} << (2 * Lane)};
  }

  // The offset of a block in the report, in each of eight 16-bit lanes.
  using Offsets = __m128i;
  [[gnu::always_inline]] static Offsets offsets(std::size_t offset) {
    return _mm_set1_epi16(static_cast<short>(offset));
  }
  [[gnu::always_inline]] static Offsets advance(Offsets offset, std::size_t by) {
    return _mm_add_epi16(offset, _mm_set1_epi16(static_cast<short>(by)));
  }
  // Stores eight places in a block (bytes) at `noted` as offsets in the
  // report: each place plus the block's offset.
  [[gnu::always_inline]] static void storePlaces(std::uint16_t *noted, const std::uint8_t *places, Offsets offset) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(places));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(noted),
                     _mm_add_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), offset));
  }
};

}  // namespace simd
