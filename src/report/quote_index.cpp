// Quote index: files the quotes of a report and finds keys through them.
#include "report/quote_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fast_paths.h"

namespace {

// ---------------------------------------------------------------------------
// The texts between quotes as words.

// The first `length` bytes of a word, for length 0 to 8.
constexpr std::array<std::uint64_t, 9> LeadingBytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t n = 1; n < masks.size(); ++n) masks[n] = ~std::uint64_t{0} >> (8 * (8 - n));
  return masks;
}();

// ---------------------------------------------------------------------------
// The text in use and what lookups have learnt of it.

// The last array element copied out of the indexed text: its quotes are the
// text's own, from `from` on, as long as the copy is left unchanged.
enum class CopyCheck { Unchecked, Same, Changed };
struct ElementCopy {
  const char *copy = nullptr;
  std::size_t length = 0;
  std::size_t from = 0;
  CopyCheck check = CopyCheck::Unchecked;
};

// What a QuoteIndexInUse puts in use: the text, up to its first NUL byte,
// and its index (nullptr: none), and the element copied out of it.
struct TextInUse {
  const char *text = nullptr;
  std::size_t length = 0;
  QuoteIndex *index = nullptr;
  ElementCopy element;
};
TextInUse inUse;

// A lookup session: one text in use. Records of older sessions mean nothing.
std::uint32_t session = 1;

// The report's table of catalogued keys (see CataloguedKeys), for the
// pairs from the first up to `classified`: the pairs whose text is one of
// them, in text order, with the key each is, and the first pair of each
// key. Filled in text order as lookups need it, each pair once. (Entries
// are wider than a byte so that storing one does not make the compiler
// read everything else again.)

// The catalogued keys as the classifying loop compares a text with them:
// the words (see KeyWords) and, for each, the bits that must match (every
// bit but the one that tells a capital from its small letter, in the bytes
// that are letters).
struct KeyPattern {
  KeyWords words;
  KeyWords mustMatch;
  std::size_t length;
};
constexpr std::array<KeyPattern, CatalogueSize> KeyPatterns = [] {
  std::array<KeyPattern, CatalogueSize> patterns{};
  for (std::size_t k = 0; k < CatalogueSize; ++k)
    patterns[k] = {
        Catalogue[k].words, {~Catalogue[k].caseBits.first, ~Catalogue[k].caseBits.last}, Catalogue[k].length};
  return patterns;
}();

