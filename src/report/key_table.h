// Key table: which catalogued key each text between a report's quotes is,
// and where each first occurs, filled as lookups need it (its record,
// KeyTable, is in index_records.h; the one in use in lookup_state.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "report/index_records.h"
#include "report/key.h"
#include "report/key_halves.h"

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
