// Portable: the sixteen-byte operations as two eight-byte words, for a
// machine without a vector unit the program knows.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simd/block_bytes.h"

namespace simd {

// The operations of sse2.h on 64-bit words, each byte tested at once
// within a word without carrying into the next (the top bit of each byte
// holds its answer). Words are loaded and stored with memcpy, which takes
// any alignment.
struct Portable {
  struct Bytes {
    std::uint64_t low;
    std::uint64_t high;
  };

  static constexpr std::uint64_t Ones = 0x0101010101010101U;
  static constexpr std::uint64_t Tops = 0x8080808080808080U;
  static constexpr std::uint64_t Lows = 0x7F7F7F7F7F7F7F7FU;

  // The top bit of each byte that is zero in `x`, exactly.
  static constexpr std::uint64_t zeroTops(std::uint64_t x) { return ~(((x & Lows) + Lows) | x) & Tops; }
  // The top bit of each byte that is `byte`.
  static constexpr std::uint64_t equalTops(std::uint64_t x, unsigned byte) { return zeroTops(x ^ (Ones * byte)); }
  // The top bit of each byte below `bound` (at most 0x80).
  static constexpr std::uint64_t belowTops(std::uint64_t x, unsigned bound) {
    return ~(((x & Lows) + Ones * (0x80 - bound)) | x) & Tops;
  }
  // The top bits of the eight bytes gathered into eight bits, the first
  // byte lowest.
  static constexpr unsigned gatherTops(std::uint64_t tops) {
    return static_cast<unsigned>(((tops >> 7) * 0x0102040810204080U) >> 56);
  }

  static std::uint64_t word(const void *p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
  }
  static void putWord(void *p, std::uint64_t x) { std::memcpy(p, &x, sizeof x); }

  [[gnu::always_inline]] static Bytes load(const void *p) { return {word(p), word(static_cast<const char *>(p) + 8)}; }
  [[gnu::always_inline]] static void store(void *p, Bytes bytes) {
    putWord(p, bytes.low);
    putWord(static_cast<char *>(p) + 8, bytes.high);
  }
  [[gnu::always_inline]] static Bytes loadHalves(const void *first, const void *second) {
    return {word(first), word(second)};
  }
  [[gnu::always_inline]] static void storeHalves(void *first, void *second, Bytes bytes) {
    putWord(first, bytes.low);
    putWord(second, bytes.high);
  }
  [[gnu::always_inline]] static Bytes loadQuarters(const void *first, const void *second) {
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, first, 4);
    std::memcpy(&b, second, 4);
    return {std::uint64_t{a} | std::uint64_t{b} << 32, 0};
  }
  [[gnu::always_inline]] static void storeQuarters(void *first, void *second, Bytes bytes) {
    const auto a = static_cast<std::uint32_t>(bytes.low);
    const auto b = static_cast<std::uint32_t>(bytes.low >> 32);
    std::memcpy(first, &a, 4);
    std::memcpy(second, &b, 4);
  }

  static constexpr std::uint64_t shownWord(std::uint64_t x) {
    const std::uint64_t control = (belowTops(x, 0x20) & ~equalTops(x, '\t')) | equalTops(x, 0x7F);
    const std::uint64_t bytes = (control >> 7) * 0xFF;
    return (x & ~bytes) | (Ones * '.' & bytes);
  }
  [[gnu::always_inline]] static Bytes shown(Bytes bytes) { return {shownWord(bytes.low), shownWord(bytes.high)}; }

  [[gnu::always_inline]] static bool hasControl(Bytes bytes) {
    const auto control = [](std::uint64_t x) { return belowTops(x, 0x20) | equalTops(x, 0x7F); };
    return (control(bytes.low) | control(bytes.high)) != 0;
  }
  static constexpr std::uint64_t shownRawWord(std::uint64_t x, std::uint64_t next) {
    const std::uint64_t lineEnd = equalTops(x, '\n') | (equalTops(x, '\r') & equalTops(next, '\n'));
    const std::uint64_t kept = equalTops(x, '\t') | lineEnd;
    const std::uint64_t control = (belowTops(x, 0x20) & ~kept) | equalTops(x, 0x7F);
    const std::uint64_t bytes = (control >> 7) * 0xFF;
    return (x & ~bytes) | (Ones * '.' & bytes);
  }
  [[gnu::always_inline]] static Bytes shownRaw(Bytes bytes, Bytes next) {
    return {shownRawWord(bytes.low, next.low), shownRawWord(bytes.high, next.high)};
  }

  [[gnu::always_inline]] static unsigned firstNul(Bytes bytes) {
    const std::uint64_t low = zeroTops(bytes.low);
    if (low != 0) return trailingZeros(low) / 8;
    return 8 + trailingZeros(zeroTops(bytes.high)) / 8;  // 16 when none
  }

  using BlockMasks = WordBlockMasks;

  // The framing needs to see only the braces, backslashes and NUL bytes
  // among the specials: four exact tests of each word.
  [[gnu::always_inline]] static BlockMasks classifyBlock(const unsigned char *p, char *out) {
    BlockMasks m;
    for (unsigned group = 0; group < FramingBlock / QuoteGroup; ++group) {
      const std::uint64_t x = word(p + QuoteGroup * group);
      putWord(out + QuoteGroup * group, x);
      const std::uint64_t specials = zeroTops(x) | equalTops(x, '{') | equalTops(x, '}') | equalTops(x, '\\');
      m.quoteBits |= std::uint64_t{gatherTops(equalTops(x, '"'))} << (QuoteGroup * group);
      m.specialBits |= std::uint64_t{gatherTops(specials)} << (QuoteGroup * group);
    }
    return m;
  }

  using Offsets = std::uint16_t;
  [[gnu::always_inline]] static Offsets offsets(std::size_t offset) { return static_cast<std::uint16_t>(offset); }
  [[gnu::always_inline]] static Offsets advance(Offsets offset, std::size_t by) {
    return static_cast<std::uint16_t>(offset + by);
  }
  [[gnu::always_inline]] static void storePlaces(std::uint16_t *noted, const std::uint8_t *places, Offsets offset) {
    for (unsigned i = 0; i < QuoteGroup; ++i) noted[i] = static_cast<std::uint16_t>(places[i] + offset);
  }
};

static_assert(Portable::gatherTops(0x8000800000000080U) == 0b10100001);
static_assert(Portable::shownWord(0x7F0920411F000A62U) == 0x2E0920412E2E2E62U);

}  // namespace simd