// The first `length` bytes of a word, for the lengths a catalogued key may
// have (a text of any other length is none of them).
constexpr std::array<std::uint64_t, CataloguedLongest + 1> KeyLeadingBytes = [] {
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
constexpr SlotWords KeySlotWords = [] {
  SlotWords slots{};
  for (std::size_t slot = 0; slot < CatalogueSlots; ++slot) {
    const std::uint8_t k = CataloguedOfSlot[slot];
    slots.words[slot] = k == NotCatalogued ? 0 : KeyPatterns[k].words.first;
    slots.mustMatch[slot] = k == NotCatalogued ? ~std::uint64_t{0} : KeyPatterns[k].mustMatch.first;
  }
  return slots;
}();

// The table, and beside it copies of the constant tables the classifying
// loop reads: that loop reaches all of them from one address, which leaves
// it registers to spare for the text (it runs for nearly every pair of
// every report).
struct KeyTable {
  std::array<std::uint16_t, QuoteIndexCapacity> pairs;
  std::array<std::uint16_t, QuoteIndexCapacity> keys;
  std::array<std::uint16_t, CatalogueSize> firstPairOf;  // NoPair: none among the pairs classified
  std::array<KeyPattern, CatalogueSize> patterns = KeyPatterns;
  std::array<std::uint64_t, CataloguedLongest + 1> leadingBytes = KeyLeadingBytes;
  std::array<std::uint8_t, CatalogueSlots> ofSlot = CataloguedOfSlot;
  SlotWords slots = KeySlotWords;
};
KeyTable keyTable;
static_assert(InOrderKeys * sizeof keyTable.keys[0] == sizeof(std::uint64_t), "a key set's keys in order fill a word");
std::array<std::uint16_t, QuoteIndexCapacity> &keyPairs = keyTable.pairs;
std::array<std::uint16_t, QuoteIndexCapacity> &keyOfEntry = keyTable.keys;
std::array<std::uint16_t, CatalogueSize> &firstPairOf = keyTable.firstPairOf;
std::size_t keyEntries = 0;
std::size_t classified = 0;
std::size_t allPairs = 0;  // the text's pairs (its quotes but one): when `classified` is this, the table is whole

// An offset past every offset of an indexed text.
constexpr std::uint16_t PastEveryOffset = 0xFFFF;
static_assert(PastEveryOffset >= QuoteIndexCapacity);

// Where the next walk of a key set over the table may take a quick look
// (see quickLook): from offset `from` on, no catalogued key opens before
// entry `entry`. Set where a walk stops; each text in use starts with
// none (`from` past every offset).
struct QuickStart {
  std::uint16_t from = PastEveryOffset;
  std::uint16_t entry = 0;
};
QuickStart quickStart;

// Classifies the pairs not yet classified, in text order, up to and
// including the first of catalogued key `wanted` (unless `All`), or all of
// them. Run for every pair of nearly every report, so each step counts:
// about half the pairs are the glue between keys and values, passed over by
// their length alone.
template <bool All>
void classify(std::uint8_t wanted) {
  const std::size_t pairs = allPairs;
  if (classified >= pairs) return;
  const auto *const characters = reinterpret_cast<const unsigned char *>(inUse.text);
  std::uint16_t *const at = inUse.index->at.data();
  KeyTable &table = keyTable;
  std::size_t entries = keyEntries;
  std::size_t pair = classified;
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
    const std::uint64_t first = loadWord(text) & table.leadingBytes[length];
    // No byte of a text in use is NUL (the text ends at its first), and a
    // key's bytes are letters, digits and '@': so where the text or the key
    // is shorter than a word, equal first words mean equal lengths as well.
    const std::uint32_t slot = catalogueSlot(first, CatalogueMultiplier);
    if (((first ^ table.slots.words[slot]) & table.slots.mustMatch[slot]) != 0) continue;
    const std::uint8_t k = table.ofSlot[slot];
    const KeyPattern &key = table.patterns[k];
    if (length >= 8 &&
        (key.length != length || ((loadWord(text + length - 8) ^ key.words.last) & key.mustMatch.last) != 0))
      continue;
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
  keyEntries = entries;
  classified = pair;
}

void classifyUntil(std::uint8_t wanted) {
  if (wanted == NotCatalogued)
    classify<true>(wanted);
  else
    classify<false>(wanted);
}

// The first pair of catalogued key `key` in the text, or NoPair.
std::size_t firstPairOfKey(std::uint8_t key) {
  if (firstPairOf[key] == NoPair) classifyUntil(key);
  return firstPairOf[key];
}

// Where the value after each quote begins. The colon after a key's closing
// quote lies in the gap after that quote or a later one; the first colon of
// each gap is looked for once, and every quote passed on the way learns the
// gap where the search ended, so that no gap is searched twice however many
// keys lead to it.
constexpr std::uint16_t NotKnown = 0xFFFF;
constexpr std::uint16_t NoColon = 0xFFFE;
std::array<std::uint16_t, QuoteIndexCapacity> colonGap;  // for quote j: the gap with the colon
// For a gap that holds a colon: where the first one stands, the first
// character after it and white space, and where that value ends (once
// asked for).
struct GapValue {
  std::uint16_t colon;
  std::uint16_t value;
  std::uint16_t end;
};
std::array<GapValue, QuoteIndexCapacity> gapValues;

std::size_t gapEnd(std::size_t gap) { return gap + 1 < inUse.index->quotes ? inUse.index->at[gap + 1] : inUse.length; }

// The first character at or after `p` that is not white space.
[[gnu::always_inline]] inline std::size_t pastSpace(std::size_t p) {
  // Nearly always the value follows the colon at once.
  if (static_cast<unsigned char>(inUse.text[p]) > ' ') return p;
  while (isAsciiSpace(static_cast<unsigned char>(inUse.text[p]))) ++p;
  return p;
}

// Where the value that starts at `value` ends: a string at its closing
// quote, quote `closing` (the one after the value's own), anything else
// after its run of number and word characters. Neither goes past the
// text's end: the string's own quote is an indexed one, so its closing
// quote is indexed too or is the stand-in at the text's end (see
// useQuoteIndex), and the terminator ends a run.
[[gnu::always_inline]] inline std::size_t valueEnd(std::size_t value, std::size_t closing) {
  if (inUse.text[value] == '"') return inUse.index->at[closing];
  while (isScalarChar(static_cast<unsigned char>(inUse.text[value]))) ++value;
  return value;
}

// The gap of the first colon after quote `quote`, or NoColon.
[[gnu::always_inline]] inline std::uint16_t colonAfter(std::size_t quote) {
  const QuoteIndex &index = *inUse.index;
  std::size_t gap = quote;
  std::uint16_t found = NoColon;
  for (; gap < index.quotes; ++gap) {
    if (colonGap[gap] != NotKnown) {
      found = colonGap[gap];
      break;
    }
    const std::size_t end = gapEnd(gap);
    std::size_t p = index.at[gap] + std::size_t{1};
    while (p < end && inUse.text[p] != ':') ++p;
    if (p < end) {
      gapValues[gap] = {static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(pastSpace(p + 1)), NotKnown};
      found = static_cast<std::uint16_t>(gap);
      colonGap[gap] = found;
      break;
    }
  }
  for (std::size_t q = quote; q < gap; ++q) colonGap[q] = found;
  return found;
}

// Where the value after the colon of `gap` ends (see valueEnd); the value's
// own quote, if it is a string, is quote gap + 1.
[[gnu::always_inline]] inline std::size_t endOfValue(std::size_t gap) {
  GapValue &found = gapValues[gap];
  if (found.end == NotKnown) found.end = static_cast<std::uint16_t>(valueEnd(found.value, gap + 2));
  return found.end;
}

}  // namespace

