// Piece expander: printf-style expansion of one piece of trace text, with the
// common conversions done here and everything else left to vsnprintf.
#include "core/piece.h"

#include <cstdio>
#include <cstring>

#include "core/copy_text.h"
#include "fast_paths.h"

namespace {

// Trace text is made of many small pieces, nearly all of them literal text
// and "%s" (with now and then "%c", "%d" and a width), so the sink expands
// those itself: the C library's general formatter costs more than the rest
// of a report's decode. The result is the same text as vsnprintf's.

// Where a piece is written: `last` is the terminator's place when the text
// fills it all.
struct Room {
  const char *last;
};

// Copies `s` up to its terminator to `out`; returns the end of the copy, or
// nullptr when it does not fit.
[[gnu::always_inline]] inline char *copyString(char *out, Room room, const char *s) {
  return *copyText(out, room.last, s) == '\0' ? out : nullptr;
}

// The same for a format's literal text, which also ends at a '%'. Returns the
// end of the copy (nullptr when it does not fit) and sets `f` to where the
// text stopped.
[[gnu::always_inline]] inline char *copyLiteral(char *out, Room room, const char *&f) {
  f = copyText<'%'>(out, room.last, f);
  return *f == '\0' || *f == '%' ? out : nullptr;
}

constexpr std::size_t FieldWidthLimit = 64;  // wider fields go to vsnprintf

// Blocks of padding, stored whole: the compiler writes a block of constant
// size in a few wide stores, where a fill of the exact count would cost a
// library call. Only the padding's share of a block counts; the rest is
// overwritten or lies past the text, in room the piece has.
template <char C>
constexpr std::array<char, FieldWidthLimit> Padding = [] {
  std::array<char, FieldWidthLimit> block{};
  block.fill(C);
  return block;
}();

// The few characters of a number or "%c", read as one block of this size
// (a field's room is tested for the padding block and this one).
constexpr std::size_t CharBlockSize = 16;
using CharBlock = std::array<char, CharBlockSize>;
constexpr std::size_t FieldRoom = FieldWidthLimit + CharBlockSize;

// A field of at least `width` characters holding the `n` characters at the
// start of `text`, padded with `pad` on the left, or with spaces on the
// right when `left`. A field with less room than FieldRoom is left to
// vsnprintf, which cuts it exactly.
[[gnu::noinline]] char *shortField(char *out, Room room, const char *text, std::size_t n, std::size_t width, bool left,
                                   char pad) {
  if (static_cast<std::size_t>(room.last - out) < FieldRoom) return nullptr;
  const std::size_t padding = width > n ? width - n : 0;
  if (left) {
    std::memcpy(out, text, CharBlockSize);
    std::memcpy(out + n, Padding<' '>.data(), FieldWidthLimit);
  } else {
    std::memcpy(out, pad == '0' ? Padding<'0'>.data() : Padding<' '>.data(), FieldWidthLimit);
    std::memcpy(out + padding, text, CharBlockSize);
  }
  return out + n + padding;
}

// "%d": the number in a field of at least `width` characters, padded with
// spaces, or with zeros after the sign when `zeros` and not `left`.
[[gnu::noinline]] char *numberField(char *out, Room room, int value, std::size_t width, bool left, bool zeros) {
  // "%02d", the fields of a clock, in two stores.
  constexpr std::size_t ClockWidth = 2;
  constexpr int ClockLimit = 100;  // the numbers with two digits at most
  if (zeros && !left && width == ClockWidth && value >= 0 && value < ClockLimit) {
    if (static_cast<std::size_t>(room.last - out) < ClockWidth) return nullptr;
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + ClockWidth;
  }
  // The digits are written backwards to end at `number`, with a whole block
  // readable from their first.
  std::array<char, 2 * CharBlockSize> digits{};
  char *const number = digits.data() + CharBlockSize;
  char *first = number;
  auto magnitude = static_cast<unsigned>(value);
  if (value < 0) magnitude = 0U - magnitude;
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const bool zeroPadded = zeros && !left;
  if (zeroPadded && value < 0) {
    // Zeros go between the sign and the digits.
    if (out == room.last) return nullptr;
    *out++ = '-';
    width = width > 0 ? width - 1 : 0;
  } else if (value < 0) {
    *--first = '-';
  }
  return shortField(out, room, first, static_cast<std::size_t>(number - first), width, left, zeroPadded ? '0' : ' ');
}

// A field of at least `width` characters, `s` padded with spaces on the
// right. The text is copied first and padded by the length the copy found.
char *leftField(char *out, Room room, const char *s, std::size_t width) {
  char *const start = out;
  if ((out = copyString(out, room, s)) == nullptr) return nullptr;
  const auto n = static_cast<std::size_t>(out - start);
  if (n >= width) return out;
  if (static_cast<std::size_t>(room.last - out) < FieldWidthLimit) return nullptr;
  std::memcpy(out, Padding<' '>.data(), FieldWidthLimit);
  return out + (width - n);
}

// The text "%s" writes for a null pointer, as the C library does.
const char *orNull(const char *s) { return s != nullptr ? s : "(null)"; }

// The magnitude of a width given as an argument; a negative one means '-'.
std::size_t widthOf(int given) { return given < 0 ? 0U - static_cast<unsigned>(given) : static_cast<unsigned>(given); }

}  // namespace

