// Field reader: finds one key at a time in a report's text and copies its
// value out. A text scanner, not a JSON parser: the first occurrence of the
// quoted key anywhere from the given position wins, letters match without
// regard to case, and nothing is unescaped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Position of the key's value (its first character after ':' and white
// space), or nullptr.
const char *json_findObject(const char *text, const char *key);

// Position of the '[' that opens the key's array value, or nullptr.
const char *json_findArray(const char *text, const char *key);

// Copies the key's scalar value (at most `capacity` characters, then a
// terminator) into `out`; returns the position just after the value, or
// nullptr when the key is absent (then `out` is left untouched). Control
// bytes in the copy are shown as '.', so a report cannot drive the terminal.
const char *json_getValue(const char *text, const char *key, char *out, std::size_t capacity);

// Walks an array of flat objects: given the array's '[' or the previous
// element's '{', copies the next element (braces included, at most
// `capacity` characters) into `out` and returns its '{', or nullptr.
const char *json_getNextArrayElement(const char *position, char *out, std::size_t capacity);

// Where the double quotes of one text stand, recorded while the text is
// stored and filed once it is whole. A key's pattern is a quote, the key and
// the next quote, so a lookup need only visit pairs of neighbouring quotes
// whose distance and first letter between them are the key's: the index
// files each pair that way and remembers, for each kind of pair, the first
// of that kind. A lookup starts there instead of rescanning every byte of
// the report for every key (a decoder reads thirty keys and more).
inline constexpr std::size_t QuoteIndexCapacity = 4096;  // longest indexed text + 1
inline constexpr std::size_t KeyCapacity = 15;           // longest key the reader looks for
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

// ASCII letters in lower case, every other byte as it is; a table, because
// lookups fold the case of every key and of every character they compare.
inline constexpr std::array<unsigned char, 256> LowerAscii = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c)
    table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return table;
}();

constexpr unsigned char json_lowerAscii(unsigned char c) { return LowerAscii[c]; }

// What a pair of neighbouring quotes is filed under: `length` characters
// between them, beginning with `first`.
constexpr std::uint16_t json_quotePair(std::size_t length, unsigned char first) {
  const std::size_t gap = length < QuoteGapLimit ? length : QuoteGapLimit;
  return static_cast<std::uint16_t>(gap | (length == 0 ? 0U : json_lowerAscii(first)) << 8);
}

// The entry of firstOfKind for the `length` characters (at most
// KeyCapacity) between two quotes: their number and the low seven bits of
// the first of them in lower case.
constexpr std::size_t json_pairKind(const char *characters, std::size_t length) {
  return length << 7 | (length == 0 ? 0U : json_lowerAscii(static_cast<unsigned char>(characters[0])) & 0x7FU);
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
inline void json_finishQuoteIndex(QuoteIndex &index, const char *text) {
  const std::uint32_t generation = index.generation;
  for (std::size_t number = 0; number + 1 < index.count; ++number) {
    const std::size_t length = index.at[number + 1] - index.at[number] - 1;
    const char *between = text + index.at[number] + 1;
    index.pair[number] = json_quotePair(length, length == 0 ? 0 : static_cast<unsigned char>(between[0]));
    if (length <= KeyCapacity) {
      std::uint32_t &slot = index.firstOfKind[json_pairKind(between, length)];
      if (slot >> PairNumberBits != generation)
        slot = generation << PairNumberBits | static_cast<std::uint32_t>(number);
    }
  }
}

// Lookups in any position of `text` (terminated at `length`) use `index`
// until the next call; nullptr withdraws it. The text must not change while
// its index is in use. Lookups elsewhere scan as usual.
void json_useQuoteIndex(const char *text, std::size_t length, const QuoteIndex *index);

// A value buffer sized for a key's capacity plus the terminator.
template <std::size_t Capacity>
using Field = std::array<char, Capacity + 1>;

template <std::size_t N>
const char *json_getValue(const char *text, const char *key, std::array<char, N> &out) {
  return json_getValue(text, key, out.data(), N - 1);
}

template <std::size_t N>
const char *json_getNextArrayElement(const char *position, std::array<char, N> &out) {
  return json_getNextArrayElement(position, out.data(), N - 1);
}