void json_finishQuoteIndex(QuoteIndex &index, const char *text) {
  std::size_t quotes = index.count;
  if (index.sawNul) {  // the text ends at its first NUL byte
    const std::size_t end = std::strlen(text);
    while (quotes > 0 && index.at[quotes - 1] > end) --quotes;
  }
  index.quotes = quotes;
}

namespace {

// Makes `index` the one lookups use (nullptr: none), with a fresh session.
void useQuoteIndex(const char *text, std::size_t length, QuoteIndex *index) {
  const bool usable = index != nullptr && length < QuoteIndexCapacity;
  inUse.text = usable ? text : nullptr;
  inUse.length = usable ? (index->sawNul ? std::strlen(text) : length) : 0;
  inUse.index = usable ? index : nullptr;
  inUse.element.copy = nullptr;
  if (++session == 0) session = 1;
  if (usable) {
    std::memset(colonGap.data(), 0xFF, index->quotes * sizeof colonGap[0]);
    // A stand-in quote at the text's end, where a string left open ends
    // (see valueEnd). The text has no more quotes than characters, and
    // fewer characters than the index has room for, so it fits.
    index->at[index->quotes] = static_cast<std::uint16_t>(inUse.length);
  }
  classified = 0;
  quickStart = QuickStart{};
  allPairs = usable && index->quotes > 1 ? index->quotes - 1 : 0;
  keyEntries = 0;
  firstPairOf.fill(NoPair);
}

}  // namespace

QuoteIndexInUse::QuoteIndexInUse(const char *text, std::size_t length, QuoteIndex &index) {
  // The plain twin of every lookup through the index is the scan.
  useQuoteIndex(text, length, fastPathsOn() ? &index : nullptr);
}

