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
class PieceWriter {
 public:
  // `capacity` counts the terminator's place, as vsnprintf's size does.
  PieceWriter(char *out, std::size_t capacity) : start_(out), next_(out), last_(out + capacity - 1) {}

  // Copies text up to its end or to `stop`; returns where it stopped, or
  // nullptr when the piece is full. Most runs of text are a few characters,
  // too short for a library call to pay.
  const char *copyUntil(const char *s, char stop) {
    char *out = next_;
    for (char c; (c = *s) != '\0' && c != stop; ++s) {
      if (out == last_) return nullptr;
      *out++ = c;
    }
    next_ = out;
    return s;
  }
  bool text(const char *s, std::size_t n) {
    if (n > room()) return false;
    std::memcpy(next_, s, n);
    next_ += n;
    return true;
  }
  bool fill(char c, std::size_t n) {
    if (n > room()) return false;
    std::memset(next_, c, n);
    next_ += n;
    return true;
  }
  // A field of at least `width` characters, padded with spaces on the left,
  // or on the right when `left`.
  bool field(const char *s, std::size_t n, std::size_t width, bool left) {
    const std::size_t padding = width > n ? width - n : 0;
    return (left || fill(' ', padding)) && text(s, n) && (!left || fill(' ', padding));
  }
  std::size_t terminate() {
    *next_ = '\0';
    return static_cast<std::size_t>(next_ - start_);
  }

 private:
  std::size_t room() const { return static_cast<std::size_t>(last_ - next_); }

  char *const start_;
  char *next_;
  char *const last_;  // the terminator's place when the text fills it all
};

constexpr std::size_t FieldWidthLimit = 64;  // wider fields go to vsnprintf

}  // namespace

std::optional<std::size_t> expandPiece(char *piece, std::size_t capacity, const char *format, va_list args) {
  PieceWriter out(piece, capacity);
  for (const char *f = format;;) {
    f = out.copyUntil(f, '%');
    if (f == nullptr) return std::nullopt;
    if (*f == '\0') break;
    ++f;  // past the '%'
    if (*f == 's') {  // plain "%s", the bulk of every piece
      const char *s = va_arg(args, const char *);
      if (s == nullptr) s = "(null)";
      if (out.copyUntil(s, '\0') == nullptr) return std::nullopt;
      ++f;
      continue;
    }
    if (*f == '%') {
      if (!out.text("%", 1)) return std::nullopt;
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
        const char *s = va_arg(args, const char *);
        if (s == nullptr) s = "(null)";
        if (!out.field(s, std::strlen(s), width, left)) return std::nullopt;
        break;
      }
      case 'c': {
        if (zeros) return std::nullopt;
        const char c = static_cast<char>(va_arg(args, int));
        if (!out.field(&c, 1, width, left)) return std::nullopt;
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
          if ((value < 0 && !out.text("-", 1)) || !out.fill('0', padding) || !out.text(number, count))
            return std::nullopt;
        } else {
          if (value < 0) digits[digits.size() - ++count] = '-';
          if (!out.field(digits.data() + digits.size() - count, count, width, left)) return std::nullopt;
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out.terminate();
}
