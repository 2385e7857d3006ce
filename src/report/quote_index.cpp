// Quote index: puts a report's index in use for lookups, and finds one key's
// value through it.
#include "report/quote_index.h"

#include <cstring>

#include "fast_paths.h"
#include "report/key_table.h"
#include "report/lookup_state.h"
#include "report/value_reading.h"

LookupState lookups;

void json_finishQuoteIndex(QuoteIndex &index, const char *text) {
  std::size_t quotes = index.count;
  if (index.sawNul) {  // the text ends at its first NUL byte
    const std::size_t end = std::strlen(text);
    while (quotes > 0 && index.at[quotes - 1] > end) --quotes;
  }
  index.quotes = quotes;
}

namespace {

// Makes `index` the one lookups use (nullptr: none) for `text`, and forgets
// everything learnt of the text before: the one place where what lookups
// know starts afresh.
void beginLookups(const char *text, std::size_t length, QuoteIndex *index) {
  LookupState &state = lookups;
  const bool usable = index != nullptr && length < QuoteIndexCapacity;
  state.text = usable ? text : nullptr;
  state.length = usable ? (index->sawNul ? std::strlen(text) : length) : 0;
  state.index = usable ? index : nullptr;
  state.element.copy = nullptr;
  state.quickStart = QuickStart{};
  state.hints = WalkHints{};
  state.memo.set = nullptr;
  KeyTable &table = state.table;
  table.entries = 0;
  table.classified = 0;
  table.allPairs = usable && index->quotes > 1 ? index->quotes - 1 : 0;
  table.firstPairOf.fill(NoPair);
  if (usable) {
    std::memset(state.colonGap.data(), 0xFF, index->quotes * sizeof state.colonGap[0]);
    // A stand-in quote at the text's end, where a string left open ends
    // (see valueEnd). The text has no more quotes than characters, and
    // fewer characters than the index has room for, so it fits.
    index->at[index->quotes] = static_cast<std::uint16_t>(state.length);
  }
}

// With no index in use every lookup scans and nothing else of what lookups
// know is read, so only that is undone; the next text in use starts afresh.
void endLookups() {
  lookups.text = nullptr;
  lookups.length = 0;
  lookups.index = nullptr;
  lookups.element.copy = nullptr;
}

}  // namespace

QuoteIndexInUse::QuoteIndexInUse(const char *text, std::size_t length, QuoteIndex &index) {
  // The plain twin of every lookup through the index is the scan.
  beginLookups(text, length, fastPathsOn() ? &index : nullptr);
}

QuoteIndexInUse::~QuoteIndexInUse() { endLookups(); }

namespace {

// Any lookup of one key through the index (see json_findIndexedValue).
[[gnu::noinline]] IndexedValue findIndexedValue(const char *text, const SearchKey &key, bool wantEnd) {
  // Only the catalogued keys are known to the index; any other is scanned for.
  if (lookups.index == nullptr || key.catalogued == NotCatalogued) return {false, nullptr, nullptr};
  Span span;
  if (!locate(text, span)) return {false, nullptr, nullptr};
  // The key's first pair in the whole text is its first from any position
  // up to that pair.
  const std::size_t first = firstPairOfKey(key.catalogued);
  if (first == NoPair) return {true, nullptr, nullptr};
  const std::uint16_t *const at = lookups.index->at.data();
  if (at[first] >= span.from) return valueAfter(textInUse(), at[first] < span.limit ? first : NoPair, span, wantEnd);
  // From past its first pair: the rest of the text is classified (as it is
  // already in any report with a key set looked up), and the next pair of
  // the key is found among the catalogued keys' alone.
  if (!lookups.table.whole()) classifyUntil(NotCatalogued);
  std::size_t entry = entryFrom(span.from);
  while (entry < lookups.table.entries && at[lookups.table.pairs[entry]] < span.limit &&
         lookups.table.keys[entry] != key.catalogued)
    ++entry;
  const bool found = entry < lookups.table.entries && at[lookups.table.pairs[entry]] < span.limit;
  return valueAfter(textInUse(), found ? lookups.table.pairs[entry] : NoPair, span, wantEnd);
}

}  // namespace

IndexedValue json_findIndexedValue(const char *text, const SearchKey &key, bool wantEnd) {
  // Most lookups are of a catalogued key in the report itself from before
  // its first pair, which the table already holds, with the colon right
  // after the key: read off here, as valueAfter would, without the frame
  // of the whole lookup.
  if (lookups.index != nullptr && key.catalogued != NotCatalogued && text >= lookups.text &&
      text <= lookups.text + lookups.length) {
    const std::uint16_t first = lookups.table.firstPairOf[key.catalogued];
    const std::uint16_t *const at = lookups.index->at.data();
    // A key that no pair of the whole text is, is in no part of it either.
    if (first == NoPair && lookups.table.whole()) return {true, nullptr, nullptr};
    if (first != NoPair && at[first] >= static_cast<std::size_t>(text - lookups.text))
      if (const FoundValue found = valueAtColon(textInUse(), first, wantEnd); found.value != nullptr)
        return {true, found.value, found.end};
  }
  return findIndexedValue(text, key, wantEnd);
}

void json_noteElementCopy(const char *copy, std::size_t length, const char *source) {
  const bool fromIndexedText =
      lookups.index != nullptr && source >= lookups.text && source < lookups.text + lookups.length;
  lookups.element.copy = fromIndexedText ? copy : nullptr;
  lookups.element.length = length;
  lookups.element.from = fromIndexedText ? static_cast<std::size_t>(source - lookups.text) : 0;
  lookups.element.check = CopyCheck::Unchecked;
}

const char *json_textInUseEnd(const char *p) {
  const LookupState &state = lookups;
  return state.index != nullptr && p >= state.text && p <= state.text + state.length ? state.text + state.length
                                                                                     : nullptr;
}