// With no index in use every lookup scans and nothing else of the index's
// state is read, so only that is undone; the next text in use starts afresh.
QuoteIndexInUse::~QuoteIndexInUse() { inUse = TextInUse{}; }

namespace {

// Where a lookup from `text` searches, in offsets of the indexed text: from
// `from` up to `limit`, standing in memory at `shown` from offset
// `shownFrom` on.
struct Span {
  std::size_t from;
  std::size_t limit;
  const char *shown;
  std::size_t shownFrom;
};

// False when the index does not cover `text`.
[[gnu::always_inline]] inline bool locate(const char *text, Span &span) {
  if (text >= inUse.text && text <= inUse.text + inUse.length) {
    span = {static_cast<std::size_t>(text - inUse.text), inUse.length, inUse.text, 0};
    return true;
  }
  ElementCopy &element = inUse.element;
  if (element.copy != nullptr && text >= element.copy && text <= element.copy + element.length) {
    if (element.check == CopyCheck::Unchecked)
      element.check = element.copy[element.length] == '\0' &&
                              std::memcmp(element.copy, inUse.text + element.from, element.length) == 0
                          ? CopyCheck::Same
                          : CopyCheck::Changed;
    if (element.check != CopyCheck::Same || element.copy[element.length] != '\0') return false;
    span = {element.from + static_cast<std::size_t>(text - element.copy), element.from + element.length, element.copy,
            element.from};
    return true;
  }
  return false;
}

// A colon and a quote as two bytes in memory, read as one 16-bit number.
constexpr std::uint16_t ColonThenQuote = std::endian::native == std::endian::little
                                             ? static_cast<std::uint16_t>(':' | '"' << 8)
                                             : static_cast<std::uint16_t>('"' | ':' << 8);

// The value after the key of pair `pair` in the text itself when the colon
// follows the key at once, as valueAfter finds it for a lookup in the whole
// text, read off without the frame of a span; nullptr otherwise (then ask
// valueAfter). Nearly every key of a report is so.
[[gnu::always_inline]] inline FoundValue valueAtColon(std::size_t pair, bool wantEnd) {
  const std::size_t colon = inUse.index->at[pair + 1] + std::size_t{1};
  // Most values are strings right after the colon: that quote is quote
  // pair + 2 (no quote stands between it and the key's), so the string
  // ends at the next. Both characters are read as one pair of bytes; the
  // colon stands at most at the terminator, so the second lies at most one
  // byte past it, in the padding.
  std::uint16_t colonQuote;
  std::memcpy(&colonQuote, inUse.text + colon, sizeof colonQuote);
  if (colonQuote == ColonThenQuote)
    return {inUse.text + colon + 1, inUse.text + (wantEnd ? inUse.index->at[pair + 3] : colon + 1)};
  if (inUse.text[colon] != ':') return {};  // the colon, and so the value, lie inside the text
  // The terminator ends white space, and a value that starts there ends
  // there (see valueEnd).
  const std::size_t value = pastSpace(colon + 1);
  const std::size_t end = wantEnd ? valueEnd(value, pair + std::size_t{3}) : value;
  return {inUse.text + value, inUse.text + end};
}

// The value after the key of pair `pair` (NoPair: the key is absent). The
// key's colon must lie inside the text searched (and so must the whole key
// before it); a later match has none there, either.
[[gnu::always_inline]] inline IndexedValue valueAfter(std::size_t pair, const Span &span, bool wantEnd) {
  if (pair == NoPair) return {true, nullptr, nullptr};
  // Nearly always the colon follows the key's closing quote at once, and
  // the value is read from there without the memos, which keep the other
  // cases linear.
  std::size_t colon = inUse.index->at[pair + 1] + std::size_t{1};
  std::size_t value = 0;
  std::uint16_t gap = NoColon;
  if (inUse.text[colon] == ':') {
    value = pastSpace(colon + 1);
  } else {
    gap = colonAfter(pair + 1);
    if (gap == NoColon) return {true, nullptr, nullptr};
    colon = gapValues[gap].colon;
    value = gapValues[gap].value;
  }
  if (colon >= span.limit) return {true, nullptr, nullptr};
  if (value > span.limit) value = span.limit;
  std::size_t end = value;
  if (wantEnd && value < span.limit) {
    end = gap == NoColon ? valueEnd(value, pair + 3) : endOfValue(gap);  // the value's quote is quote pair + 2
    if (end > span.limit) end = span.limit;
  }
  return {true, span.shown + (value - span.shownFrom), span.shown + (end - span.shownFrom)};
}

}  // namespace

