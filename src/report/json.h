// Field reader: finds one key at a time in a report's text and copies its
// value out. A text scanner, not a JSON parser: the first occurrence of the
// quoted key anywhere from the given position wins, letters match without
// regard to case, and nothing is unescaped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fast_paths.h"
#include "report/key.h"
#include "report/quote_index.h"

// A report's text: the object without its outer braces, at most 4095
// characters, and its terminator.
inline constexpr std::size_t ReportCapacity = 4096;

// Keys are SearchKeys: a string literal converts at compile time, any other
// text through searchKey().
//
// Lookups in the report being decoded (see FramedReport in framing.h), and
// in the array elements copied out of it, go through the report's quote
// index instead of scanning; they find exactly what a scan finds.

// The first `c` (not NUL) from `p` on, as std::strchr finds it; in the
// text in use (see QuoteIndexInUse), by memchr up to the text's end, where
// nothing else is known (std::strchr otherwise). The first two characters
// are looked at first: the brace that closes an empty element is next.
inline constexpr std::size_t NearbyCharacters = 2;
inline const char *json_findCharacterBounded(const char *p, char c) {
  for (std::size_t i = 0; i < NearbyCharacters; ++i) {
    if (p[i] == c) return p + i;
    if (p[i] == '\0') return nullptr;
  }
  p += NearbyCharacters;
  if (const char *end = json_textInUseEnd(p); end != nullptr)
    return static_cast<const char *>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
  return std::strchr(p, c);
}

// The same, the way that costs least on the machine: the C library's
// strchr goes a byte at a time on 32-bit ARM, where its memchr reads words,
// so there the search is bounded by the text's end when that is known.
inline const char *json_findCharacter(const char *p, char c) {
#if defined(__arm__) && !defined(__aarch64__)
  if (fastPathsOn()) return json_findCharacterBounded(p, c);
#endif
  return std::strchr(p, c);
}

// Position of the key's value (its first character after ':' and white
// space), or nullptr.
const char *json_findObject(const char *text, const SearchKey &key);

// Position of the '[' that opens the key's array value, or nullptr.
const char *json_findArray(const char *text, const SearchKey &key);

// Copies the key's scalar value (at most `capacity` characters, then a
// terminator) into `out`; returns the position just after the value, or
// nullptr when the key is absent (then `out` is left untouched). Control
// bytes in the copy are shown as '.', so a report cannot drive the terminal.
const char *json_getValue(const char *text, const SearchKey &key, char *out, std::size_t capacity);

// Looks up each key of `set` in `text` as json_getValue does, into the
// same place of `found`; one walk over the text where it can. For the
// fields of a flat object, which are all looked up from its start.
void json_findValues(const char *text, const KeySet &set, std::span<FoundValue> found);

// Copies a value that json_findValues found, as json_getValue copies it,
// and returns what json_getValue returns.
const char *json_copyValue(const FoundValue &found, char *out, std::size_t capacity);

// Finds the key's value as json_getValue does, without copying it.
FoundValue json_findValue(const char *text, const SearchKey &key);

// The characters of a found value that json_copyValue copies, where they
// stand in the text: a string without its quotes, at most `capacity`
// characters (before control bytes are shown as '.'). `text` is nullptr
// when the key is absent. For a value that goes straight into the trace.
struct ValueText {
  const char *text = nullptr;
  std::size_t length = 0;
};
inline ValueText json_valueText(const FoundValue &found, std::size_t capacity) {
  const char *p = found.value;
  if (p == nullptr) return {};
  if (*p == '"') ++p;
  const auto length = static_cast<std::size_t>(found.end - p);
  return {p, length < capacity ? length : capacity};
}

// Walks an array of flat objects: given the array's '[' or the previous
// element's '{', copies the next element (braces included, at most
// `capacity` characters) into `out` and returns its '{', or nullptr.
const char *json_getNextArrayElement(const char *position, char *out, std::size_t capacity);

// A walk over an array of flat objects that steps as json_getNextArrayElement
// does, and finds each element's end once: where the element just found
// stops is kept for the next step, which would otherwise look for it
// again. Each element is what json_getNextArrayElement copies of it (at
// most the walk's capacity), but it is copied only when its lookups need
// the copy: those through the report's quote index read it where it stands.
struct ArrayWalk {
  const char *position = nullptr;  // the array's '[' or the last element's '{'; nullptr once done
  const char *next = nullptr;      // the last element's '}' when another element may follow it
  bool nextKnown = false;          // whether `next` was set by the step that found the last element
  // The first ']' from the first element's '{' on (nullptr: none before the
  // text ends), once known. A walk ends at the first ']' it meets, inside
  // an element or between two, so this is the first from any later element.
  const char *bracket = nullptr;
  bool bracketKnown = false;
  char *copy = nullptr;    // where the element is copied (its characters, then a terminator)
  std::size_t length = 0;  // the element's characters that a copy keeps
  bool cut = false;        // whether a copy leaves some of the element's characters out
  bool copied = false;     // whether `copy` holds the element
};
inline ArrayWalk json_arrayWalk(const char *position) { return {position}; }

// Moves the walk on to the element after its position, as
// json_getNextArrayElement finds it with `capacity`, and returns what that
// returns; `out` (room for `capacity` characters and the terminator) is
// where the element is copied when it is (see json_elementCopy).
const char *json_nextArrayElement(ArrayWalk &walk, char *out, std::size_t capacity);

// The element the walk is at, as json_getNextArrayElement copies it: in
// the walk's buffer, copied there now if it was not yet.
const char *json_elementCopy(ArrayWalk &walk);

// Looks up each key of `set` in the element the walk is at as
// json_findValues does in its copy, through the report's quote index where
// it can; returns which keys were found: bit k is set when found[k] holds
// the value of key k (the other entries of `found` mean nothing). Read a
// value's characters with json_valueText: one found where the element
// stands ends at the element's '}', not at a terminator.
std::uint32_t json_findElementValues(ArrayWalk &walk, const KeySet &set, std::span<FoundValue> found);

// A value buffer sized for a key's capacity plus the terminator.
template <std::size_t Capacity>
using Field = std::array<char, Capacity + 1>;

template <std::size_t N>
const char *json_getValue(const char *text, const SearchKey &key, std::array<char, N> &out) {
  return json_getValue(text, key, out.data(), N - 1);
}

template <std::size_t N>
const char *json_getNextArrayElement(const char *position, std::array<char, N> &out) {
  return json_getNextArrayElement(position, out.data(), N - 1);
}

template <std::size_t N>
const char *json_nextArrayElement(ArrayWalk &walk, std::array<char, N> &out) {
  return json_nextArrayElement(walk, out.data(), N - 1);
}
