// Quote index: files the quotes of a report and finds keys through them.
#include "report/quote_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The report text whose quotes are known, while it is being decoded.
const char *indexedText = nullptr;
std::size_t indexedLength = 0;
const QuoteIndex *quoteIndex = nullptr;

// The last array element copied out of the indexed text: its quotes are the
// text's own, from `elementFrom` on, as long as the copy is left unchanged.
const char *elementCopy = nullptr;
std::size_t elementLength = 0;
std::size_t elementFrom = 0;

// The last starting point past the first quote, and the first quote at or
// after it: a decoder that walks an array looks up several keys from each
// element in turn. 0 means none, since such a point lies past offset 0.
std::size_t cachedFrom = 0;
std::size_t cachedStart = 0;

// The search over the recorded quotes: the pattern can only start at a
// quote whose next quote lies exactly the key's length further on.
const char *findFrom(std::size_t from, const SearchKey &key) {
  const QuoteIndex &index = *quoteIndex;
  if (index.count < 2) return nullptr;
  const std::uint32_t firstOfKind = index.firstOfKind[json_pairKind(key.lowered.data(), key.length)];
  if (firstOfKind >> PairNumberBits != index.generation) return nullptr;  // no pair of its kind
  const std::size_t firstPair = firstOfKind & ((1U << PairNumberBits) - 1);
  std::size_t start = firstPair;
  if (from > index.at[start]) {  // start at the first quote at or after `from`
    if (from == cachedFrom) {
      start = cachedStart;
    } else {
      std::size_t high = index.count;
      start = 0;
      while (start < high) {
        const std::size_t middle = (start + high) / 2;
        if (index.at[middle] < from)
          start = middle + 1;
        else
          high = middle;
      }
      cachedFrom = from;
      cachedStart = start;
    }
    start = std::max(start, firstPair);
  }
  // Pairs of the key's length and first letter, four at a time: a lane of
  // `zero` is set for the first lane equal to `wanted` (lanes above it may
  // be set falsely, so the scan goes on from just after a failed match).
  const std::size_t pairs = index.count - 1;  // one entry per pair of neighbouring quotes
  const std::uint16_t wanted = json_quotePair(key.length, key.lowered[0]);
  constexpr std::uint64_t ones = 0x0001000100010001ULL;
  constexpr std::uint64_t highs = 0x8000800080008000ULL;
  const std::uint64_t pattern = ones * wanted;
  std::size_t i = start;
  while (i < pairs) {
    if (i + 4 <= pairs) {
      std::uint64_t word;
      std::memcpy(&word, index.pair.data() + i, sizeof word);
      const std::uint64_t x = word ^ pattern;
      const std::uint64_t zero = (x - ones) & ~x & highs;
      if (zero == 0) {
        i += 4;
        continue;
      }
      i += static_cast<std::size_t>(std::countr_zero(zero)) / 16;
    } else if (index.pair[i] != wanted) {
      ++i;
      continue;
    }
    // The pair's length and first letter are the key's.
    const char *quote = indexedText + index.at[i];
    if (matchesKey(reinterpret_cast<const unsigned char *>(quote + 1), key, key.length > 0 ? 1 : 0)) return quote;
    ++i;
  }
  return nullptr;
}

}  // namespace

void json_finishQuoteIndex(QuoteIndex &index, const char *text) {
  const std::uint32_t generation = index.generation;
  for (std::size_t number = 0; number + 1 < index.count; ++number) {
    const std::size_t length = static_cast<std::size_t>(index.at[number + 1] - index.at[number] - 1);
    const auto *between = reinterpret_cast<const unsigned char *>(text + index.at[number] + 1);
    index.pair[number] = json_quotePair(length, length == 0 ? 0 : between[0]);
    if (length <= KeyCapacity) {
      std::uint32_t &slot = index.firstOfKind[json_pairKind(between, length)];
      if (slot >> PairNumberBits != generation)
        slot = generation << PairNumberBits | static_cast<std::uint32_t>(number);
    }
  }
}

void json_useQuoteIndex(const char *text, std::size_t length, const QuoteIndex *index) {
  const bool usable = index != nullptr && index->usable && length < QuoteIndexCapacity;
  indexedText = usable ? text : nullptr;
  indexedLength = usable ? length : 0;
  quoteIndex = usable ? index : nullptr;
  elementCopy = nullptr;
  cachedFrom = 0;
}

IndexedLookup json_findIndexedKey(const char *text, const SearchKey &key) {
  if (quoteIndex == nullptr || key.hasQuote) return {false, nullptr};
  if (text >= indexedText && text <= indexedText + indexedLength)
    return {true, findFrom(static_cast<std::size_t>(text - indexedText), key)};
  if (elementCopy != nullptr && text >= elementCopy && text <= elementCopy + elementLength &&
      elementCopy[elementLength] == '\0' && std::memcmp(elementCopy, indexedText + elementFrom, elementLength) == 0) {
    // The first match in the text from here on is the copy's first match
    // if it ends inside the copy; if it does not, the copy has none.
    const std::size_t from = elementFrom + static_cast<std::size_t>(text - elementCopy);
    const char *quote = findFrom(from, key);
    if (quote == nullptr) return {true, nullptr};
    const std::size_t at = static_cast<std::size_t>(quote - indexedText) - elementFrom;
    return {true, at + key.length + 1 < elementLength ? elementCopy + at : nullptr};
  }
  return {false, nullptr};
}

void json_noteElementCopy(const char *copy, std::size_t length, const char *source) {
  const bool fromIndexedText =
      quoteIndex != nullptr && source >= indexedText && source < indexedText + indexedLength;
  elementCopy = fromIndexedText ? copy : nullptr;
  elementLength = length;
  elementFrom = fromIndexedText ? static_cast<std::size_t>(source - indexedText) : 0;
}
