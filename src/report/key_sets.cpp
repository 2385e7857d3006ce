// Key sets: the values of several catalogued keys found in one walk over
// the report's table of keys, for a report's fields and an array's elements.
#include "report/quote_index.h"

#include <algorithm>
#include <cstring>

#include "report/key_table.h"
#include "report/lookup_state.h"
#include "report/value_reading.h"

namespace {

// The value after the key of pair `pair` (NoPair: absent) in the span, as
// valueAfter finds it, for a key of a set; `WholeText` when the span is the
// whole text (see isWholeText).
template <bool WholeText>
[[gnu::always_inline]] inline FoundValue setValue(const TextInUse &in, std::size_t pair, const Span &span) {
  if (pair == NoPair) return {};
  if (WholeText)
    if (const FoundValue value = valueAtColon(in, pair, true); value.value != nullptr) return value;
  const IndexedValue value = valueAfter(in, pair, span, true);
  return {value.value, value.end};
}

// A quick look for the values of a key set's keys in the whole text from
// offset `from` on, where the last walk stopped: when the set's keys are
// the next set.size catalogued keys, one of each (a route's fields, in any
// order), each with its colon right after it, those are the first of each
// and their values are read off at once. It costs a constant whatever the
// text, and what the memo holds stays true without it, so the memo is
// neither read nor written. False when it cannot tell; then `found` means
// nothing.
[[gnu::always_inline]] inline bool quickLook(const KeySet &set, std::size_t from, std::span<FoundValue> found) {
  const std::size_t entry = lookups.quickStart.entry;
  const TextInUse in = textInUse();
  const std::uint16_t *const at = in.at;
  if (from < lookups.quickStart.from || entry + set.size > lookups.table.entries ||
      at[lookups.table.pairs[entry]] < from)
    return false;
  const char *end = nullptr;
  // Most often the entries hold the set's keys in the set's own order
  // (the routes of a broadcast are all written alike): compared as one
  // word, and the values read off in that order. (The table has room for
  // the word's entries past the last, whatever they hold.)
  if (set.inOrderBits != 0 && entry + InOrderKeys <= lookups.table.keys.size()) {
    std::uint64_t keys;
    std::memcpy(&keys, &lookups.table.keys[entry], sizeof keys);
    if ((keys & set.inOrderBits) == set.inOrder) {
      for (std::size_t k = 0; k < set.size; ++k) {
        found[k] = valueAtColon(in, lookups.table.pairs[entry + k], true);
        if (found[k].value == nullptr) return false;
      }
      end = found[set.size - 1].end;
      lookups.quickStart = {static_cast<std::uint16_t>(end - in.text), static_cast<std::uint16_t>(entry + set.size)};
      return true;
    }
  }
  std::uint32_t seen = 0;
  for (std::size_t i = 0; i < set.size; ++i) {
    const std::uint8_t k = set.keyOfCatalogued[lookups.table.keys[entry + i]];
    if (k == NoKey) return false;
    const FoundValue value = valueAtColon(in, lookups.table.pairs[entry + i], true);
    if (value.value == nullptr) return false;
    found[k] = value;
    end = value.end;
    seen |= std::uint32_t{1} << k;
  }
  if (seen != static_cast<std::uint32_t>((std::uint64_t{1} << set.size) - 1)) return false;
  // The next walk starts past the last value, and so past every pair read.
  lookups.quickStart = {static_cast<std::uint16_t>(end - in.text), static_cast<std::uint16_t>(entry + set.size)};
  return true;
}

// The values of a set's keys in the whole text when the lookup starts
// before every catalogued key: each key's first pair, from the table.
[[gnu::always_inline]] inline void firstValuesInWholeText(const KeySet &set, const Span &whole,
                                                          std::span<FoundValue> found) {
  const TextInUse in = textInUse();
  for (std::size_t k = 0; k < set.size; ++k)
    found[k] = setValue<true>(in, lookups.table.firstPairOf[set.keys[k].catalogued], whole);
}

}  // namespace

