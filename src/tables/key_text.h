// Report values as the tables keep them: shown as the trace shows them, call
// signs in upper case, numbers read from their leading digits.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tables/record.h"
#include "word_bytes.h"

// Each byte as a key holds it: small letters as capitals, so that g8pzt
// and G8PZT are one station; one look-up a byte, which suits texts of a few
// bytes better than a loop the compiler widens.
inline constexpr std::array<char, 256> KeyCharacters = [] {
  std::array<char, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c)
    table[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
  return table;
}();

// Stores at most `capacity` bytes of `value` at `out` as KeyCharacters has
// them, and a terminator; the rest of the room is left as it is (zero in a
// fresh key). The bytes are otherwise kept as the report has them: whatever
// shows them shows their control bytes as '.' (TableLine).
inline void putKeyText(char *out, std::size_t capacity, TableText value) {
  const std::size_t n = value.text == nullptr ? 0 : (value.length < capacity ? value.length : capacity);
  for (std::size_t i = 0; i < n; ++i) out[i] = KeyCharacters[static_cast<unsigned char>(value.text[i])];
  out[n] = '\0';
}

// Sixteen zero bytes, read in place of a value the report does not have.
inline constexpr std::array<char, 16> NoText{};

// A part of a key of up to sixteen bytes, as two words: the first eight
// bytes and the next eight, in memory order, zero padded.
struct KeyWords {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

namespace key_words {

template <class Word>
Word load(const char *p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The word with each byte 'a' to 'z' made a capital, as KeyCharacters does:
// a byte below 0x80 is a small letter when adding 0x80 - 'a' sets its top
// bit and adding 0x80 - 'z' - 1 does not (neither sum carries out of its byte).
inline std::uint64_t capitals(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  const std::uint64_t seven = word & ones * 0x7F;
  const std::uint64_t fromA = seven + ones * (0x80 - 'a');
  const std::uint64_t pastZ = seven + ones * (0x80 - 'z' - 1);
  const std::uint64_t small = fromA & ~pastZ & ~word & ones * 0x80;
  return word ^ small >> 2;
}

// The first `n` (at most sixteen) bytes at `p` with their small letters
// made capitals, in two loads that take no branch on the length, which
// differs from call to call: the first eight bytes at `p` (readable, see
// TableText), cut to `n`, and the last eight of the value when it has more.
// On a little-endian machine only.
inline KeyWords readCapitals(const char *p, std::size_t n) {
  static_assert(TableTextReadable >= sizeof(std::uint64_t));
  const std::uint64_t first = load<std::uint64_t>(p) & LeadingBytes[n < 8 ? n : 8];
  const std::uint64_t last = load<std::uint64_t>(p + (n > 8 ? n - 8 : 0));
  const std::uint64_t second = n > 8 ? last >> (8 * (16 - n)) : 0;
  return {capitals(first), capitals(second)};
}

}  // namespace key_words

// The plain twin of keyWords: the bytes putKeyText stores, as two words.
inline KeyWords plainKeyWords(std::size_t capacity, TableText value) {
  KeyWords words;
  std::array<char, 2 * sizeof(std::uint64_t)> bytes{};
  putKeyText(bytes.data(), capacity < bytes.size() ? capacity : bytes.size() - 1, value);
  std::memcpy(&words.low, bytes.data(), sizeof words.low);
  std::memcpy(&words.high, bytes.data() + sizeof words.low, sizeof words.high);
  return words;
}

// The bytes putKeyText stores for `value` with `capacity` (at most fifteen,
// so that a terminator follows), zero padded to sixteen: read and folded a
// word at a time, or by the plain twin (in a ZELKTRACE_PLAIN build, and on
// a machine whose words hold their bytes the other way round). The choice
// is made as the program is compiled, not by fastPathsOn(): the tables'
// sources stay out of the link-time optimisation, and a look at the run-time
// switch from them would keep it from being folded into the report path.
[[gnu::always_inline]] inline KeyWords keyWords(std::size_t capacity, TableText value) {
#ifndef ZELKTRACE_PLAIN
  if constexpr (std::endian::native == std::endian::little) {
    const std::size_t n = value.text == nullptr ? 0 : (value.length < capacity ? value.length : capacity);
    return key_words::readCapitals(value.text == nullptr ? NoText.data() : value.text, n);
  }
#endif
  return plainKeyWords(capacity, value);
}

// The first `n` (below eight) bytes at `p` as a word, byte i in bits 8i to
// 8i + 7, for names compared as words: read as keyWords reads, or one by
// one (ZELKTRACE_PLAIN, and on a big-endian machine).
inline std::uint64_t keyBytes(const char *p, std::size_t n) {
#ifndef ZELKTRACE_PLAIN
  if constexpr (std::endian::native == std::endian::little) return key_words::load<std::uint64_t>(p) & LeadingBytes[n];
#endif
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return word;
}

// Stores the words' sixteen bytes at `out`.
inline void putKeyWords(char *out, KeyWords words) {
  std::memcpy(out, &words.low, sizeof words.low);
  std::memcpy(out + sizeof words.low, &words.high, sizeof words.high);
}

// A hash of a key's parts: each part's words mixed into the hash of the
// parts before it (0 for the first), so that the parts a table's keys
// share are mixed once.
inline std::uint64_t mixKeyWords(std::uint64_t seed, KeyWords words) {
  std::uint64_t x = (words.low * 0x9E3779B97F4A7C15ULL) ^ (words.high * 0xC2B2AE3D27D4EB4FULL) ^ seed;
  x ^= x >> 32;
  x *= 0x165667B19E3779F9ULL;
  return x ^ (x >> 29);
}

namespace key_words {

// How many of the eight bytes of `word` lead as decimal digits: a byte is
// one when its high half is 3 and so is that of the byte plus 6 (a carry
// out of a byte reaches only bytes after one that is no digit).
inline std::size_t leadingDigits(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highHalves = ones * 0xF0;
  const std::uint64_t halves = (word & highHalves) | ((word + ones * 6) & highHalves) >> 4;
  const std::uint64_t differ = halves ^ (ones * 0x33);
  // The top bit of each byte that differs from 0x33, without carries.
  const std::uint64_t notDigit = (((differ & ones * 0x7F) + ones * 0x7F) | differ) & ones * 0x80;
  return static_cast<std::size_t>(std::countr_zero(notDigit)) / 8;
}

// The number of the first `n` (1 to 8) bytes of `word`, all digits: moved to
// the word's top, the bytes below them emptied, then the digits paired, the
// pairs paired and those paired again by multiplication.
inline std::int32_t digitsOfWord(std::uint64_t word, std::size_t n) {
  std::uint64_t v = (word << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0FULL;
  v = (v * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
  return static_cast<std::int32_t>(((v & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32);
}

}  // namespace key_words

// The value's leading decimal digits as a number, or -1 when it has none
// (or no value); a number of more digits than the tables keep (nine) is
// held at the largest of nine. A value of one to eight bytes that starts
// without a space is read as one word (see TableText), whose digits are
// counted and added up without a branch on how many they are.
inline std::int32_t tableNumber(TableText value) {
  constexpr std::size_t MostDigits = 9;
  constexpr std::int32_t Largest = 999999999;
  if (value.text == nullptr) return -1;
#ifndef ZELKTRACE_PLAIN
  if constexpr (std::endian::native == std::endian::little) {
    // Up to eight bytes without a leading space: the word at `text`.
    if (value.length - 1 < sizeof(std::uint64_t) && value.text[0] != ' ') {
      const std::uint64_t word = key_words::load<std::uint64_t>(value.text);
      const std::size_t counted = key_words::leadingDigits(word);
      const std::size_t n = counted < value.length ? counted : value.length;
      return n == 0 ? -1 : key_words::digitsOfWord(word, n);
    }
  }
#endif
  const char *p = value.text;
  const char *end = p + value.length;
  while (p < end && *p == ' ') ++p;
  const auto room = static_cast<std::size_t>(end - p);
  const std::size_t most = room < MostDigits ? room : MostDigits;
  std::size_t n = 0;
  std::uint32_t number = 0;
  for (; n < most; ++n) {
    const unsigned digit = static_cast<unsigned char>(p[n]) - unsigned{'0'};
    if (digit > 9) break;
    number = number * 10 + digit;
  }
  if (n == 0) return -1;
  return n < room && static_cast<unsigned char>(p[n]) - unsigned{'0'} <= 9 ? Largest
                                                                           : static_cast<std::int32_t>(number);
}
