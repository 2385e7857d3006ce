// Report values as the tables keep them: shown as the trace shows them, call
// signs in upper case, numbers read from their leading digits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shown.h"
#include "tables/record.h"

// Stores at most `capacity` characters of `value` at `out`, shown, and a
// terminator; calls (`upper`) in upper case, so that g8pzt and G8PZT are one
// station. The rest of the room is left as it is (zero in a fresh key).
inline void putKeyText(char *out, std::size_t capacity, TableText value, bool upper) {
  std::size_t n = value.text == nullptr ? 0 : (value.length < capacity ? value.length : capacity);
  for (std::size_t i = 0; i < n; ++i) {
    char c = shownCharacter(value.text[i]);
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out[i] = c;
  }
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
