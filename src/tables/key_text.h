// Report values as the tables keep them: shown as the trace shows them, call
// signs in upper case, numbers read from their leading digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tables/record.h"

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

// The value's leading decimal digits as a number, or -1 when it has none
// (or no value); a number of more digits than the tables keep (nine) is
// held at the largest of nine.
inline std::int32_t tableNumber(TableText value) {
  constexpr std::size_t MostDigits = 9;
  constexpr std::int32_t Largest = 999999999;
  if (value.text == nullptr) return -1;
  const char *p = value.text;
  const char *end = p + value.length;
  while (p < end && *p == ' ') ++p;
  const char *digits = p;
  std::int32_t number = 0;
  for (; p < end && static_cast<unsigned char>(*p - '0') < 10 && p - digits < static_cast<std::ptrdiff_t>(MostDigits);
       ++p)
    number = number * 10 + (*p - '0');
  if (p == digits) return -1;
  return p < end && static_cast<unsigned char>(*p - '0') < 10 ? Largest : number;
}
