// Word bytes: the masks that keep a word's leading bytes, for text read a
// word at a time (the field reader's key comparisons, the tables' keys).
// Every room may include this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The first `length` bytes of a word, for length 0 to 8.
inline constexpr std::array<std::uint64_t, 9> LeadingBytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t n = 1; n < masks.size(); ++n) masks[n] = ~std::uint64_t{0} >> (8 * (8 - n));
  return masks;
}();