namespace {

// Any lookup through the index (see json_findIndexedValue).
std::size_t entryFrom(std::size_t from);

[[gnu::noinline]] IndexedValue findIndexedValue(const char *text, const SearchKey &key, bool wantEnd) {
  // Only the catalogued keys are known to the index; any other is scanned for.
  if (inUse.index == nullptr || key.catalogued == NotCatalogued) return {false, nullptr, nullptr};
  Span span;
  if (!locate(text, span)) return {false, nullptr, nullptr};
  // The key's first pair in the whole text is its first from any position
  // up to that pair.
  const std::size_t first = firstPairOfKey(key.catalogued);
  if (first == NoPair) return {true, nullptr, nullptr};
  const std::uint16_t *const at = inUse.index->at.data();
  if (at[first] >= span.from) return valueAfter(at[first] < span.limit ? first : NoPair, span, wantEnd);
  // From past its first pair: the rest of the text is classified (as it is
  // already in any report with a key set looked up), and the next pair of
  // the key is found among the catalogued keys' alone.
  if (classified != allPairs) classifyUntil(NotCatalogued);
  std::size_t entry = entryFrom(span.from);
  while (entry < keyEntries && at[keyPairs[entry]] < span.limit && keyOfEntry[entry] != key.catalogued) ++entry;
  const bool found = entry < keyEntries && at[keyPairs[entry]] < span.limit;
  return valueAfter(found ? keyPairs[entry] : NoPair, span, wantEnd);
}

}  // namespace

IndexedValue json_findIndexedValue(const char *text, const SearchKey &key, bool wantEnd) {
  // Most lookups are of a catalogued key in the report itself from before
  // its first pair, which the table already holds, with the colon right
  // after the key: read off here, as valueAfter would, without the frame
  // of the whole lookup.
  if (inUse.index != nullptr && key.catalogued != NotCatalogued && text >= inUse.text &&
      text <= inUse.text + inUse.length) {
    const std::uint16_t first = firstPairOf[key.catalogued];
    const std::uint16_t *const at = inUse.index->at.data();
    // A key that no pair of the whole text is, is in no part of it either.
    if (first == NoPair && classified == allPairs) return {true, nullptr, nullptr};
    if (first != NoPair && at[first] >= static_cast<std::size_t>(text - inUse.text))
      if (const FoundValue found = valueAtColon(first, wantEnd); found.value != nullptr)
        return {true, found.value, found.end};
  }
  return findIndexedValue(text, key, wantEnd);
}

