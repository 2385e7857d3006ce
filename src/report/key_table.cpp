// Key table: classifies the texts between a report's quotes as catalogued
// keys, and finds the table's entries from a position.
#include "report/key_table.h"

#include <algorithm>

#include "report/ascii.h"
#include "report/lookup_state.h"

namespace {

// Classifies the pairs not yet classified, in text order, up to and
// including the first of catalogued key `wanted` (unless `All`), or all of
// them (see classifyUntil). Run for every pair of nearly every report, so each step counts:
// about half the pairs are the glue between keys and values, passed over by
// their length alone.
// Whether the text is a catalogued key, and which, as the machine's form
// of the loop tells (see HashesInHalves).
template <typename Table>
[[gnu::always_inline]] inline bool isCataloguedText(const Table &table, const unsigned char *text, std::size_t length,
                                                    std::uint8_t &k) {
  if constexpr (HashesInHalves)
    return isKeyInHalves(table.halves, text, length, k);
  else
    return isSlotKey<false>({table.slots, table.ofSlot, table.patterns, table.leadingBytes}, text, length, k);
}

// The same loop where the machine's words are 32 bits (see HashesInHalves),
// with the fewer registers such machines have: the pairs walked by pointer,
// and each text compared as halves of its words.
template <bool All>
void classifyInHalves(std::uint8_t wanted) {
  KeyTable &table = lookups.table;
  const std::size_t pairs = table.allPairs;
  if (table.classified >= pairs) return;
  const auto *const characters = reinterpret_cast<const unsigned char *>(lookups.text);
  std::uint16_t *const at = lookups.index->at.data();
  std::size_t entries = table.entries;
  const std::uint16_t kept = at[pairs + 1];
  at[pairs + 1] = static_cast<std::uint16_t>(at[pairs] + 1 + CataloguedShortest);
  const std::uint16_t *const last = at + pairs;
  const std::uint16_t *quote = at + table.classified;
  for (;; ++quote) {
    const std::size_t opening = quote[0];
    const std::size_t length = quote[1] - opening - 1;
    if (length - CataloguedShortest > CataloguedLongest - CataloguedShortest) continue;
    if (quote == last) break;
    const unsigned char *const text = characters + opening + 1;
    // The glue before a number or a literal (":1,") is of a key's length,
    // but no key begins with the colon.
    if (text[0] < CataloguedLowestFirst) continue;
    std::uint8_t k = NotCatalogued;
    if (!isCataloguedText(table, text, length, k)) continue;
    const auto pair = static_cast<std::uint16_t>(quote - at);
    table.pairs[entries] = pair;
    table.keys[entries] = k;
    ++entries;
    if (table.firstPairOf[k] == NoPair) table.firstPairOf[k] = pair;
    if (!All && k == wanted) {
      ++quote;
      break;
    }
  }
  at[pairs + 1] = kept;
  table.entries = entries;
  table.classified = static_cast<std::size_t>(quote - at);
}

template <bool All>
void classify(std::uint8_t wanted) {
  if constexpr (HashesInHalves) return classifyInHalves<All>(wanted);
  KeyTable &table = lookups.table;
  const std::size_t pairs = table.allPairs;
  if (table.classified >= pairs) return;
  const auto *const characters = reinterpret_cast<const unsigned char *>(lookups.text);
  std::uint16_t *const at = lookups.index->at.data();
  std::size_t entries = table.entries;
  std::size_t pair = table.classified;
  // A pair after the last, of a key's length, ends the walk: the glue is
  // passed over without a test for the end. (The text is shorter than the
  // index's capacity, so there is room for its quote; what stood there is
  // put back.)
  const std::uint16_t kept = at[pairs + 1];
  at[pairs + 1] = static_cast<std::uint16_t>(at[pairs] + 1 + CataloguedShortest);
  for (;; ++pair) {
    // Only the text's slot's key can be the text; a text shorter or longer
    // than any is none.
    const std::size_t opening = at[pair];
    const std::size_t length = at[pair + 1] - opening - 1;
    if (length - CataloguedShortest > CataloguedLongest - CataloguedShortest) continue;
    if (pair == pairs) break;
    const unsigned char *const text = characters + opening + 1;
    if (text[0] < CataloguedLowestFirst) continue;  // see classifyInHalves
    std::uint8_t k = NotCatalogued;
    if (!isCataloguedText(table, text, length, k)) continue;
    table.pairs[entries] = static_cast<std::uint16_t>(pair);
    table.keys[entries] = k;
    ++entries;
    if (table.firstPairOf[k] == NoPair) table.firstPairOf[k] = static_cast<std::uint16_t>(pair);
    // A key is asked for only while it has no pair yet: this is its first.
    if (!All && k == wanted) {
      ++pair;
      break;
    }
  }
  at[pairs + 1] = kept;
  table.entries = entries;
  table.classified = pair;
}

}  // namespace

void classifyUntil(std::uint8_t wanted) {
  if (wanted == NotCatalogued)
    classify<true>(wanted);
  else
    classify<false>(wanted);
}

std::size_t firstPairOfKey(std::uint8_t key) {
  if (lookups.table.firstPairOf[key] == NoPair) classifyUntil(key);
  return lookups.table.firstPairOf[key];
}

namespace {

// Steps a walk's hint may take on before a binary search is quicker.
constexpr std::size_t HintSteps = 8;

// The first entry of the table of catalogued keys whose pair opens at or
// after offset `from` (the entry count when none), by a binary search.
std::size_t entrySearchedFrom(std::size_t from) {
  const std::uint16_t *const at = lookups.index->at.data();
  return static_cast<std::size_t>(
      std::lower_bound(lookups.table.pairs.data(), lookups.table.pairs.data() + lookups.table.entries, from,
                       [at](std::uint16_t pair, std::size_t offset) { return at[pair] < offset; }) -
      lookups.table.pairs.data());
}

// The same entry, found from a hint `entry` before which every pair opens
// before `from`: a few steps on from the hint, or a binary search.
[[gnu::always_inline]] inline std::size_t entryOnFrom(std::size_t entry, std::size_t from) {
  const std::uint16_t *const at = lookups.index->at.data();
  for (std::size_t step = 0; step < HintSteps && entry < lookups.table.entries && at[lookups.table.pairs[entry]] < from;
       ++step)
    ++entry;
  if (entry == lookups.table.entries || at[lookups.table.pairs[entry]] >= from) return entry;
  return entrySearchedFrom(from);
}

}  // namespace

std::size_t entryFrom(std::size_t from) {
  const std::uint16_t *const at = lookups.index->at.data();
  const std::size_t entry = lookups.hints.set;
  // Usually the walk before stopped at the next route's first key, which
  // is where this walk starts.
  if (entry > 0 && entry <= lookups.table.entries && at[lookups.table.pairs[entry - 1]] < from &&
      (entry == lookups.table.entries || at[lookups.table.pairs[entry]] >= from))
    return entry;
  if (entry < lookups.table.entries && at[lookups.table.pairs[entry]] <= from) return entryOnFrom(entry, from);
  return entrySearchedFrom(from);
}

std::size_t elementEntryFrom(std::size_t from) {
  const std::uint16_t *const at = lookups.index->at.data();
  const std::size_t entry = lookups.hints.element;
  if (entry == 0 || at[lookups.table.pairs[entry - 1]] < from) return entryOnFrom(entry, from);
  return entrySearchedFrom(from);
}
