// Payload text: a DATA frame's info field or a NET/ROM payload, written as
// one line (the default), one line per line of the text, or in hex.
#include "decode/payload.h"

#include <array>
#include <cstdint>

#include "core/settings.h"

namespace {

// The most characters of a payload value (the longest field, a NET/ROM
// payload, keeps 2047).
constexpr std::size_t PayloadCapacity = 2047;

// The line ends that --text=lines breaks at: CR, LF and CR LF, each as the
// byte itself or as its JSON escape ("\r", "\n"), which is how most nodes
// send them. Returns the characters the line end takes at `at` (0 for none).
std::size_t lineEndAt(const char *text, std::size_t length, std::size_t at) {
  const auto one = [&](std::size_t i, char byte, char escape) -> std::size_t {
    if (i < length && text[i] == byte) return 1;
    if (i + 1 < length && text[i] == '\\' && text[i + 1] == escape) return 2;
    return 0;
  };
  if (const std::size_t cr = one(at, '\r', 'r'); cr != 0) return cr + one(at + cr, '\n', 'n');
  return one(at, '\n', 'n');
}

void writeLines(TraceText &line, const char *text, std::size_t length) {
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < length) {
    if (text[at] == '\\' && at + 1 < length && text[at + 1] != 'r' && text[at + 1] != 'n') {
      at += 2;  // another escape, "\\" among them, stays as it is
      continue;
    }
    const std::size_t end = lineEndAt(text, length, at);
    if (end == 0) {
      ++at;
      continue;
    }
    line.addShown(text + start, at - start);
    at += end;
    start = at;
    // A line end that closes the text starts no empty line after it.
    if (at < length) line.add(MarginText);
  }
  line.addShown(text + start, at - start);
}

constexpr std::size_t HexDigitCount = 4;  // "\uXXXX"

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The JSON escapes of a string, as the bytes they stand for.
struct Escape {
  char letter;
  unsigned char byte;
};
constexpr std::array escapes{Escape{'"', '"'},  Escape{'\\', '\\'}, Escape{'/', '/'},  Escape{'b', '\b'},
                             Escape{'f', '\f'}, Escape{'n', '\n'},  Escape{'r', '\r'}, Escape{'t', '\t'}};

// The bytes of a payload, its escapes decoded: a "\u" code point below 256
// as that byte (the way binary data is carried in a JSON string), a larger
// one as its UTF-8 bytes; an escape that is not whole stays as its text.
// At most one byte in, so a payload of `capacity` characters fits.
std::size_t decodedBytes(const char *text, std::size_t length, unsigned char *out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < length;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '\\' || i + 1 >= length) {
      out[n++] = c;
      ++i;
      continue;
    }
    const char letter = text[i + 1];
    bool decoded = false;
    for (const Escape &e : escapes)
      if (e.letter == letter) {
        out[n++] = e.byte;
        i += 2;
        decoded = true;
      }
    if (decoded) continue;
    std::uint32_t point = 0;
    bool whole = letter == 'u' && i + 2 + HexDigitCount <= length;
    for (std::size_t d = 0; whole && d < HexDigitCount; ++d) {
      const int digit = hexDigit(text[i + 2 + d]);
      whole = digit >= 0;
      point = point << 4 | static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
    }
    if (!whole) {
      out[n++] = c;
      ++i;
      continue;
    }
    // Six characters give at most three bytes.
    if (point < 0x100) {
      out[n++] = static_cast<unsigned char>(point);
    } else if (point < 0x800) {
      out[n++] = static_cast<unsigned char>(0xC0 | point >> 6);
      out[n++] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    } else {
      out[n++] = static_cast<unsigned char>(0xE0 | point >> 12);
      out[n++] = static_cast<unsigned char>(0x80 | (point >> 6 & 0x3F));
      out[n++] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    }
    i += 2 + HexDigitCount;
  }
  return n;
}

constexpr std::size_t BytesPerRow = 16;
constexpr std::size_t HalfRow = BytesPerRow / 2;
constexpr char HexDigits[] = "0123456789abcdef";

// One row of the dump, much as hexdump -C lays it out: "0010  48 65 ... 6f  72 ... 33  Hello world..123",
// the offset, sixteen bytes in two groups of eight, and the bytes that are
// printable ASCII ('.' for the others) in a column that lines up.
void writeHexRow(TraceText &line, const unsigned char *bytes, std::size_t count, std::size_t offset) {
  for (int shift = 12; shift >= 0; shift -= 4) line.addCharacter(HexDigits[offset >> shift & 0xF]);
  line.addCharacter(' ');
  for (std::size_t i = 0; i < BytesPerRow; ++i) {
    line.addCharacter(' ');
    if (i == HalfRow) line.addCharacter(' ');
    if (i < count) {
      line.addCharacter(HexDigits[bytes[i] >> 4]);
      line.addCharacter(HexDigits[bytes[i] & 0xF]);
    } else {
      line.add("  ");
    }
  }
  line.add("  ");
  for (std::size_t i = 0; i < count; ++i)
    line.addCharacter(bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.');
}

void writeHex(TraceText &line, const char *text, std::size_t length) {
  std::array<unsigned char, PayloadCapacity> bytes{};
  const std::size_t count = decodedBytes(text, length < bytes.size() ? length : bytes.size(), bytes.data());
  for (std::size_t offset = 0; offset < count; offset += BytesPerRow) {
    if (offset != 0) line.add(MarginText);
    writeHexRow(line, bytes.data() + offset, count - offset < BytesPerRow ? count - offset : BytesPerRow, offset);
  }
}

}  // namespace

void writePayload(TraceText &line, const ShortText &lead, const FoundValue &value, std::size_t capacity) {
  const ValueText shown = json_valueText(value, capacity);
  switch (PayloadText) {
    case TextMode::Line:
      line.addShownAfter(lead, shown.text, shown.length);
      return;
    case TextMode::Lines:
      line.add(lead);
      writeLines(line, shown.text, shown.length);
      return;
    case TextMode::Hex:
      line.add(lead);
      writeHex(line, shown.text, shown.length);
      return;
  }
}
