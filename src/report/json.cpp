// Field reader: scans report text for a quoted key and copies out its value.
#include "report/json.h"

#include <cstring>

#include "report/ascii.h"
#include "report/key.h"
#include "report/quote_index.h"

namespace {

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

// First occurrence of "key" (quotes included) at or after `text`, letters
// compared without regard to case; returns the opening quote or nullptr.
const char *findQuotedKey(const char *text, const SearchKey &key) {
  if (const IndexedLookup indexed = json_findIndexedKey(text, key); indexed.covered) return indexed.quote;
  for (const char *quote = std::strchr(text, '"'); quote != nullptr; quote = std::strchr(quote + 1, '"')) {
    if (matchesKey(reinterpret_cast<const unsigned char *>(quote + 1), key)) return quote;
  }
  return nullptr;
}

}  // namespace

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
  while (isAsciiSpace(static_cast<unsigned char>(*value))) ++value;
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
  json_noteElementCopy(out, kept, p);
  return p;
}
