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
// (or no value); a number too large for the tables is held at their limit.
inline std::int32_t tableNumber(TableText value) {
  constexpr std::int32_t Limit = 999999999;
  if (value.text == nullptr) return -1;
  std::size_t i = 0;
  while (i < value.length && value.text[i] == ' ') ++i;
  std::int32_t number = -1;
  for (; i < value.length && value.text[i] >= '0' && value.text[i] <= '9'; ++i) {
    const std::int32_t digit = value.text[i] - '0';
    number = number < 0 ? digit : (number > (Limit - digit) / 10 ? Limit : number * 10 + digit);
  }
  return number;
}
