// Block framing step: classifies sixty-four bytes at a time into a mask of
// quotes and a mask of the few bytes that need a closer look, and stores the
// report from them, nested braces included; written once over the
// instruction sets of simd/.
// Included only by the framing; a build with ZELKTRACE_PLAIN leaves every
// byte to the byte loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/simd.h"

// The run of bytes the framing is storing.
struct StoreRun {
  const unsigned char *p;  // next byte to take
  std::size_t length;      // characters stored in the report so far
  std::size_t count;       // quotes noted so far
  unsigned inString;       // 1 inside a string
  std::int32_t depth;      // nesting depth: 1 at the report's own level
};

#if ZELKTRACE_SIMD
#include <array>
#include <bit>

namespace block_framing {

inline constexpr std::ptrdiff_t Block = simd::FramingBlock;  // bytes classified at once: one bit each in a word
inline constexpr unsigned Group = simd::QuoteGroup;          // bytes whose quotes are noted at once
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
inline unsigned takeSpecials(StoreRun &run, std::uint64_t quotes, std::uint64_t specials, unsigned inString) {
  // The quotes that open or close a string, and one more before the block
  // when it starts inside one: the prefix parity of that bit is all ones.
  std::uint64_t toggles = quotes ^ inString;
  std::uint64_t inside = prefixParity(toggles);
  for (; specials != 0; specials &= specials - 1) {
    const unsigned at = simd::trailingZeros(specials);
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

// The quotes of a block as one word, where only some of them are kept.
struct QuoteWord {
  std::uint64_t bits;
  unsigned quoteGroup(unsigned group) const { return (bits >> (Group * group)) & 0xFFU; }
};

// Notes the offsets of the quotes in `masks` (a block stored from the
// offset that every 16-bit lane of `offset` holds) at `noted`, a group of
// eight bytes at a time from the table; returns where the next quote goes.
// Each group writes eight offsets whatever its count: those past it are
// overwritten by the next group or later quotes, and stay within the array
// since the quotes noted never outnumber the bytes stored.
template <class Set, class Masks>
[[gnu::always_inline]] inline std::uint16_t *noteQuotes(const Masks &masks, typename Set::Offsets offset,
                                                        std::uint16_t *noted) {
#pragma GCC unroll 8
  for (unsigned group = 0; group < Groups; ++group) {
    const std::size_t shape = masks.quoteGroup(group);
    Set::storePlaces(noted, QuotesInGroup.places[group][shape].data(), offset);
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
template <class Set>
[[gnu::always_inline]] inline void storeBlocks(StoreRun &run, const unsigned char *limit, char *out,
                                               std::uint16_t *quotes) {
  using namespace block_framing;
  std::uint16_t *const first = quotes + run.count;
  std::uint16_t *noted = first;
  const auto inString = [&] { return (run.inString ^ static_cast<unsigned>(noted - first)) & 1U; };
  // Where the block goes in the text, and its offset in each 16-bit lane,
  // kept up to date block by block rather than worked out from the length.
  char *stored = out + run.length;
  typename Set::Offsets offset = Set::offsets(run.length);
  for (std::ptrdiff_t blocks = (limit - run.p) / Block; blocks > 0; --blocks) {
    const typename Set::BlockMasks m = Set::classifyBlock(run.p, stored);
    if (m.hasSpecials()) {
      const unsigned taken = takeSpecials(run, m.quotes(), m.specials(), inString());
      if (taken < Block) {
        // The last block, noted apart so that a whole block needs no count
        // of its bytes taken: only the quotes before the byte left to the
        // byte-wise step.
        noted = noteQuotes<Set>(QuoteWord{m.quotes() & ((std::uint64_t{1} << taken) - 1)}, offset, noted);
        stored += taken;
        run.p += taken;
        break;
      }
    }
    noted = noteQuotes<Set>(m, offset, noted);
    offset = Set::advance(offset, Block);
    stored += Block;
    run.p += Block;
  }
  run.length = static_cast<std::size_t>(stored - out);
  run.inString = inString();
  run.count += static_cast<std::size_t>(noted - first);
}

#endif