char *expandPiece(char *piece, std::size_t capacity, const char *format, va_list args) {
  // Without fast paths every piece goes to the plain twin, vsnprintf.
  if (!fastPathsOn() || capacity < PieceCapacity) return nullptr;
  const Room room{piece + capacity - 1};
  // `out` and the format are kept in locals, which no store of text can
  // change.
  char *out = piece;
  for (const char *f = format;;) {
    if (*f == '%') {
      if (f[1] == 's') {  // plain "%s", the bulk of every piece
        out = copyString(out, room, orNull(va_arg(args, const char *)));
        if (out == nullptr) return nullptr;
        f += 2;
        continue;
      }
      if (f[1] == '-' && f[2] == '*' && f[3] == 's') {  // "%-*s", a column
        const std::size_t width = widthOf(va_arg(args, int));
        if (width > FieldWidthLimit) return nullptr;
        out = leftField(out, room, orNull(va_arg(args, const char *)), width);
        if (out == nullptr) return nullptr;
        f += 4;
        continue;
      }
    } else {
      out = copyLiteral(out, room, f);
      if (out == nullptr) return nullptr;
      if (*f == '\0') break;
      continue;
    }
    ++f;  // past the '%'
    if (*f == '%') {
      if (out == room.last) return nullptr;
      *out++ = '%';
      ++f;
      continue;
    }
    bool left = false;
    bool zeros = false;
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '0')
        zeros = true;
      else
        break;
    }
    std::size_t width = 0;
    if (*f == '*') {  // the width is an argument; a negative one means '-'
      const int given = va_arg(args, int);
      if (given < 0) left = true;
      width = widthOf(given);
      if (width > FieldWidthLimit) return nullptr;
      ++f;
    } else {
      for (; *f >= '0' && *f <= '9'; ++f) {
        width = width * 10 + static_cast<std::size_t>(*f - '0');
        if (width > FieldWidthLimit) return nullptr;
      }
    }
    switch (*f++) {
      case 's': {
        // A text padded on the left would need its length first; trace
        // text has none, so it is left to vsnprintf.
        if (zeros || !left) return nullptr;
        out = leftField(out, room, orNull(va_arg(args, const char *)), width);
        if (out == nullptr) return nullptr;
        break;
      }
      case 'c': {
        if (zeros) return nullptr;
        CharBlock c{};
        c[0] = static_cast<char>(va_arg(args, int));
        if ((out = shortField(out, room, c.data(), 1, width, left, ' ')) == nullptr) return nullptr;
        break;
      }
      case 'd':
        out = numberField(out, room, va_arg(args, int), width, left, zeros);
        if (out == nullptr) return nullptr;
        break;
      default:
        return nullptr;
    }
  }
  *out = '\0';
  return out;
}