bool json_findIndexedValues(const char *text, const KeySet &set, std::span<FoundValue> found) {
  // Nearly every set is a report's fields looked up from its start: each
  // key's first pair is read from the table, as below, without working out
  // where the lookup stands.
  if (lookups.index != nullptr && text == lookups.text && set.size <= found.size()) {
    if (!lookups.table.whole()) classifyUntil(NotCatalogued);
    firstValuesInWholeText(set, Span{0, lookups.length, lookups.text, 0}, found);
    return true;
  }
  Span span;
  if (lookups.index == nullptr || set.size > found.size() || !locate(text, span)) return false;
  if (isWholeText(span) && quickLook(set, span.from, found)) return true;
  const std::uint16_t *const at = lookups.index->at.data();
  // From a position before every catalogued key (a report's start), each
  // key's first pair is read from the table; nothing is left to walk.
  if (!lookups.table.whole()) classifyUntil(NotCatalogued);
  if (lookups.table.entries == 0 || at[lookups.table.pairs[0]] >= span.from) {
    const auto firstInSpan = [&](std::size_t k) {
      const std::uint16_t first = lookups.table.firstPairOf[set.keys[k].catalogued];
      return first == NoPair || at[first] < span.limit ? first : NoPair;
    };
    // Every pair opens inside the whole text: its first pairs need no test.
    if (isWholeText(span))
      firstValuesInWholeText(set, span, found);
    else
      for (std::size_t k = 0; k < set.size; ++k) found[k] = setValue<false>(textInUse(), firstInSpan(k), span);
    return true;
  }
  // Walks in an array element copied out of the text are bounded by the
  // element, and the memo is only for walks in the text itself.
  const bool remembered = span.shown == lookups.text;
  SetMemo &memo = lookups.memo;
  if (remembered && (memo.set != &set || memo.limit != span.limit)) {
    memo.set = &set;
    memo.limit = span.limit;
    std::fill_n(memo.from.begin(), set.size, PastEveryOffset);  // known from nowhere
  }
  // The keys the memo answers for this walk, and those it must look for.
  std::array<std::uint16_t, KeySetCapacity> pairOf;
  std::fill_n(pairOf.begin(), set.size, NoPair);
  std::uint32_t wanted = static_cast<std::uint32_t>((std::uint64_t{1} << set.size) - 1);
  if (remembered)
    for (std::size_t k = 0; k < set.size; ++k) {
      if (memo.from[k] <= span.from && span.from <= memo.until[k]) {
        pairOf[k] = memo.pair[k];
        wanted &= ~(std::uint32_t{1} << k);
      }
    }

  // One walk over the pairs that open inside the text searched: the first
  // of each key's is the one a lookup of that key alone would find.
  if (wanted != 0) {
    const std::uint32_t looked = wanted;
    // Through the table (classified above): a walk over only the pairs
    // that are catalogued keys.
    std::size_t entry = entryFrom(span.from);
    for (; wanted != 0 && entry < lookups.table.entries && at[lookups.table.pairs[entry]] < span.limit; ++entry) {
      const std::uint8_t k = set.keyOfCatalogued[lookups.table.keys[entry]];
      if (k == NoKey || (wanted >> k & 1U) == 0) continue;
      pairOf[k] = lookups.table.pairs[entry];
      wanted &= ~(std::uint32_t{1} << k);
    }
    lookups.hints.set = static_cast<std::uint16_t>(entry);
    lookups.quickStart = {static_cast<std::uint16_t>(entry > 0 ? at[lookups.table.pairs[entry - 1]] + 1 : 0),
                          static_cast<std::uint16_t>(entry)};
    if (remembered)
      for (std::size_t k = 0; k < set.size; ++k)
        if ((looked >> k & 1U) != 0) {
          memo.from[k] = static_cast<std::uint16_t>(span.from);
          memo.until[k] = pairOf[k] == NoPair ? PastEveryOffset : at[pairOf[k]];
          memo.pair[k] = pairOf[k];
        }
  }
  const TextInUse in = textInUse();
  if (isWholeText(span))
    for (std::size_t k = 0; k < set.size; ++k) found[k] = setValue<true>(in, pairOf[k], span);
  else
    for (std::size_t k = 0; k < set.size; ++k) found[k] = setValue<false>(in, pairOf[k], span);
  return true;
}

namespace {

// The value after the key of pair `pair` in an element of the text in use
// that ends at offset `limit`, when the colon follows the key at once
// inside the element, as valueAfter finds it, read off without the frame
// of a span; nullptr otherwise (then ask valueAfter).
[[gnu::always_inline]] inline FoundValue elementValueAtColon(const TextInUse &in, std::size_t pair, std::size_t limit) {
  const std::size_t colon = in.at[pair + 1] + std::size_t{1};
  if (in.text[colon] != ':' || colon >= limit) return {};
  std::size_t value = pastSpace(in, colon + 1);
  std::size_t end = limit;
  if (value < limit)
    end = std::min(valueEnd(in, value, pair + std::size_t{3}), limit);
  else
    value = limit;
  return {in.text + value, in.text + end};
}

}  // namespace

bool json_findIndexedElementValues(const char *element, std::size_t length, const KeySet &set,
                                   std::span<FoundValue> found, std::uint32_t &present) {
  if (lookups.index == nullptr || set.size > found.size() || element < lookups.text ||
      element > lookups.text + lookups.length ||
      length > static_cast<std::size_t>(lookups.text + lookups.length - element))
    return false;
  const auto from = static_cast<std::size_t>(element - lookups.text);
  const Span span{from, from + length, lookups.text, 0};
  if (!lookups.table.whole()) classifyUntil(NotCatalogued);
  // One walk over the catalogued keys of the element: the first pair of
  // each key of the set is the one a lookup of that key alone would find,
  // and its value is read at once. A key whose colon lies past the
  // element's end has no value (nor has a later match in the element).
  // The walks of all the elements of an array visit each entry about once.
  const TextInUse in = textInUse();
  const std::uint16_t *const at = in.at;
  std::uint32_t seen = 0;
  std::uint32_t withValue = 0;
  std::size_t entry = elementEntryFrom(from);
  for (; entry < lookups.table.entries && at[lookups.table.pairs[entry]] < span.limit; ++entry) {
    const std::uint8_t k = set.keyOfCatalogued[lookups.table.keys[entry]];
    if (k == NoKey || (seen >> k & 1U) != 0) continue;
    seen |= std::uint32_t{1} << k;
    FoundValue value = elementValueAtColon(in, lookups.table.pairs[entry], span.limit);
    if (value.value == nullptr) {
      const IndexedValue after = valueAfter(in, lookups.table.pairs[entry], span, true);
      if (after.value == nullptr) continue;
      value = {after.value, after.end};
    }
    found[k] = value;
    withValue |= std::uint32_t{1} << k;
  }
  lookups.hints.element = static_cast<std::uint16_t>(entry);
  present = withValue;
  return true;
}
