// Raw report: the report's own text as -j shows it before its trace.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "report/json.h"
#include "simd/simd.h"

// The line of a raw report: at most the report's characters (one short of
// its buffer, which holds its terminator) and the line's end.
inline constexpr std::size_t RawReportCharacters = ReportCapacity - 1;
using RawLine = std::array<char, RawReportCharacters + 1>;

// Control bytes other than TAB, LF and CRLF are shown as '.' so that a
// hostile report cannot drive the terminal; a CR on its own would let the
// report paint over a line already shown. `text[i + 1]` is read: `i` is
// before the text's terminator.
constexpr char rawShownCharacter(const char *text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  const bool lineEnd = c == '\n' || (c == '\r' && text[i + 1] == '\n');
  const bool control = (c < 0x20 && c != '\t' && !lineEnd) || c == 0x7F;
  return control ? '.' : static_cast<char>(c);
}

// The plain twin of showRawReport: a byte at a time up to the terminator,
// at most RawReportCharacters; returns the characters written (no
// terminator).
inline std::size_t showRawReportByteWise(char *out, const char *text) {
  std::size_t i = 0;
  for (; text[i] != '\0' && i < RawReportCharacters; ++i) out[i] = rawShownCharacter(text, i);
  return i;
}

// Writes the raw report's characters to `out` as showRawReportByteWise
// does: its length found by the C library, then sixteen bytes at a time,
// the last block overlapping the one before it; a block with a control
// byte is tested against the one a byte further on for CRLF. Reads nothing
// past the terminator.
template <class Set>
[[gnu::always_inline]] inline std::size_t showRawReportWith(char *out, const char *text) {
  constexpr std::size_t Block = 16;
  const std::size_t length = strnlen(text, RawReportCharacters);
  if (length < Block) {
    for (std::size_t i = 0; i < length; ++i) out[i] = rawShownCharacter(text, i);
    return length;
  }
  // A block with no control byte is stored as it is, as nearly every one
  // is; the next sixteen bytes of one that has end at most at the
  // terminator (or, for a text cut at the capacity, at the byte after the
  // last kept).
  const auto copyBlock = [&](std::size_t at) {
    const typename Set::Bytes bytes = Set::load(text + at);
    Set::store(out + at, Set::hasControl(bytes) ? Set::shownRaw(bytes, Set::load(text + at + 1)) : bytes);
  };
  for (std::size_t i = 0; length - i > Block; i += Block) copyBlock(i);
  copyBlock(length - Block);
  return length;
}
