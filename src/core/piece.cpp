// Piece expander: printf-style expansion of one piece of trace text, with the
// common conversions done here and everything else left to vsnprintf.
#include "core/piece.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Trace text is made of many small pieces, nearly all of them literal text
// and "%s" (with now and then "%c", "%d" and a width), so the sink expands
// those itself: the C library's general formatter costs more than the rest
// of a report's decode. The result is the same text as vsnprintf's.
//
// Most runs of text are a few characters, too short for a library call to
// pay, so they are copied here a character at a time. While a whole block
// of characters fits, the room is tested once a block instead of once a
// character; the block is read a character at a time, each only after the
// one before it was found not to end the text, so nothing past a string's
// end is ever read.
constexpr std::ptrdiff_t CopyBlock = 8;

// Copies `s` up to its terminator to `out`, not past `last`; returns the end
// of the copy, or nullptr when it does not fit.
[[gnu::always_inline]] inline char *copyString(char *out, const char *last, const char *s) {
  while (last - out >= CopyBlock) {
#pragma GCC unroll 8
    for (std::ptrdiff_t k = 0; k < CopyBlock; ++k) {
      const char c = s[k];
      if (c == '\0') return out + k;
      out[k] = c;
    }
    out += CopyBlock;
    s += CopyBlock;
  }
  for (char c; (c = *s) != '\0'; ++s) {
    if (out == last) return nullptr;
    *out++ = c;
  }
  return out;
}

// The same for a format's literal text, which also ends at a '%'. Returns the
// end of the copy (nullptr when it does not fit) and sets `f` to where the
// text stopped.
[[gnu::always_inline]] inline char *copyLiteral(char *out, const char *last, const char *&f) {
  const char *s = f;
  while (last - out >= CopyBlock) {
#pragma GCC unroll 8
    for (std::ptrdiff_t k = 0; k < CopyBlock; ++k) {
      const char c = s[k];
      if (c == '\0' || c == '%') {
        f = s + k;
        return out + k;
      }
      out[k] = c;
    }
    out += CopyBlock;
    s += CopyBlock;
  }
  for (char c; (c = *s) != '\0' && c != '%'; ++s) {
    if (out == last) return nullptr;
    *out++ = c;
  }
  f = s;
  return out;
}

char *copyText(char *out, const char *last, const char *s, std::size_t n) {
  if (n > static_cast<std::size_t>(last - out)) return nullptr;
  std::memcpy(out, s, n);
  return out + n;
}

char *fill(char *out, const char *last, char c, std::size_t n) {
  if (n > static_cast<std::size_t>(last - out)) return nullptr;
  std::memset(out, c, n);
  return out + n;
}

// A field of at least `width` characters, padded with spaces on the left,
// or on the right when `left`.
char *field(char *out, const char *last, const char *s, std::size_t n, std::size_t width, bool left) {
  const std::size_t padding = width > n ? width - n : 0;
  if (!left && (out = fill(out, last, ' ', padding)) == nullptr) return nullptr;
  if ((out = copyText(out, last, s, n)) == nullptr) return nullptr;
  return left ? fill(out, last, ' ', padding) : out;
}

constexpr std::size_t FieldWidthLimit = 64;  // wider fields go to vsnprintf

// The text "%s" writes for a null pointer, as the C library does.
const char *orNull(const char *s) { return s != nullptr ? s : "(null)"; }

}  // namespace

std::optional<std::size_t> expandPiece(char *piece, std::size_t capacity, const char *format, va_list args) {
  // `last` is the terminator's place when the text fills it all. `out` and
  // the format are kept in locals, which no store of text can change.
  const char *const last = piece + capacity - 1;
  char *out = piece;
  for (const char *f = format;;) {
    if (*f == '%') {
      if (f[1] == 's') {  // plain "%s", the bulk of every piece
        out = copyString(out, last, orNull(va_arg(args, const char *)));
        if (out == nullptr) return std::nullopt;
        f += 2;
        continue;
      }
    } else {
      out = copyLiteral(out, last, f);
      if (out == nullptr) return std::nullopt;
      if (*f == '\0') break;
      continue;
    }
    ++f;  // past the '%'
    if (*f == '%') {
      if (out == last) return std::nullopt;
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
      width = given < 0 ? 0U - static_cast<unsigned>(given) : static_cast<unsigned>(given);
      if (width > FieldWidthLimit) return std::nullopt;
      ++f;
    } else {
      for (; *f >= '0' && *f <= '9'; ++f) {
        width = width * 10 + static_cast<std::size_t>(*f - '0');
        if (width > FieldWidthLimit) return std::nullopt;
      }
    }
    switch (*f++) {
      case 's': {
        if (zeros) return std::nullopt;
        const char *s = orNull(va_arg(args, const char *));
        if (left) {
          // Copied first and padded after, by the length the copy found.
          char *const start = out;
          out = copyString(out, last, s);
          if (out == nullptr) return std::nullopt;
          const auto n = static_cast<std::size_t>(out - start);
          if (n < width) out = fill(out, last, ' ', width - n);
        } else {
          out = field(out, last, s, std::strlen(s), width, false);
        }
        if (out == nullptr) return std::nullopt;
        break;
      }
      case 'c': {
        if (zeros) return std::nullopt;
        const char c = static_cast<char>(va_arg(args, int));
        if ((out = field(out, last, &c, 1, width, left)) == nullptr) return std::nullopt;
        break;
      }
      case 'd': {
        const int value = va_arg(args, int);
        std::array<char, 12> digits;  // sign and ten digits
        std::size_t count = 0;
        auto magnitude = static_cast<unsigned>(value);
        if (value < 0) magnitude = 0U - magnitude;
        do {
          digits[digits.size() - ++count] = static_cast<char>('0' + magnitude % 10);
          magnitude /= 10;
        } while (magnitude != 0);
        const char *number = digits.data() + digits.size() - count;
        if (zeros && !left) {
          // Zeros go between the sign and the digits.
          const std::size_t signLength = value < 0 ? 1U : 0U;
          const std::size_t padding = width > count + signLength ? width - count - signLength : 0;
          if (value < 0 && (out = copyText(out, last, "-", 1)) == nullptr) return std::nullopt;
          if ((out = fill(out, last, '0', padding)) == nullptr) return std::nullopt;
          if ((out = copyText(out, last, number, count)) == nullptr) return std::nullopt;
        } else {
          if (value < 0) digits[digits.size() - ++count] = '-';
          out = field(out, last, digits.data() + digits.size() - count, count, width, left);
          if (out == nullptr) return std::nullopt;
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  *out = '\0';
  return static_cast<std::size_t>(out - piece);
}
