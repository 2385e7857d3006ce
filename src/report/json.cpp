// Field reader: scans report text for a quoted key and copies out its value.
#include "report/json.h"

#include <cstring>

namespace {

// The longest key a decoder asks for is 10 characters.
constexpr std::size_t KeyCapacity = 15;

constexpr unsigned char lowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

constexpr bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool isScalarChar(unsigned char c) {
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

// Control bytes would reach the operator's terminal; show them as '.'.
// TAB stays, and bytes from 0x80 up are left alone so UTF-8 survives.
constexpr char displayable(unsigned char c) {
  return ((c < 0x20 && c != '\t') || c == 0x7F) ? '.' : static_cast<char>(c);
}

// First occurrence of "key" (quotes included) at or after `text`, letters
// compared without regard to case; returns the opening quote or nullptr.
const char *findQuotedKey(const char *text, const char *key) {
  std::array<unsigned char, KeyCapacity + 1> lowered{};
  std::size_t keyLength = 0;
  for (; key[keyLength] != '\0' && keyLength < KeyCapacity; ++keyLength)
    lowered[keyLength] = lowerAscii(static_cast<unsigned char>(key[keyLength]));

  for (const char *quote = std::strchr(text, '"'); quote != nullptr;
       quote = std::strchr(quote + 1, '"')) {
    const auto *p = reinterpret_cast<const unsigned char *>(quote + 1);
    std::size_t i = 0;
    while (i < keyLength && lowerAscii(p[i]) == lowered[i]) ++i;
    if (i == keyLength && p[i] == '"') return quote;
  }
  return nullptr;
}

}  // namespace

const char *json_findObject(const char *text, const char *key) {
  const char *quote = findQuotedKey(text, key);
  if (quote == nullptr) return nullptr;
  const char *closing = std::strchr(quote + 1, '"');
  const char *colon = std::strchr(closing, ':');
  if (colon == nullptr) return nullptr;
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
  return p;
}
