// Piece expander: printf-style expansion of one piece of trace text.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>

inline constexpr std::size_t PieceCapacity = 4096;  // 4095 characters + terminator
using PieceBuffer = std::array<char, PieceCapacity>;

// Expands `format` with `args` into the `capacity` bytes at `out`, terminated,
// exactly as vsnprintf would, when the format uses only the conversions trace
// text needs (text, "%s", "%c" and "%d", with flags '-' and '0' and a width),
// the text fits with its terminator, `capacity` is at least PieceCapacity
// and fast paths are on (fast_paths.h);
// returns where the terminator went. Returns nullptr otherwise, with the
// bytes at `out` spoilt: the caller then expands the piece elsewhere or with
// vsnprintf. `args` is used up either way.
char *expandPiece(char *out, std::size_t capacity, const char *format, va_list args);
