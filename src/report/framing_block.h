// Block framing step: classifies sixty-four bytes at a time with SSE2 into
// a mask of quotes and a mask of the few bytes that need a closer look, and
// stores the report from them, nested braces included.
// Included only by the framing; a build with ZELKTRACE_PLAIN, or for a
// machine without SSE2, leaves every byte to the byte loop.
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

#if defined(__SSE2__) && !defined(ZELKTRACE_PLAIN)
#define ZELKTRACE_BLOCK_FRAMING 1
#include <emmintrin.h>

#include <array>
#include <bit>

namespace block_framing {

inline constexpr std::ptrdiff_t Block = 64;      // bytes classified at once: one bit each in a word
inline constexpr unsigned Lane = 16;             // bytes in one SSE2 register
inline constexpr unsigned Lanes = Block / Lane;  // registers that one block fills
inline constexpr unsigned Group = 8;             // bytes whose quotes are noted at once: a byte of a mask
inline constexpr std::size_t Groups = Block / Group;
inline constexpr std::size_t GroupShapes = 1U << Group;

// For each group of a block and each pattern of quotes in it (a bit a
// byte, the first byte lowest): where in the block the quotes stand, in
// order; and for each pattern how many there are. The places past the count
// are never kept.
struct GroupQuotes {
  std::array<std::array<std::array<std::uint8_t, Group>, GroupShapes>, Groups> places{};
  std::array<std::uint8_t, GroupShapes> count{};
};
inline constexpr GroupQuotes QuotesInGroup = [] {
  GroupQuotes table;
  for (std::size_t shape = 0; shape < GroupShapes; ++shape) {
    for (unsigned bit = 0; bit < Group; ++bit) {
      if ((shape >> bit & 1U) == 0) continue;
      for (std::size_t group = 0; group < Groups; ++group)
        table.places[group][shape][table.count[shape]] = static_cast<std::uint8_t>(Group * group + bit);
      ++table.count[shape];
    }
  }
  return table;
}();
static_assert(QuotesInGroup.count[0b10110010] == 4 && QuotesInGroup.places[2][0b10110010][3] == 23);

// The bytes of a block by what they mean to the framing, a bit per byte,
// the first byte in the lowest bit.
struct BlockMasks {
  // The quotes, sixteen bits for each lane: kept apart, since noting them
  // takes eight bits at a time and the whole word is needed only for a
  // block with specials.
  std::array<std::uint32_t, Lanes> quoteLanes{};
  // Braces, backslashes and NUL bytes, among a few others that share their
  // test (brackets, "|", bytes 1 and 2): rare next to quotes, and told apart
  // by looking at the byte once the mask says where. Kept inverted, as the
  // test gives it: all ones when there is none.
  std::uint64_t ordinary = ~std::uint64_t{0};

  bool hasSpecials() const { return ordinary != ~std::uint64_t{0}; }

  std::uint64_t quotes() const {
    std::uint64_t word = 0;
    for (unsigned lane = 0; lane < Lanes; ++lane) word |= std::uint64_t{quoteLanes[lane]} << (Lane * lane);
    return word;
  }
};

// The four lanes' movemasks as one word.
[[gnu::always_inline]] inline std::uint64_t blockBits(__m128i l0, __m128i l1, __m128i l2, __m128i l3) {
  const auto bits = [](__m128i matches) { return static_cast<std::uint32_t>(_mm_movemask_epi8(matches)); };
  const std::uint32_t low = bits(l0) | bits(l1) << Lane;
  const std::uint32_t high = bits(l2) | bits(l3) << Lane;
  return std::uint64_t{low} | std::uint64_t{high} << (2 * Lane);
}

// The special bytes are found with one test rather than one per value:
// with the 0x20 bit set, "{", "\" and "}" become 0x7B to 0x7D (and so do
// "[", "]" and "|"); the lesser of the distance from 0x7B, wrapped to a
// byte, and the byte itself is at most 2 just for those and for the bytes 0
// to 2. Adding 0x7D with saturation then sets the top bit of every other
// byte, so the movemask gives the specials inverted. The same sum a byte at
// a time:
constexpr bool sharesTheSpecialTest(unsigned byte) {
  const unsigned distance = ((byte | 0x20U) - '{') & 0xFFU;
  return (distance < byte ? distance : byte) + 0x7DU < 0x80U;
}
static_assert([] {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool special =
        byte <= 2 || byte == '[' || byte == '\\' || byte == ']' || byte == '{' || byte == '|' || byte == '}';
    if (sharesTheSpecialTest(byte) != special) return false;
  }
  return true;
}());

// Copies the block to `out` and classifies it.
[[gnu::always_inline]] inline BlockMasks classify(const unsigned char *p, char *out) {
  const __m128i quoteByte = _mm_set1_epi8('"');
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i firstSpecial = _mm_set1_epi8('{');
  const __m128i pastSpecials = _mm_set1_epi8(0x7D);  // 0x80 - 3
  struct Matches {
    __m128i quotes;
    __m128i ordinary;  // top bit set for the bytes that are not special
  };
  const auto lane = [&](unsigned at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + Lane * at));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + Lane * at), bytes);
    const __m128i distance = _mm_sub_epi8(_mm_or_si128(bytes, caseBit), firstSpecial);
    return Matches{_mm_cmpeq_epi8(bytes, quoteByte), _mm_adds_epu8(_mm_min_epu8(distance, bytes), pastSpecials)};
  };
  const Matches l0 = lane(0);
  const Matches l1 = lane(1);
  const Matches l2 = lane(2);
  const Matches l3 = lane(3);
  const auto bits = [](__m128i matches) { return static_cast<std::uint32_t>(_mm_movemask_epi8(matches)); };
  return {{bits(l0.quotes), bits(l1.quotes), bits(l2.quotes), bits(l3.quotes)},
          blockBits(l0.ordinary, l1.ordinary, l2.ordinary, l3.ordinary)};
}