namespace {

// What the walks of one key set have learnt, so that walking from each
// element of an array in turn stays linear however the text is made: for
// each key, from offset `from` on (up to the span's limit) its first pair
// is `pair` (NoPair: none). That holds for a walk from any offset between
// `from` and `until`, that pair's opening quote (past every offset when
// there is none), so such a walk need not look for the key. A walk looks
// only for the keys it does not know, and stops at the last of them, so
// each key sends the walks over a pair at most once more before it is
// known past that pair.
struct SetMemo {
  const KeySet *set = nullptr;
  std::uint32_t session = 0;
  std::size_t limit = 0;
  std::array<std::uint16_t, KeySetCapacity> from;
  std::array<std::uint16_t, KeySetCapacity> until;
  std::array<std::uint16_t, KeySetCapacity> pair;
};
SetMemo setMemo;

// Where the last walk of a key set stopped: walks over the elements of an
// array come in text order, each from a little after the last one stopped.
struct WalkHint {
  std::uint32_t session = 0;
  std::uint16_t entry = 0;  // the entry of the table of catalogued keys where it stopped
};
WalkHint walkHint;
constexpr std::size_t HintSteps = 8;

// The first entry of the table of catalogued keys whose pair opens at or
// after offset `from` (the entry count when none), by a binary search.
std::size_t entrySearchedFrom(std::size_t from) {
  const std::uint16_t *const at = inUse.index->at.data();
  return static_cast<std::size_t>(
      std::lower_bound(keyPairs.data(), keyPairs.data() + keyEntries, from,
                       [at](std::uint16_t pair, std::size_t offset) { return at[pair] < offset; }) -
      keyPairs.data());
}

// The same entry, found from a hint `entry` before which every pair opens
// before `from`: a few steps on from the hint, or a binary search.
[[gnu::always_inline]] inline std::size_t entryOnFrom(std::size_t entry, std::size_t from) {
  const std::uint16_t *const at = inUse.index->at.data();
  for (std::size_t step = 0; step < HintSteps && entry < keyEntries && at[keyPairs[entry]] < from; ++step) ++entry;
  if (entry == keyEntries || at[keyPairs[entry]] >= from) return entry;
  return entrySearchedFrom(from);
}

// The first entry of the table of catalogued keys whose pair opens at or
// after offset `from` (the entry count when none): a few steps on from
// where the last walk stopped, or a binary search.
std::size_t entryFrom(std::size_t from) {
  const std::uint16_t *const at = inUse.index->at.data();
  const std::size_t entry = walkHint.session == session ? walkHint.entry : 0;
  // Usually the walk before stopped at the next route's first key, which
  // is where this walk starts.
  if (entry > 0 && entry <= keyEntries && at[keyPairs[entry - 1]] < from &&
      (entry == keyEntries || at[keyPairs[entry]] >= from))
    return entry;
  if (entry < keyEntries && at[keyPairs[entry]] <= from) return entryOnFrom(entry, from);
  return entrySearchedFrom(from);
}

}  // namespace

namespace {

// Whether a span is the whole text in use, where valueAtColon reads values.
[[gnu::always_inline]] inline bool isWholeText(const Span &span) {
  return span.shown == inUse.text && span.limit == inUse.length;
}

// The value after the key of pair `pair` (NoPair: absent) in the span, as
// valueAfter finds it, for a key of a set; `WholeText` when the span is the
// whole text (see isWholeText).
template <bool WholeText>
[[gnu::always_inline]] inline FoundValue setValue(std::size_t pair, const Span &span) {
  if (pair == NoPair) return {};
  if (WholeText)
    if (const FoundValue value = valueAtColon(pair, true); value.value != nullptr) return value;
  const IndexedValue value = valueAfter(pair, span, true);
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
  const std::size_t entry = quickStart.entry;
  const std::uint16_t *const at = inUse.index->at.data();
  if (from < quickStart.from || entry + set.size > keyEntries || at[keyPairs[entry]] < from) return false;
  const char *end = nullptr;
  // Most often the entries hold the set's keys in the set's own order
  // (the routes of a broadcast are all written alike): compared as one
  // word, and the values read off in that order. (The table has room for
  // the word's entries past the last, whatever they hold.)
  if (set.inOrderBits != 0 && entry + InOrderKeys <= keyOfEntry.size()) {
    std::uint64_t keys;
    std::memcpy(&keys, &keyOfEntry[entry], sizeof keys);
    if ((keys & set.inOrderBits) == set.inOrder) {
      for (std::size_t k = 0; k < set.size; ++k) {
        found[k] = valueAtColon(keyPairs[entry + k], true);
        if (found[k].value == nullptr) return false;
      }
      end = found[set.size - 1].end;
      quickStart = {static_cast<std::uint16_t>(end - inUse.text), static_cast<std::uint16_t>(entry + set.size)};
      return true;
    }
  }
  std::uint32_t seen = 0;
  for (std::size_t i = 0; i < set.size; ++i) {
    const std::uint8_t k = set.keyOfCatalogued[keyOfEntry[entry + i]];
    if (k == NoKey) return false;
    const FoundValue value = valueAtColon(keyPairs[entry + i], true);
    if (value.value == nullptr) return false;
    found[k] = value;
    end = value.end;
    seen |= std::uint32_t{1} << k;
  }
  if (seen != static_cast<std::uint32_t>((std::uint64_t{1} << set.size) - 1)) return false;
  // The next walk starts past the last value, and so past every pair read.
  quickStart = {static_cast<std::uint16_t>(end - inUse.text), static_cast<std::uint16_t>(entry + set.size)};
  return true;
}

}  // namespace

