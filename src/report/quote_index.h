// Quote index: where the double quotes of a report stand, so that key
// lookups visit a few candidate quotes instead of every byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "report/ascii.h"
#include "report/index_records.h"
#include "report/key.h"

// A key's pattern is a quote, the key and the next quote, so a lookup need
// only visit pairs of neighbouring quotes whose text between them is the
// key. The keys the decoders ask for (CataloguedKeys, key.h) are all a
// lookup through the index knows: one walk over the pairs, as far as
// lookups need it, notes which of those keys each pair's text is and where
// each first occurs. A lookup of such a key from the report's start reads
// where it first occurs; from past that, the rest of the report is
// classified and the table read from there on; key sets walk that table
// instead of the texts. Any other key is scanned for. A report that the
// selection turns away after a few keys near its start is never classified
// beyond them.
// Starts indexing a text again from its first character.
inline void json_clearQuoteIndex(QuoteIndex &index) {
  index.count = 0;
  index.sawNul = false;
}

// Notes the character `c` stored at `offset` of the text.
inline void json_indexCharacter(QuoteIndex &index, std::size_t offset, unsigned char c) {
  if (c == '"')
    index.at[index.count++] = static_cast<std::uint16_t>(offset);
  else if (c == '\0')
    index.sawNul = true;
}

// Readies the index for lookups once the whole text is stored and
// terminated; its pairs are classified as lookups come to them.
void json_finishQuoteIndex(QuoteIndex &index, const char *text);

// While one lives, lookups in any position of `text` (terminated at
// `length`, then TextPadding readable bytes), and in the array elements
// copied out of it, go through `index`, classifying its pairs as they go;
// lookups elsewhere (and all lookups without fast paths, see fast_paths.h)
// scan as usual, and find the same. Only one may live at a time, and the
// text must not change while it does.
class QuoteIndexInUse {
 public:
  QuoteIndexInUse(const char *text, std::size_t length, QuoteIndex &index);
  ~QuoteIndexInUse();
  QuoteIndexInUse(const QuoteIndexInUse &) = delete;
  QuoteIndexInUse &operator=(const QuoteIndexInUse &) = delete;
};

// The key's value in the text from `text` on, as json_findObject defines
// it, when the index in use covers `text` (the indexed report, or the last
// array element copied out of it).
IndexedValue json_findIndexedValue(const char *text, const SearchKey &key, bool wantEnd);

// The values of the keys of `set` in the text from `text` on, each as
// json_findIndexedValue finds it with `wantEnd` (its value and end), in one walk over the text's
// quotes: for the fields of an array element, which are all looked up from
// its start. False when the index in use does not cover `text`; then
// `found` means nothing.
bool json_findIndexedValues(const char *text, const KeySet &set, std::span<FoundValue> found);

// The values of the keys of `set` in the `length` characters at `element`
// of the text in use (an array element, looked up in place of the copy
// json_getNextArrayElement would make of it: bounded by its last kept
// character as the copy is by its end), each as json_findValues finds it
// in that copy; bit k of `present` is set when found[k] holds the value of
// key k, and the other entries of `found` are left as they were. A value
// that would start at the copy's terminator starts at the character after
// the element instead, which reads the same only when that is no quote:
// give the element whole (up to its '}', or to the text's end). False when
// the index in use does not cover the element; then look it up in the copy.
bool json_findIndexedElementValues(const char *element, std::size_t length, const KeySet &set,
                                   std::span<FoundValue> found, std::uint32_t &present);

// Notes that `copy` holds `length` characters copied from `source`, so that
// lookups in the copy can use the index of the text it came from. The copy
// is compared with its source once, at its first lookup; it must not change
// after that.
void json_noteElementCopy(const char *copy, std::size_t length, const char *source);

// The end of the text in use (its first NUL byte) when `p` lies in it (up
// to that end), or nullptr when it does not or no index is in use.
const char *json_textInUseEnd(const char *p);
