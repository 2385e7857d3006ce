// Text copies a character at a time: the runs of trace text are a few
// characters long, too short for a library call to pay.
#pragma once

#include <cstddef>

// Characters copied between tests of the room left.
inline constexpr std::ptrdiff_t CopyBlock = 8;

// The plain twin of copyText below, and its tail: the room is tested for
// every character.
template <char Stop = '\0'>
[[gnu::always_inline]] inline const char *copyTextByteWise(char *&out, const char *end, const char *text) {
  char *to = out;
  for (char c; to < end && (c = *text) != '\0' && c != Stop; ++text) *to++ = c;
  out = to;
  return text;
}

// Copies `text` to `out` up to its terminator (or up to `Stop`), or until
// `out` reaches `end`; moves `out` past what it copied and returns where the
// copy stopped in `text`: at the terminator or `Stop` when all of it fit.
// While a whole block fits, the room is tested once a block instead of once
// a character; each character is read only after the one before it was
// found not to end the text, so nothing past a string's end is ever read.
template <char Stop = '\0'>
[[gnu::always_inline]] inline const char *copyText(char *&out, const char *end, const char *text) {
  char *to = out;
  while (end - to >= CopyBlock) {
#pragma GCC unroll 8
    for (std::ptrdiff_t k = 0; k < CopyBlock; ++k) {
      const char c = text[k];
      if (c == '\0' || c == Stop) {
        out = to + k;
        return text + k;
      }
      to[k] = c;
    }
    to += CopyBlock;
    text += CopyBlock;
  }
  out = to;
  return copyTextByteWise<Stop>(out, end, text);
}