namespace {

// The values of a set's keys in the whole text when the lookup starts
// before every catalogued key: each key's first pair, from the table.
[[gnu::always_inline]] inline void firstValuesInWholeText(const KeySet &set, const Span &whole,
                                                          std::span<FoundValue> found) {
  for (std::size_t k = 0; k < set.size; ++k) found[k] = setValue<true>(firstPairOf[set.keys[k].catalogued], whole);
}

}  // namespace

bool json_findIndexedValues(const char *text, const KeySet &set, std::span<FoundValue> found) {
  // Nearly every set is a report's fields looked up from its start: each
  // key's first pair is read from the table, as below, without working out
  // where the lookup stands.
  if (inUse.index != nullptr && text == inUse.text && set.size <= found.size()) {
    if (classified != allPairs) classifyUntil(NotCatalogued);
    firstValuesInWholeText(set, Span{0, inUse.length, inUse.text, 0}, found);
    return true;
  }
  Span span;
  if (inUse.index == nullptr || set.size > found.size() || !locate(text, span)) return false;
  if (isWholeText(span) && quickLook(set, span.from, found)) return true;
  const std::uint16_t *const at = inUse.index->at.data();
  // From a position before every catalogued key (a report's start), each
  // key's first pair is read from the table; nothing is left to walk.
  if (classified != allPairs) classifyUntil(NotCatalogued);
  if (keyEntries == 0 || at[keyPairs[0]] >= span.from) {
    const auto firstInSpan = [&](std::size_t k) {
      const std::uint16_t first = firstPairOf[set.keys[k].catalogued];
      return first == NoPair || at[first] < span.limit ? first : NoPair;
    };
    // Every pair opens inside the whole text: its first pairs need no test.
    if (isWholeText(span))
      firstValuesInWholeText(set, span, found);
    else
      for (std::size_t k = 0; k < set.size; ++k) found[k] = setValue<false>(firstInSpan(k), span);
    return true;
  }
  // Walks in an array element copied out of the text are bounded by the
  // element, and the memo is only for walks in the text itself.
  const bool remembered = span.shown == inUse.text;
  SetMemo &memo = setMemo;
  if (remembered && (memo.set != &set || memo.session != session || memo.limit != span.limit)) {
    memo.set = &set;
    memo.session = session;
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
    for (; wanted != 0 && entry < keyEntries && at[keyPairs[entry]] < span.limit; ++entry) {
      const std::uint8_t k = set.keyOfCatalogued[keyOfEntry[entry]];
      if (k == NoKey || (wanted >> k & 1U) == 0) continue;
      pairOf[k] = keyPairs[entry];
      wanted &= ~(std::uint32_t{1} << k);
    }
    walkHint.session = session;
    walkHint.entry = static_cast<std::uint16_t>(entry);
    quickStart = {static_cast<std::uint16_t>(entry > 0 ? at[keyPairs[entry - 1]] + 1 : 0),
                  static_cast<std::uint16_t>(entry)};
    if (remembered)
      for (std::size_t k = 0; k < set.size; ++k)
        if ((looked >> k & 1U) != 0) {
          memo.from[k] = static_cast<std::uint16_t>(span.from);
          memo.until[k] = pairOf[k] == NoPair ? PastEveryOffset : at[pairOf[k]];
          memo.pair[k] = pairOf[k];
        }
  }
  if (isWholeText(span))
    for (std::size_t k = 0; k < set.size; ++k) found[k] = setValue<true>(pairOf[k], span);
  else
    for (std::size_t k = 0; k < set.size; ++k) found[k] = setValue<false>(pairOf[k], span);
  return true;
}

