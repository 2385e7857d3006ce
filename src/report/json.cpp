// Field reader: scans report text for a quoted key and copies out its value.
#include "report/json.h"

#include <cstring>

#include "fast_paths.h"
#include "report/ascii.h"
#include "report/key.h"
#include "report/quote_index.h"
#include "shown.h"

namespace {

// The plain scan, for text the quote index does not cover: the first
// occurrence of "key" (quotes included) at or after `text`.
FoundValue scanForValue(const char *text, const SearchKey &key, bool wantEnd) {
  const char *quote = std::strchr(text, '"');
  while (quote != nullptr && !matchesKey(reinterpret_cast<const unsigned char *>(quote + 1), key))
    quote = std::strchr(quote + 1, '"');
  if (quote == nullptr) return {nullptr, nullptr};
  // The key's closing quote (the first quote after the opening one), then
  // the colon, which is usually next.
  const char *closing = key.hasQuote ? std::strchr(quote + 1, '"') : quote + 1 + key.length;
  const char *colon = closing;
  while (*colon != ':' && *colon != '\0') ++colon;
  if (*colon == '\0') return {nullptr, nullptr};
  const char *value = colon + 1;
  while (isAsciiSpace(static_cast<unsigned char>(*value))) ++value;
  const char *end = value;
  if (wantEnd) {
    if (*end == '"') {
      for (++end; *end != '\0' && *end != '"';) ++end;
    } else {
      while (isScalarChar(static_cast<unsigned char>(*end))) ++end;
    }
  }
  return {value, end};
}

FoundValue findValue(const char *text, const SearchKey &key, bool wantEnd) {
  if (const IndexedValue indexed = json_findIndexedValue(text, key, wantEnd); indexed.covered)
    return {indexed.value, indexed.end};
  return scanForValue(text, key, wantEnd);
}

}  // namespace

const char *json_findObject(const char *text, const SearchKey &key) { return findValue(text, key, false).value; }

const char *json_findArray(const char *text, const SearchKey &key) {
  const char *value = json_findObject(text, key);
  return (value != nullptr && *value == '[') ? value : nullptr;
}

namespace {

[[gnu::always_inline]] inline const char *copyValue(const FoundValue &found, char *out, std::size_t capacity) {
  const char *p = found.value;
  if (p == nullptr) return nullptr;

  // At most `capacity` characters are kept; the rest of the value counts
  // only for the position returned.
  const bool quoted = *p == '"';
  if (quoted) ++p;
  const auto length = static_cast<std::size_t>(found.end - p);
  const std::size_t kept = length < capacity ? length : capacity;
  if (quoted) {
    for (std::size_t i = 0; i < kept; ++i) out[i] = shownCharacter(p[i]);
  } else {
    std::memcpy(out, p, kept);  // characters of a scalar's run only
  }
  out[kept] = '\0';
  p = found.end;
  if (quoted ? *p == '"' : *p != '\0') ++p;  // just after the character that ended the value
  return p;
}

}  // namespace

const char *json_copyValue(const FoundValue &found, char *out, std::size_t capacity) {
  return copyValue(found, out, capacity);
}

FoundValue json_findValue(const char *text, const SearchKey &key) { return findValue(text, key, true); }

const char *json_getValue(const char *text, const SearchKey &key, char *out, std::size_t capacity) {
  return copyValue(findValue(text, key, true), out, capacity);
}

void json_findValues(const char *text, const KeySet &set, std::span<FoundValue> found) {
  if (json_findIndexedValues(text, set, found)) return;
  for (std::size_t k = 0; k < set.size && k < found.size(); ++k) found[k] = findValue(text, set.keys[k], true);
}

namespace {

// Copies the element at `start` (its '{') of `length` characters, at most
// `capacity` of them, into `out`.
void copyElement(const char *start, std::size_t length, char *out, std::size_t capacity) {
  const std::size_t kept = length < capacity ? length : capacity;
  std::memcpy(out, start, kept);
  out[kept] = '\0';
  json_noteElementCopy(out, kept, start);
}

}  // namespace

const char *json_getNextArrayElement(const char *position, char *out, std::size_t capacity) {
  const char *p = position;
  if (*p != '[') {
    // From the previous element's '{': past its '}', then to the next '{'.
    p = std::strpbrk(p, "}]");
    if (p == nullptr || *p != '}') return nullptr;
  }
  p = std::strpbrk(p, "{]");
  if (p == nullptr || *p != '{') return nullptr;

  const char *end = std::strchr(p, '}');
  const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - p) + 1 : std::strlen(p);
  copyElement(p, length, out, capacity);
  return p;
}

const char *json_nextArrayElement(ArrayWalk &walk, char *out, std::size_t capacity) {
  const char *p = walk.position;
  if (p == nullptr) return nullptr;
  walk.copy = out;
  if (!fastPathsOn()) {
    walk.position = json_getNextArrayElement(p, out, capacity);
    walk.length = walk.position != nullptr ? std::strlen(out) : 0;
    walk.cut = false;  // not known, nor needed: the copy is made
    walk.copied = true;
    return walk.position;
  }
  if (*p != '[') {
    // Past the last element's '}' (nothing follows an element whose first
    // '}' or ']' after its '{' is a ']', or that is never closed).
    p = walk.nextKnown ? walk.next : std::strpbrk(p, "}]");
    if (p == nullptr || *p != '}') {
      walk.position = nullptr;
      return nullptr;
    }
  }
  // To the next '{', unless a ']' comes first: usually a comma away.
  while (*p != '{' && *p != ']' && *p != '\0') ++p;
  if (*p != '{') {
    walk.position = nullptr;
    return nullptr;
  }

  // The element runs to its first '}'; a ']' before that ends the array
  // after it, as json_getNextArrayElement finds on its next call.
  const char *end = json_findCharacter(p, '}');
  const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - p) + 1 : std::strlen(p);
  walk.length = length < capacity ? length : capacity;
  walk.cut = length > capacity;
  walk.copied = false;
  walk.position = p;
  if (!walk.bracketKnown) {
    walk.bracket = json_findCharacter(p, ']');
    walk.bracketKnown = true;
  }
  walk.next = end != nullptr && (walk.bracket == nullptr || walk.bracket > end) ? end : nullptr;
  walk.nextKnown = true;
  return p;
}

const char *json_elementCopy(ArrayWalk &walk) {
  if (!walk.copied) {
    copyElement(walk.position, walk.length, walk.copy, walk.length);
    walk.copied = true;
  }
  return walk.copy;
}

std::uint32_t json_findElementValues(ArrayWalk &walk, const KeySet &set, std::span<FoundValue> found) {
  std::uint32_t present = 0;
  // Where the element stands, a value that reaches its end stops there as
  // it stops at the copy's terminator. A value can start there only in an
  // element cut short (of a length no real record comes near), where the
  // character after the cut would be taken for the value's first: such an
  // element is looked up in its copy.
  if (!walk.copied && !walk.cut && json_findIndexedElementValues(walk.position, walk.length, set, found, present))
    return present;
  json_findValues(json_elementCopy(walk), set, found);
  for (std::size_t k = 0; k < set.size && k < found.size(); ++k)
    if (found[k].value != nullptr) present |= std::uint32_t{1} << k;
  return present;
}
