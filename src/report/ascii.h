// ASCII classes shared by the field reader, the filters and the numbers,
// and the eight-character word they read text by.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// ASCII letters in lower case, every other byte as it is; a table, because
// lookups fold the case of every character they compare.
inline constexpr std::array<unsigned char, 256> LowerAscii = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c)
    table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return table;
}();

constexpr unsigned char lowerAscii(unsigned char c) { return LowerAscii[c]; }
constexpr unsigned char upperAscii(unsigned char c) {
  return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

// White space as the C library's isspace sees it in the C locale.
constexpr bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Characters of an unquoted value: numbers, true, false and null.
inline constexpr std::array<bool, 256> ScalarChar = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c)
    table[c] = c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return table;
}();

constexpr bool isScalarChar(unsigned char c) { return ScalarChar[c]; }

// Whole-text comparison ignoring the case of ASCII letters only, whatever
// the locale.
inline bool sameIgnoringCase(const char *a, const char *b) {
  for (;; ++a, ++b) {
    const unsigned char x = lowerAscii(static_cast<unsigned char>(*a));
    if (x != lowerAscii(static_cast<unsigned char>(*b))) return false;
    if (x == '\0') return true;
  }
}

// The eight characters at `p` as one word, the first in the lowest byte
// whatever the machine: for tests over several characters at once.
inline std::uint64_t loadWord(const unsigned char *p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The four characters at `p` as one 32-bit word, the first in the lowest
// byte.
inline std::uint32_t loadHalfWord(const unsigned char *p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}
