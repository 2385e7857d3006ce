// Index records: the quote index and the key table as data, with the
// constant tables the classifying loop reads; the quote index, the key
// table and the lookup state all build on them, and they on nothing of
// theirs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "report/key.h"
#include "report/key_halves.h"
#include "word_bytes.h"

inline constexpr std::size_t QuoteIndexCapacity = 4096;  // longest indexed text + 1
inline constexpr std::uint16_t NoPair = 0xFFFF;
// A text whose index is in use is followed by this many readable
// bytes after its terminator: short texts between quotes are read a word
// at a time.
inline constexpr std::size_t TextPadding = 8;

struct QuoteIndex {
  // Offsets of the quotes, ascending; while the text is in use (see
  // QuoteIndexInUse), the text's length stands after the last.
  std::array<std::uint16_t, QuoteIndexCapacity> at;
  std::size_t count = 0;  // quotes noted
  bool sawNul = false;    // the text holds a NUL byte: for lookups it ends there

  // Set once the text is whole. The quotes before the first NUL byte,
  // which are all that lookups see.
  std::size_t quotes = 0;
};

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

// A key's value found through the index in use.
struct IndexedValue {
  bool covered;       // the index covers the text searched; otherwise scan it
  const char *value;  // the value's first character, or nullptr when the key is absent
  // With `wantEnd`: the character that ends the value (a string's closing
  // quote, the first character after a scalar's run), or the terminator.
  const char *end;
};