// Each bit becomes the parity of the bits up to and including it: set where
// an odd number of quotes has been seen, that is inside a string.
constexpr std::uint64_t prefixParity(std::uint64_t x) {
#pragma GCC unroll 6
  for (unsigned shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}
static_assert(prefixParity(0b1001000) == 0b0111000);

// Walks the special bytes of a block in order, counting the braces outside
// strings and passing over the bytes after backslashes; returns where the
// first NUL byte, or the brace that closes the report, stands (which the
// byte-wise step then takes), or Block. `inString` is the state at the
// block's start.
inline unsigned takeSpecials(StoreRun &run, const BlockMasks &m, unsigned inString) {
  // The quotes that open or close a string, and one more before the block
  // when it starts inside one: the prefix parity of that bit is all ones.
  std::uint64_t toggles = m.quotes() ^ inString;
  std::uint64_t inside = prefixParity(toggles);
  for (std::uint64_t specials = ~m.ordinary; specials != 0; specials &= specials - 1) {
    const auto at = static_cast<unsigned>(std::countr_zero(specials));
    const unsigned char byte = run.p[at];
    if (byte == '{' || byte == '}') {
      if ((inside >> at & 1U) != 0) continue;  // a brace inside a string
      if (byte == '{') {
        ++run.depth;
      } else if (run.depth == 1) {  // the report's own closing brace
        return at;
      } else {
        --run.depth;
      }
    } else if (byte == '\\') {
      // The byte after a backslash is stored and its quote noted, but it
      // ends no string, counts as no brace and escapes nothing. One in the
      // next block, or a NUL byte, is left to the byte-wise step with the
      // backslash.
      if (at + 1 == Block || run.p[at + 1] == '\0') return at;
      const std::uint64_t next = std::uint64_t{2} << at;
      specials &= ~next;
      if ((toggles & next) != 0) {
        toggles &= ~next;
        inside = prefixParity(toggles);
        run.inString ^= 1U;  // counted with the quotes noted, yet no toggle
      }
    } else if (byte == '\0') {
      return at;
    }
  }
  return Block;
}

// Notes the offsets of the quotes in `lanes` (a block stored from the
// offset that every 16-bit lane of `offset` holds) at `noted`, a group of
// eight bytes at a time from the table; returns where the next quote goes.
// Each group writes eight offsets whatever its count: those past it are
// overwritten by the next group or later quotes, and stay within the array
// since the quotes noted never outnumber the bytes stored.
[[gnu::always_inline]] inline std::uint16_t *noteQuotes(const std::array<std::uint32_t, Lanes> &lanes, __m128i offset,
                                                        std::uint16_t *noted) {
  const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 8
  for (unsigned group = 0; group < Groups; ++group) {
    // Two groups from each lane's sixteen bits, the low byte first.
    const std::uint32_t lane = lanes[group / 2];
    const std::size_t shape = group % 2 == 0 ? lane & (GroupShapes - 1) : lane >> Group;
    const __m128i places =
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(QuotesInGroup.places[group][shape].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(noted), _mm_add_epi16(_mm_unpacklo_epi8(places, zero), offset));
    noted += QuotesInGroup.count[shape];
  }
  return noted;
}

}  // namespace block_framing

// Sixty-four bytes at a time, while that many remain before `limit`: all
// are stored, and those before the first NUL byte, or before the brace that
// closes the report, are taken, with their quotes noted, the braces outside
// strings counted and the escapes followed. Stops at the block that holds
// such a byte, which the byte-wise step then takes.
inline void storeBlocks(StoreRun &run, const unsigned char *limit, char *out, std::uint16_t *quotes) {
  using namespace block_framing;
  std::uint16_t *const first = quotes + run.count;
  std::uint16_t *noted = first;
  const auto inString = [&] { return (run.inString ^ static_cast<unsigned>(noted - first)) & 1U; };
  // Where the block goes in the text, and its offset in each 16-bit lane,
  // kept up to date block by block rather than worked out from the length.
  char *stored = out + run.length;
  __m128i offset = _mm_set1_epi16(static_cast<short>(run.length));
  const __m128i step = _mm_set1_epi16(static_cast<short>(Block));
  for (std::ptrdiff_t blocks = (limit - run.p) / Block; blocks > 0; --blocks) {
    const BlockMasks m = classify(run.p, stored);
    if (m.hasSpecials()) {
      const unsigned taken = takeSpecials(run, m, inString());
      if (taken < Block) {
        // The last block, noted apart so that a whole block needs no count
        // of its bytes taken: only the quotes before the byte left to the
        // byte-wise step.
        const std::uint64_t kept = m.quotes() & ((std::uint64_t{1} << taken) - 1);
        std::array<std::uint32_t, Lanes> keptLanes{};
        for (unsigned lane = 0; lane < Lanes; ++lane)
          keptLanes[lane] = static_cast<std::uint16_t>(kept >> (Lane * lane));
        noted = noteQuotes(keptLanes, offset, noted);
        stored += taken;
        run.p += taken;
        break;
      }
    }
    noted = noteQuotes(m.quoteLanes, offset, noted);
    offset = _mm_add_epi16(offset, step);
    stored += Block;
    run.p += Block;
  }
  run.length = static_cast<std::size_t>(stored - out);
  run.inString = inString();
  run.count += static_cast<std::size_t>(noted - first);
}

#endif
