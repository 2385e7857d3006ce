// Search keys: a key as lookups compare it, and whether it stands in a text.
#pragma once

#include <array>
#include <cstddef>

#include "report/ascii.h"

inline constexpr std::size_t KeyCapacity = 15;  // longest key the reader looks for

// A key in lower case, cut to KeyCapacity.
struct SearchKey {
  std::array<unsigned char, KeyCapacity + 1> lowered{};
  std::size_t length = 0;
  bool hasQuote = false;  // a quote in the key defeats the quote index
};

inline SearchKey searchKey(const char *key) {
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

// Whether the key and then a quote stand at `p`; the first `known` letters
// are known to match already.
inline bool matchesKey(const unsigned char *p, const SearchKey &key, std::size_t known = 0) {
  std::size_t i = known;
  while (i < key.length && lowerAscii(p[i]) == key.lowered[i]) ++i;
  return i == key.length && p[i] == '"';
}
