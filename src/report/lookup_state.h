// Lookup state: what lookups through the quote index know of the report in
// hand, in one record that is reset in one place when a report begins.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "report/index_records.h"
#include "report/key.h"

// An offset past every offset of an indexed text.
inline constexpr std::uint16_t PastEveryOffset = 0xFFFF;
static_assert(PastEveryOffset >= QuoteIndexCapacity);

// A colon gap not yet searched, and one searched without finding a colon.
inline constexpr std::uint16_t NotKnown = 0xFFFF;
inline constexpr std::uint16_t NoColon = 0xFFFE;

// The last array element copied out of the indexed text: its quotes are the
// text's own, from `from` on, as long as the copy is left unchanged.
enum class CopyCheck { Unchecked, Same, Changed };
struct ElementCopy {
  const char *copy = nullptr;
  std::size_t length = 0;
  std::size_t from = 0;
  CopyCheck check = CopyCheck::Unchecked;
};

// For a gap after a quote that holds a colon: where the first one stands,
// the first character after it and white space, and where that value ends
// (once asked for).
struct GapValue {
  std::uint16_t colon;
  std::uint16_t value;
  std::uint16_t end;
};

// Where the next walk of a key set over the table may take a quick look
// (see quickLook, key_sets.cpp): from offset `from` on, no catalogued key
// opens before entry `entry`. Set where a walk stops; a report starts with
// none (`from` past every offset).
struct QuickStart {
  std::uint16_t from = PastEveryOffset;
  std::uint16_t entry = 0;
};

// Where the last walks over the table stopped, as an entry of it: walks of
// a key set over the elements of an array, and walks over each element's
// keys, come in text order, each from a little after the last one stopped.
// Entry 0 (a report's start) is where none has stopped yet.
struct WalkHints {
  std::uint16_t set = 0;
  std::uint16_t element = 0;
};

// What the walks of one key set have learnt, so that walking from each
// element of an array in turn stays linear however the text is made: for
// each key, from offset `from` on (up to the span's limit) its first pair
// is `pair` (NoPair: none). That holds for a walk from any offset between
// `from` and `until`, that pair's opening quote (past every offset when
// there is none), so such a walk need not look for the key. A walk looks
// only for the keys it does not know, and stops at the last of them, so
// each key sends the walks over a pair at most once more before it is
// known past that pair. `set` is nullptr while it holds nothing.
struct SetMemo {
  const KeySet *set = nullptr;
  std::size_t limit = 0;
  std::array<std::uint16_t, KeySetCapacity> from;
  std::array<std::uint16_t, KeySetCapacity> until;
  std::array<std::uint16_t, KeySetCapacity> pair;
};

// The bytes of a cache line on the machines the program runs on.
inline constexpr std::size_t CacheLine = 64;

// Everything lookups know of the text in use. Only beginLookups and
// endLookups (quote_index.cpp) start it afresh; everything else adds to it
// for the same text, so nothing in it is ever stale. The colon gaps are
// cleared for every report with wide stores, which a gap table straddling
// cache lines would split in two: the record and that table start lines.
struct alignas(CacheLine) LookupState {
  // The text in use, up to its first NUL byte, and its index (nullptr:
  // none, and nothing below means anything), and the element copied out of
  // it.
  const char *text = nullptr;
  std::size_t length = 0;
  QuoteIndex *index = nullptr;
  ElementCopy element;
  QuickStart quickStart;
  WalkHints hints;
  KeyTable table;
  // Where the value after each quote begins. The colon after a key's
  // closing quote lies in the gap after that quote or a later one; the
  // first colon of each gap is looked for once, and every quote passed on
  // the way learns the gap where the search ended, so that no gap is
  // searched twice however many keys lead to it: for quote j, the gap
  // with the colon (NotKnown: not searched yet); for a gap with a colon,
  // where it stands and its value.
  alignas(CacheLine) std::array<std::uint16_t, QuoteIndexCapacity> colonGap;
  std::array<GapValue, QuoteIndexCapacity> gapValues;
  SetMemo memo;
};
extern LookupState lookups;

// Where a lookup from `text` searches, in offsets of the indexed text: from
// `from` up to `limit`, standing in memory at `shown` from offset
// `shownFrom` on.
struct Span {
  std::size_t from;
  std::size_t limit;
  const char *shown;
  std::size_t shownFrom;
};

// Whether a span is the whole text in use, where valueAtColon reads values.
[[gnu::always_inline]] inline bool isWholeText(const Span &span) {
  return span.shown == lookups.text && span.limit == lookups.length;
}
