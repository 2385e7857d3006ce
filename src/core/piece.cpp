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
  explicit PieceWriter(PieceBuffer &piece) : piece_(piece) {}

  // Copies text up to its end or to `stop`; returns where it stopped, or
  // nullptr when the piece is full.
  const char *copyUntil(const char *s, char stop) {
    char *out = piece_.data() + length_;
    char *const last = piece_.data() + piece_.size() - 1;  // the terminator's place
    for (; *s != '\0' && *s != stop; ++s) {
      if (out == last) return nullptr;
      *out++ = *s;
    }
    length_ = static_cast<std::size_t>(out - piece_.data());
    return s;
  }
  bool text(const char *s, std::size_t n) {
    if (n > room()) return false;
    std::memcpy(piece_.data() + length_, s, n);
    length_ += n;
    return true;
  }
  bool fill(char c, std::size_t n) {
    if (n > room()) return false;
    for (std::size_t i = 0; i < n; ++i) piece_[length_ + i] = c;
    length_ += n;
    return true;
  }
  // A field of at least `width` characters, padded with spaces on the left,
  // or on the right when `left`.
  bool field(const char *s, std::size_t n, std::size_t width, bool left) {
    const std::size_t padding = width > n ? width - n : 0;
    return (left || fill(' ', padding)) && text(s, n) && (!left || fill(' ', padding));
  }
  std::size_t length() const { return length_; }

 private:
  // Room for text, leaving one place for the terminator as vsnprintf does.
  std::size_t room() const { return piece_.size() - 1 - length_; }

  PieceBuffer &piece_;
  std::size_t length_ = 0;
};

constexpr std::size_t FieldWidthLimit = 64;  // wider fields go to vsnprintf

}  // namespace

std::optional<std::size_t> expandPiece(PieceBuffer &piece, const char *format, va_list args) {
  PieceWriter out(piece);
  for (const char *f = format;;) {
    f = out.copyUntil(f, '%');
    if (f == nullptr) return std::nullopt;
    if (*f == '\0') break;
    ++f;  // past the '%'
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
        if (width == 0) {
          if (out.copyUntil(s, '\0') == nullptr) return std::nullopt;
        } else if (!out.field(s, std::strlen(s), width, left)) {
          return std::nullopt;
        }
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
  piece[out.length()] = '\0';
  return out.length();
}
