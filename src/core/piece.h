// Piece expander: printf-style expansion of one piece of trace text.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <optional>

inline constexpr std::size_t PieceCapacity = 4096;  // 4095 characters + terminator
using PieceBuffer = std::array<char, PieceCapacity>;

// Expands `format` with `args` into the `capacity` bytes at `out` (at least
// one), terminated, exactly as vsnprintf would, when the format uses only the
// conversions trace text needs (text, "%s", "%c" and "%d", with flags '-' and
// '0' and a width) and the text fits with its terminator; returns its length.
// Returns nothing otherwise, with the bytes at `out` spoilt: the caller then
// expands the piece elsewhere or with vsnprintf. `args` is used up either way.
std::optional<std::size_t> expandPiece(char *out, std::size_t capacity, const char *format, va_list args);

inline std::optional<std::size_t> expandPiece(PieceBuffer &piece, const char *format, va_list args) {
  return expandPiece(piece.data(), piece.size(), format, args);
}
