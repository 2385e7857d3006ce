// Value reading: where the value after a key found through the quote index
// begins and ends, read off the text in use.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "report/ascii.h"
#include "report/lookup_state.h"

// The text in use and its quotes' offsets, as the readers below take them:
// a caller reads them once for all its lookups, and what lookups store
// (values found, memos) never makes the compiler read them again.
struct TextInUse {
  const char *text;
  const std::uint16_t *at;
};
[[gnu::always_inline]] inline TextInUse textInUse() { return {lookups.text, lookups.index->at.data()}; }

// The gap of the first colon after quote `quote`, or NoColon; and where the
// value after the colon of `gap` ends (see valueEnd), the value's own
// quote, if it is a string, being quote gap + 1. Each gap is searched once.
std::uint16_t colonAfter(std::size_t quote);
std::size_t endOfValue(std::size_t gap);

// The first character at or after `p` that is not white space.
[[gnu::always_inline]] inline std::size_t pastSpace(const TextInUse &in, std::size_t p) {
  // Nearly always the value follows the colon at once.
  if (static_cast<unsigned char>(in.text[p]) > ' ') return p;
  while (isAsciiSpace(static_cast<unsigned char>(in.text[p]))) ++p;
  return p;
}

// Where the value that starts at `value` ends: a string at its closing
// quote, quote `closing` (the one after the value's own), anything else
// after its run of number and word characters. Neither goes past the
// text's end: the string's own quote is an indexed one, so its closing
// quote is indexed too or is the stand-in at the text's end (see
// beginLookups, quote_index.cpp), and the terminator ends a run.
[[gnu::always_inline]] inline std::size_t valueEnd(const TextInUse &in, std::size_t value, std::size_t closing) {
  if (in.text[value] == '"') return in.at[closing];
  while (isScalarChar(static_cast<unsigned char>(in.text[value]))) ++value;
  return value;
}

// Where a lookup from `text` searches (see Span); false when the index does
// not cover `text`.
[[gnu::always_inline]] inline bool locate(const char *text, Span &span) {
  if (text >= lookups.text && text <= lookups.text + lookups.length) {
    span = {static_cast<std::size_t>(text - lookups.text), lookups.length, lookups.text, 0};
    return true;
  }
  ElementCopy &element = lookups.element;
  if (element.copy != nullptr && text >= element.copy && text <= element.copy + element.length) {
    if (element.check == CopyCheck::Unchecked)
      element.check = element.copy[element.length] == '\0' &&
                              std::memcmp(element.copy, lookups.text + element.from, element.length) == 0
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
[[gnu::always_inline]] inline FoundValue valueAtColon(const TextInUse &in, std::size_t pair, bool wantEnd) {
  const std::size_t colon = in.at[pair + 1] + std::size_t{1};
  // Most values are strings right after the colon: that quote is quote
  // pair + 2 (no quote stands between it and the key's), so the string
  // ends at the next. Both characters are read as one pair of bytes; the
  // colon stands at most at the terminator, so the second lies at most one
  // byte past it, in the padding.
  std::uint16_t colonQuote;
  std::memcpy(&colonQuote, in.text + colon, sizeof colonQuote);
  if (colonQuote == ColonThenQuote) return {in.text + colon + 1, in.text + (wantEnd ? in.at[pair + 3] : colon + 1)};
  if (in.text[colon] != ':') return {};  // the colon, and so the value, lie inside the text
  // The terminator ends white space, and a value that starts there ends
  // there (see valueEnd).
  const std::size_t value = pastSpace(in, colon + 1);
  const std::size_t end = wantEnd ? valueEnd(in, value, pair + std::size_t{3}) : value;
  return {in.text + value, in.text + end};
}

// The value after the key of pair `pair` (NoPair: the key is absent). The
// key's colon must lie inside the text searched (and so must the whole key
// before it); a later match has none there, either.
[[gnu::always_inline]] inline IndexedValue valueAfter(const TextInUse &in, std::size_t pair, const Span &span,
                                                      bool wantEnd) {
  if (pair == NoPair) return {true, nullptr, nullptr};
  // Nearly always the colon follows the key's closing quote at once, and
  // the value is read from there without the memos, which keep the other
  // cases linear.
  std::size_t colon = in.at[pair + 1] + std::size_t{1};
  std::size_t value = 0;
  std::uint16_t gap = NoColon;
  if (in.text[colon] == ':') {
    value = pastSpace(in, colon + 1);
  } else {
    gap = colonAfter(pair + 1);
    if (gap == NoColon) return {true, nullptr, nullptr};
    colon = lookups.gapValues[gap].colon;
    value = lookups.gapValues[gap].value;
  }
  if (colon >= span.limit) return {true, nullptr, nullptr};
  if (value > span.limit) value = span.limit;
  std::size_t end = value;
  if (wantEnd && value < span.limit) {
    end = gap == NoColon ? valueEnd(in, value, pair + 3) : endOfValue(gap);  // the value's quote is quote pair + 2
    if (end > span.limit) end = span.limit;
  }
  return {true, span.shown + (value - span.shownFrom), span.shown + (end - span.shownFrom)};
}
