// Key table: which catalogued key each text between a report's quotes is,
// and where each first occurs, filled as lookups need it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "report/key.h"
#include "report/key_halves.h"
#include "report/quote_index.h"

// The first `length` bytes of a word, for length 0 to 8.
inline constexpr std::array<std::uint64_t, 9> LeadingBytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t n = 1; n < masks.size(); ++n) masks[n] = ~std::uint64_t{0} >> (8 * (8 - n));
  return masks;
}();

// The catalogued keys as the classifying loop compares a text with them:
// the words (see KeyWords) and, for each, the bits that must match (every
// bit but the one that tells a capital from its small letter, in the bytes
// that are letters).
struct KeyPattern {
  KeyWords words;
  KeyWords mustMatch;
  std::size_t length;
};
inline constexpr std::array<KeyPattern, CatalogueSize> KeyPatterns = [] {
  std::array<KeyPattern, CatalogueSize> patterns{};
  for (std::size_t k = 0; k < CatalogueSize; ++k)
    patterns[k] = {
        Catalogue[k].words, {~Catalogue[k].caseBits.first, ~Catalogue[k].caseBits.last}, Catalogue[k].length};
  return patterns;
}();

// The first `length` bytes of a word, for the lengths a catalogued key may
// have (a text of any other length is none of them).
inline constexpr std::array<std::uint64_t, CataloguedLongest + 1> KeyLeadingBytes = [] {
  std::array<std::uint64_t, CataloguedLongest + 1> masks{};
  for (std::size_t n = 0; n < masks.size(); ++n) masks[n] = LeadingBytes[n < 8 ? n : 8];
  return masks;
}();

// The first word of each slot's key (see catalogueSlot) as the classifying
// loop compares a text's with it, and the bits that must match. An empty
// slot holds a word of zero bytes that must all match, which no text is:
// no byte of a text in use is NUL.
struct SlotWords {
  std::array<std::uint64_t, CatalogueSlots> words;
  std::array<std::uint64_t, CatalogueSlots> mustMatch;
};
template <bool InHalves>
constexpr SlotWords slotWordsIn() {
  constexpr std::array<std::uint8_t, CatalogueSlots> ofSlot = cataloguedOfSlotIn<InHalves>();
  SlotWords slots{};
  for (std::size_t slot = 0; slot < CatalogueSlots; ++slot) {
    const std::uint8_t k = ofSlot[slot];
    slots.words[slot] = k == NotCatalogued ? 0 : KeyPatterns[k].words.first;
    slots.mustMatch[slot] = k == NotCatalogued ? ~std::uint64_t{0} : KeyPatterns[k].mustMatch.first;
  }
  return slots;
}
inline constexpr SlotWords KeySlotWords = slotWordsIn<HashesInHalves>();

// The tables a text is classified by, hashed whole or in halves (see
// HashesInHalves).
struct SlotTables {
  const SlotWords &slots;
  const std::array<std::uint8_t, CatalogueSlots> &ofSlot;
  const std::array<KeyPattern, CatalogueSize> &patterns;
  const std::array<std::uint64_t, CataloguedLongest + 1> &leadingBytes;
};

// Whether the `length` characters at `text` are a catalogued key, and if
// so which (`k`): only the text's slot's key can be it. `length` is one a
// catalogued key may have, and a word's bytes are readable from `text` on.
template <bool InHalves>
[[gnu::always_inline]] inline bool isSlotKey(const SlotTables &tables, const unsigned char *text, std::size_t length,
                                             std::uint8_t &k) {
  const std::uint64_t first = loadWord(text) & tables.leadingBytes[length];
  // No byte of a text in use is NUL (the text ends at its first), and a
  // key's bytes are letters, digits and '@': so where the text or the key
  // is shorter than a word, equal first words mean equal lengths as well.
  const std::uint32_t slot = catalogueSlotIn<InHalves>(first, CatalogueMultiplierIn<InHalves>);
  if (((first ^ tables.slots.words[slot]) & tables.slots.mustMatch[slot]) != 0) return false;
  k = tables.ofSlot[slot];
  const KeyPattern &key = tables.patterns[k];
  return length < 8 ||
         (key.length == length && ((loadWord(text + length - 8) ^ key.words.last) & key.mustMatch.last) == 0);
}

// The report's table of catalogued keys (see CataloguedKeys), for the
// pairs from the first up to `classified`: the pairs whose text is one of
// them, in text order, with the key each is, and the first pair of each
// key. Filled in text order as lookups need it, each pair once. (Entries
// are wider than a byte so that storing one does not make the compiler
// read everything else again.) Beside it stand copies of the constant
// tables the classifying loop reads: that loop reaches all of them from one
// address, which leaves it registers to spare for the text (it runs for
// nearly every pair of every report).
struct KeyTable {
  std::size_t entries = 0;
  std::size_t classified = 0;
  std::size_t allPairs = 0;  // the text's pairs (its quotes but one): when `classified` is this, the table is whole
  std::array<std::uint16_t, QuoteIndexCapacity> pairs;
  std::array<std::uint16_t, QuoteIndexCapacity> keys;
  std::array<std::uint16_t, CatalogueSize> firstPairOf;  // NoPair: none among the pairs classified
  std::array<KeyPattern, CatalogueSize> patterns = KeyPatterns;
  std::array<std::uint64_t, CataloguedLongest + 1> leadingBytes = KeyLeadingBytes;
  std::array<std::uint8_t, CatalogueSlots> ofSlot = CataloguedOfSlot;
  SlotWords slots = KeySlotWords;
  // Where the machine's words are 32 bits (see HashesInHalves), the tables
  // the loop reads instead of the four above.
  struct NoHalves {};
  [[no_unique_address]] std::conditional_t<HashesInHalves, HalvesTable, NoHalves> halves = [] {
    if constexpr (HashesInHalves)
      return KeyHalves;
    else
      return NoHalves{};
  }();

  bool whole() const { return classified == allPairs; }
};
static_assert(InOrderKeys * sizeof(KeyTable{}.keys[0]) == sizeof(std::uint64_t),
              "a key set's keys in order fill a word");

// Classifies the pairs of the text in use not yet classified, in text
// order, up to and including the first of catalogued key `wanted`, or all
// of them (NotCatalogued).
void classifyUntil(std::uint8_t wanted);

// The first pair of catalogued key `key` in the text in use, or NoPair.
std::size_t firstPairOfKey(std::uint8_t key);

// The first entry of the table whose pair opens at or after offset `from`
// (the entry count when none), for the walk of a key set and for the walk
// over an array element's keys: a few steps on from where the last such
// walk stopped (see WalkHints, lookup_state.h), or a binary search.
std::size_t entryFrom(std::size_t from);
std::size_t elementEntryFrom(std::size_t from);
