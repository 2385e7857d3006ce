// Shown text: report bytes as the operator's terminal is given them.
#pragma once

#include <array>
#include <cstddef>

// Control bytes in a report would drive the terminal, so wherever report
// text is shown they become '.'. TAB stays, and bytes from 0x80 up are left
// alone so that UTF-8 survives. Both the field reader's copies and the trace
// text's own copies show text so; every room may include this header.
inline constexpr std::array<char, 256> ShownCharacters = [] {
  std::array<char, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c)
    table[c] = ((c < 0x20 && c != '\t') || c == 0x7F) ? '.' : static_cast<char>(c);
  return table;
}();

constexpr char shownCharacter(char c) { return ShownCharacters[static_cast<unsigned char>(c)]; }
