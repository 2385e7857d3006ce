// Quote index: where the double quotes of a report stand, so that key
// lookups visit a few candidate quotes instead of every byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "report/ascii.h"
#include "report/key.h"

// A key's pattern is a quote, the key and the next quote, so a lookup need
// only visit pairs of neighbouring quotes whose distance and first letter
// between them are the key's: the index files each pair that way and
// remembers, for each kind of pair, the first of that kind. A lookup starts
// there instead of rescanning every byte of the report for every key (a
// decoder reads thirty keys and more).
inline constexpr std::size_t QuoteIndexCapacity = 4096;  // longest indexed text + 1
inline constexpr std::size_t QuoteGapLimit = 255;        // larger distances are stored as this
inline constexpr std::size_t PairKinds = (KeyCapacity + 1) << 7;
inline constexpr unsigned PairNumberBits = 12;  // QuoteIndexCapacity pairs at most
inline constexpr std::uint32_t GenerationLimit = std::uint32_t{1} << (32 - PairNumberBits);

struct QuoteIndex {
  std::array<std::uint16_t, QuoteIndexCapacity> at;  // offsets of the quotes, ascending
  // For quote i and quote i + 1: the number of characters between them (at
  // most QuoteGapLimit) in the low byte, the first of them in lower case in
  // the high byte.
  std::array<std::uint16_t, QuoteIndexCapacity> pair;
  // For each kind of pair that can hold a key: the number of the first pair
  // that may be of that kind, below the text's generation number (an entry
  // of an older generation means none). Kinds that share an entry only move
  // it earlier, so it is always a safe place to start looking.
  std::array<std::uint32_t, PairKinds> firstOfKind{};
  std::uint32_t generation = 1;
  std::size_t count = 0;
  bool usable = true;  // cleared when the text holds a NUL byte: it ends early
};

// What a pair of neighbouring quotes is filed under: `length` characters
// between them, beginning with `first`.
constexpr std::uint16_t json_quotePair(std::size_t length, unsigned char first) {
  const std::size_t gap = length < QuoteGapLimit ? length : QuoteGapLimit;
  return static_cast<std::uint16_t>(gap | static_cast<std::size_t>(length == 0 ? 0U : lowerAscii(first)) << 8);
}

// The entry of firstOfKind for the `length` characters (at most
// KeyCapacity) between two quotes: their number and the low seven bits of
// the first of them in lower case.
constexpr std::size_t json_pairKind(const unsigned char *characters, std::size_t length) {
  return length << 7 | (length == 0 ? 0U : lowerAscii(characters[0]) & 0x7FU);
}

// Starts indexing a text again from its first character.
inline void json_clearQuoteIndex(QuoteIndex &index) {
  index.count = 0;
  index.usable = true;
  if (++index.generation == GenerationLimit) {
    index.firstOfKind.fill(0);
    index.generation = 1;
  }
}

// Notes the character `c` stored at `offset` of the text.
inline void json_indexCharacter(QuoteIndex &index, std::size_t offset, unsigned char c) {
  if (c == '"')
    index.at[index.count++] = static_cast<std::uint16_t>(offset);
  else if (c == '\0')
    index.usable = false;
}

// Files the pairs of neighbouring quotes once the whole text is stored.
void json_finishQuoteIndex(QuoteIndex &index, const char *text);

// Lookups in any position of `text` (terminated at `length`) use `index`
// until the next call; nullptr withdraws it. The text must not change while
// its index is in use. Lookups elsewhere scan as usual.
void json_useQuoteIndex(const char *text, std::size_t length, const QuoteIndex *index);

// The result of a lookup through the index in use.
struct IndexedLookup {
  bool covered;       // the index covers the text searched; otherwise scan it
  const char *quote;  // the key's opening quote, or nullptr when it is absent
};

// The first occurrence of "key" at or after `text`, when the index in use
// covers `text` (the indexed report, or the last array element copied from it).
IndexedLookup json_findIndexedKey(const char *text, const SearchKey &key);

// Notes that `copy` holds `length` characters copied from `source`, so that
// lookups in the copy can use the index of the text it came from.
void json_noteElementCopy(const char *copy, std::size_t length, const char *source);
