// Field reader: scans report text for a quoted key and copies out its value.
#include "report/json.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr unsigned char lowerAscii(unsigned char c) { return json_lowerAscii(c); }

constexpr bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Characters of an unquoted value: numbers, true, false and null.
constexpr std::array<bool, 256> ScalarChar = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c)
    table[c] = c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return table;
}();

constexpr bool isScalarChar(unsigned char c) { return ScalarChar[c]; }

// Control bytes would reach the operator's terminal; they are shown as '.'.
// TAB stays, and bytes from 0x80 up are left alone so UTF-8 survives.
constexpr std::array<char, 256> Displayable = [] {
  std::array<char, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c)
    table[c] = ((c < 0x20 && c != '\t') || c == 0x7F) ? '.' : static_cast<char>(c);
  return table;
}();

constexpr char displayable(unsigned char c) { return Displayable[c]; }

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

// Whether the key and then a quote stand at `p`; the first `known` letters
// are known to match already.
bool matchesKey(const unsigned char *p, const std::array<unsigned char, KeyCapacity + 1> &lowered,
                std::size_t keyLength, std::size_t known = 0) {
  std::size_t i = known;
  while (i < keyLength && lowerAscii(p[i]) == lowered[i]) ++i;
  return i == keyLength && p[i] == '"';
}

// The same search over the recorded quotes: the pattern can only start at a
// quote whose next quote lies exactly the key's length further on.
const char *findIndexedKey(std::size_t from, const std::array<unsigned char, KeyCapacity + 1> &lowered,
                           std::size_t keyLength) {
  const QuoteIndex &index = *quoteIndex;
  if (index.count < 2) return nullptr;
  const std::uint32_t firstOfKind =
      index.firstOfKind[json_pairKind(reinterpret_cast<const char *>(lowered.data()), keyLength)];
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
  const std::uint16_t wanted = json_quotePair(keyLength, lowered[0]);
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
    if (matchesKey(reinterpret_cast<const unsigned char *>(quote + 1), lowered, keyLength, keyLength > 0 ? 1 : 0))
      return quote;
    ++i;
  }
  return nullptr;
}

// A key as lookups compare it: in lower case, cut to KeyCapacity.
struct SearchKey {
  std::array<unsigned char, KeyCapacity + 1> lowered{};
  std::size_t length = 0;
  bool hasQuote = false;
};

SearchKey searchKey(const char *key) {
  SearchKey k;
  std::size_t length = 0;
  unsigned quotes = 0;
  for (; length < KeyCapacity; ++length) {
    const auto c = static_cast<unsigned char>(key[length]);
    if (c == '\0') break;
    k.lowered[length] = lowerAscii(c);
    quotes |= c == '"' ? 1U : 0U;
  }
  k.length = length;
  k.hasQuote = quotes != 0;
  return k;
}

// First occurrence of "key" (quotes included) at or after `text`, letters
// compared without regard to case; returns the opening quote or nullptr.
const char *findQuotedKey(const char *text, const SearchKey &key) {
  const auto &lowered = key.lowered;
  const std::size_t keyLength = key.length;
  if (quoteIndex != nullptr && !key.hasQuote) {
    if (text >= indexedText && text <= indexedText + indexedLength)
      return findIndexedKey(static_cast<std::size_t>(text - indexedText), lowered, keyLength);
    if (elementCopy != nullptr && text >= elementCopy && text <= elementCopy + elementLength &&
        elementCopy[elementLength] == '\0' &&
        std::memcmp(elementCopy, indexedText + elementFrom, elementLength) == 0) {
      // The first match in the text from here on is the copy's first match
      // if it ends inside the copy; if it does not, the copy has none.
      const std::size_t from = elementFrom + static_cast<std::size_t>(text - elementCopy);
      const char *quote = findIndexedKey(from, lowered, keyLength);
      if (quote == nullptr) return nullptr;
      const std::size_t at = static_cast<std::size_t>(quote - indexedText) - elementFrom;
      return at + keyLength + 1 < elementLength ? elementCopy + at : nullptr;
    }
  }

  for (const char *quote = std::strchr(text, '"'); quote != nullptr;
       quote = std::strchr(quote + 1, '"')) {
    if (matchesKey(reinterpret_cast<const unsigned char *>(quote + 1), lowered, keyLength)) return quote;
  }
  return nullptr;
}

}  // namespace

void json_useQuoteIndex(const char *text, std::size_t length, const QuoteIndex *index) {
  const bool usable = index != nullptr && index->usable && length < QuoteIndexCapacity;
  indexedText = usable ? text : nullptr;
  indexedLength = usable ? length : 0;
  quoteIndex = usable ? index : nullptr;
  elementCopy = nullptr;
  cachedFrom = 0;
}

const char *json_findObject(const char *text, const char *key) {
  const SearchKey k = searchKey(key);
  const char *quote = findQuotedKey(text, k);
  if (quote == nullptr) return nullptr;
  // The key's closing quote (the first quote after the opening one), then
  // the colon, which is usually next.
  const char *closing = quote + 1 + k.length;
  if (k.hasQuote) {
    closing = quote + 1;
    while (*closing != '"') ++closing;
  }
  const char *colon = closing;
  while (*colon != ':' && *colon != '\0') ++colon;
  if (*colon == '\0') return nullptr;
  const char *value = colon + 1;
  while (isSpace(static_cast<unsigned char>(*value))) ++value;
  return value;
}

const char *json_findArray(const char *text, const char *key) {
  const char *value = json_findObject(text, key);
  return (value != nullptr && *value == '[') ? value : nullptr;
}

const char *json_getValue(const char *text, const char *key, char *out, std::size_t capacity) {
  const char *p = json_findObject(text, key);
  if (p == nullptr) return nullptr;

  std::size_t kept = 0;
  if (*p == '"') {
    for (++p; *p != '\0' && *p != '"'; ++p)
      if (kept < capacity) out[kept++] = displayable(static_cast<unsigned char>(*p));
    if (*p == '"') ++p;  // just after the closing quote
  } else {
    for (; isScalarChar(static_cast<unsigned char>(*p)); ++p)
      if (kept < capacity) out[kept++] = *p;
    if (*p != '\0') ++p;  // just after the character that ended the value
  }
  out[kept] = '\0';
  return p;
}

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
  const std::size_t kept = length < capacity ? length : capacity;
  std::memcpy(out, p, kept);
  out[kept] = '\0';
  const bool fromIndexedText = quoteIndex != nullptr && p >= indexedText && p < indexedText + indexedLength;
  elementCopy = fromIndexedText ? out : nullptr;
  elementLength = kept;
  elementFrom = fromIndexedText ? static_cast<std::size_t>(p - indexedText) : 0;
  return p;
}
