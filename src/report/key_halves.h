// Key halves: the classifying loop's tables for machines whose words are
// 32 bits, where a text's words are compared and hashed as their halves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "report/ascii.h"
#include "report/key.h"

// A slot's key as halves of its first and last words (see KeyWords), the
// lower half first, and the bits of each that must match (every bit but
// the one that tells a capital from its small letter, in the bytes that are
// letters). An empty slot holds a first word of zero bytes that must all
// match, which no text is: no byte of a text in use is NUL.
struct HalfSlot {
  std::array<std::uint32_t, 2> first;
  std::array<std::uint32_t, 2> firstMustMatch;
  std::array<std::uint32_t, 2> last;
  std::array<std::uint32_t, 2> lastMustMatch;
};

// Everything the loop reads, from one address: the halves of the first
// `length` bytes of a word, the slots, and each slot's key with its length
// in the upper byte.
struct HalvesTable {
  std::array<std::array<std::uint32_t, 2>, CataloguedLongest + 1> leading;
  std::array<HalfSlot, CatalogueSlots> slots;
  std::array<std::uint16_t, CatalogueSlots> keyAndLength;
};

constexpr std::array<std::uint32_t, 2> halvesOf(std::uint64_t word) {
  return {static_cast<std::uint32_t>(word), static_cast<std::uint32_t>(word >> 32)};
}

inline constexpr HalvesTable KeyHalves = [] {
  HalvesTable table{};
  for (std::size_t n = 0; n < table.leading.size(); ++n)
    table.leading[n] = halvesOf(n >= 8 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} << (8 * n)));
  constexpr std::array<std::uint8_t, CatalogueSlots> ofSlot = cataloguedOfSlotIn<true>();
  for (std::size_t slot = 0; slot < CatalogueSlots; ++slot) {
    const std::uint8_t k = ofSlot[slot];
    if (k == NotCatalogued) {
      table.slots[slot] = {{0, 0}, {~0U, ~0U}, {0, 0}, {~0U, ~0U}};
      table.keyAndLength[slot] = NotCatalogued;
      continue;
    }
    const CataloguedKey &key = Catalogue[k];
    table.slots[slot] = {halvesOf(key.words.first), halvesOf(~key.caseBits.first), halvesOf(key.words.last),
                         halvesOf(~key.caseBits.last)};
    table.keyAndLength[slot] = static_cast<std::uint16_t>(k | key.length << 8);
  }
  return table;
}();

// Whether the `length` characters at `text` are a catalogued key, and if
// so which (`k`), found through `table` (KeyHalves or a copy of it): only
// the text's slot's key can be it. `length` is one a catalogued key may
// have, and a word's bytes are readable from `text` on.
[[gnu::always_inline]] inline bool isKeyInHalves(const HalvesTable &table, const unsigned char *text,
                                                 std::size_t length, std::uint8_t &k) {
  const std::uint32_t low = loadHalfWord(text) & table.leading[length][0];
  const std::uint32_t high = loadHalfWord(text + 4) & table.leading[length][1];
  const std::uint32_t slot = mixedHalves(low, high) * CatalogueMultiplierIn<true> >> (32 - CatalogueSlotBits);
  const HalfSlot &key = table.slots[slot];
  // Where the text or the key is shorter than a word, equal first words
  // mean equal lengths as well (a key's bytes are letters, digits and '@').
  if ((((low ^ key.first[0]) & key.firstMustMatch[0]) | ((high ^ key.first[1]) & key.firstMustMatch[1])) != 0)
    return false;
  const unsigned keyAndLength = table.keyAndLength[slot];
  k = static_cast<std::uint8_t>(keyAndLength);
  if (length < 8) return true;
  const unsigned char *const last = text + length - 8;
  return (keyAndLength >> 8) == length && (((loadHalfWord(last) ^ key.last[0]) & key.lastMustMatch[0]) |
                                           ((loadHalfWord(last + 4) ^ key.last[1]) & key.lastMustMatch[1])) == 0;
}
