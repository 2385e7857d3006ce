// Trace text put together in parts by a decoder and added to the sink as
// one piece: a route or a node record is a dozen small parts, and a piece
// for each costs more than the text itself.
#pragma once

#include <array>
#include <bit>
#include <cstddef>

#include "core/copy_text.h"
#include "core/sink.h"
#include "fast_paths.h"

#if defined(__SSE2__) && !defined(ZELKTRACE_PLAIN)
#define ZELKTRACE_WIDE_COPY 1
#include <emmintrin.h>
#endif

// Trace layout: a newline and four spaces start each continuation line of a
// trace (the network header, a route, a payload on a line of its own).
inline constexpr char Margin[] = "\n    ";

// A short constant text (a prefix, a label) kept with the room after it
// that lets TraceText read it sixteen bytes at a time.
struct ShortText {
  static constexpr std::size_t Room = 16;  // the text, its terminator and what pads them
  std::array<char, Room> text{};

  template <std::size_t N>
  consteval ShortText(const char (&given)[N]) {  // NOLINT: converts from a literal
    if (N > Room) throw "a short text is at most fifteen characters";
    for (std::size_t i = 0; i < N; ++i) text[i] = given[i];
  }
  constexpr const char *c_str() const { return text.data(); }
};

class TraceText {
 public:
  // The owner writes the text out with write() when it is whole. (No
  // destructor does it: one would bring in the C++ runtime's unwinding for
  // every function that holds a TraceText.)
  TraceText() = default;
  TraceText(const TraceText &) = delete;
  TraceText &operator=(const TraceText &) = delete;

  // Adds the text; returns the characters added. Text that does not fit
  // sends what is held on first, so nothing is ever cut.
  std::size_t add(const char *text) {
    const char *from = text;
    for (;;) {
      char *out = text_.data() + used_;
      from = fastPathsOn() ? copyText(out, text_.data() + Capacity, from)
                           : copyTextByteWise(out, text_.data() + Capacity, from);
      used_ = static_cast<std::size_t>(out - text_.data());
      if (*from == '\0') return static_cast<std::size_t>(from - text);
      write();
    }
  }

  // Adds a text that stands at the start of `readable` bytes that may all
  // be read (a value copied into its field buffer): sixteen at a time where
  // the machine can, so that one read finds a short text's end, where a
  // loop that stops at it mispredicts its last test on most texts. Returns
  // the characters added.
  std::size_t add(const char *text, std::size_t readable) {
#if ZELKTRACE_WIDE_COPY
    if (fastPathsOn() && readable >= Wide && Capacity - used_ >= Wide) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
      const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_setzero_si128())));
      if (ends != 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(text_.data() + used_), chunk);
        const auto length = static_cast<std::size_t>(std::countr_zero(ends));
        used_ += length;
        return length;
      }
    }
#else
    static_cast<void>(readable);
#endif
    return add(text);
  }
  std::size_t add(const ShortText &text) { return add(text.c_str(), ShortText::Room); }

  // Adds the text (as add(text, readable)), then spaces up to `width`
  // characters in all, as "%-*s" writes it; returns the characters added.
  std::size_t addPadded(const char *text, std::size_t readable, std::size_t width) {
    std::size_t added = add(text, readable);
    for (; added < width; ++added) addCharacter(' ');
    return added;
  }

  // Adds a number below 100 as two digits, as "%02d" writes it.
  std::size_t addTwoDigits(unsigned value) {
    addCharacter(static_cast<char>('0' + value / 10 % 10));
    addCharacter(static_cast<char>('0' + value % 10));
    return 2;
  }

  void addCharacter(char c) {
    if (used_ == text_.size()) write();
    text_[used_++] = c;
  }

  // Sends what is held to the sink as one piece.
  void write() {
    writeTrace(text_.data(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t Capacity = 4096;
  static constexpr std::size_t Wide = 16;  // bytes read and written at once
  std::array<char, Capacity> text_;
  std::size_t used_ = 0;
};