namespace {

// The value after the key of pair `pair` in an element of the text in use
// that ends at offset `limit`, when the colon follows the key at once
// inside the element, as valueAfter finds it, read off without the frame
// of a span; nullptr otherwise (then ask valueAfter).
[[gnu::always_inline]] inline FoundValue elementValueAtColon(std::size_t pair, std::size_t limit) {
  const std::size_t colon = inUse.index->at[pair + 1] + std::size_t{1};
  if (inUse.text[colon] != ':' || colon >= limit) return {};
  std::size_t value = pastSpace(colon + 1);
  std::size_t end = limit;
  if (value < limit)
    end = std::min(valueEnd(value, pair + std::size_t{3}), limit);
  else
    value = limit;
  return {inUse.text + value, inUse.text + end};
}

// Where the last walk over an array element's keys stopped: the elements
// come in text order, each a little after the last.
struct ElementHint {
  std::uint32_t session = 0;
  std::uint16_t entry = 0;
};
ElementHint elementHint;

// The first entry of the table of catalogued keys whose pair opens at or
// after offset `from`: a few steps on from where the last element's walk
// stopped, or a binary search.
std::size_t elementEntryFrom(std::size_t from) {
  const std::uint16_t *const at = inUse.index->at.data();
  const std::size_t entry = elementHint.session == session ? elementHint.entry : 0;
  if (entry == 0 || at[keyPairs[entry - 1]] < from) return entryOnFrom(entry, from);
  return entrySearchedFrom(from);
}

}  // namespace

bool json_findIndexedElementValues(const char *element, std::size_t length, const KeySet &set,
                                   std::span<FoundValue> found, std::uint32_t &present) {
  if (inUse.index == nullptr || set.size > found.size() || element < inUse.text ||
      element > inUse.text + inUse.length || length > static_cast<std::size_t>(inUse.text + inUse.length - element))
    return false;
  const auto from = static_cast<std::size_t>(element - inUse.text);
  const Span span{from, from + length, inUse.text, 0};
  if (classified != allPairs) classifyUntil(NotCatalogued);
  // One walk over the catalogued keys of the element: the first pair of
  // each key of the set is the one a lookup of that key alone would find,
  // and its value is read at once. A key whose colon lies past the
  // element's end has no value (nor has a later match in the element).
  // The walks of all the elements of an array visit each entry about once.
  const std::uint16_t *const at = inUse.index->at.data();
  std::uint32_t seen = 0;
  std::uint32_t withValue = 0;
  std::size_t entry = elementEntryFrom(from);
  for (; entry < keyEntries && at[keyPairs[entry]] < span.limit; ++entry) {
    const std::uint8_t k = set.keyOfCatalogued[keyOfEntry[entry]];
    if (k == NoKey || (seen >> k & 1U) != 0) continue;
    seen |= std::uint32_t{1} << k;
    FoundValue value = elementValueAtColon(keyPairs[entry], span.limit);
    if (value.value == nullptr) {
      const IndexedValue after = valueAfter(keyPairs[entry], span, true);
      if (after.value == nullptr) continue;
      value = {after.value, after.end};
    }
    found[k] = value;
    withValue |= std::uint32_t{1} << k;
  }
  elementHint = {session, static_cast<std::uint16_t>(entry)};
  present = withValue;
  return true;
}

void json_noteElementCopy(const char *copy, std::size_t length, const char *source) {
  const bool fromIndexedText = inUse.index != nullptr && source >= inUse.text && source < inUse.text + inUse.length;
  inUse.element.copy = fromIndexedText ? copy : nullptr;
  inUse.element.length = length;
  inUse.element.from = fromIndexedText ? static_cast<std::size_t>(source - inUse.text) : 0;
  inUse.element.check = CopyCheck::Unchecked;
}
