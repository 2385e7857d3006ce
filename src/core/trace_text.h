// Trace text put together in parts by a decoder and added to the sink as
// one piece: a route or a node record is a dozen small parts, and a piece
// for each costs more than the text itself.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/copy_text.h"
#include "core/sink.h"
#include "fast_paths.h"
#include "shown.h"

#if defined(__SSE2__) && !defined(ZELKTRACE_PLAIN)
#define ZELKTRACE_WIDE_COPY 1
#include <emmintrin.h>
#endif

#if ZELKTRACE_WIDE_COPY
// Sixteen bytes of report text as shown (see ShownCharacters): the control
// bytes found by comparison and replaced by '.' in one blend.
[[gnu::always_inline]] inline __m128i shownBlock(__m128i bytes) {
  const __m128i belowSpace = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  const __m128i tab = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'));
  const __m128i control = _mm_or_si128(_mm_andnot_si128(tab, belowSpace), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
  return _mm_or_si128(_mm_and_si128(control, _mm_set1_epi8('.')), _mm_andnot_si128(control, bytes));
}

// Copies `length` bytes of report text from `text` to `out` as shown,
// reading and writing no byte outside the `length`, so that the text may
// end anywhere in memory: a value at the very end of a report, or of an
// element copied into a buffer no bigger than it. Texts of sixteen bytes
// or more go a block at a time, the last block overlapping the one before
// it; shorter texts as two overlapping halves of eight or four bytes, so
// that no loop has to find their end.
[[gnu::always_inline]] inline void copyShownWideInline(char *out, const char *text, std::size_t length) {
  constexpr std::size_t Block = 16;
  constexpr std::size_t Half = 8;
  constexpr std::size_t Quarter = 4;
  if (length >= Block) {
    for (std::size_t i = 0; length - i > Block; i += Block)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                       shownBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i))));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + length - Block),
                     shownBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + length - Block))));
  } else if (length >= Half) {
    const __m128i halves =
        shownBlock(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(text)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i *>(text + length - Half))));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), halves);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + length - Half), _mm_unpackhi_epi64(halves, halves));
  } else if (length >= Quarter) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, text, Quarter);
    std::memcpy(&last, text + length - Quarter, Quarter);
    const __m128i quarters = shownBlock(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(first)), _mm_cvtsi32_si128(static_cast<int>(last))));
    first = static_cast<std::uint32_t>(_mm_cvtsi128_si32(quarters));
    last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(quarters, Quarter)));
    std::memcpy(out, &first, Quarter);
    std::memcpy(out + length - Quarter, &last, Quarter);
  } else if (length > 0) {
    // One to three bytes: the first, the middle and the last cover them.
    out[0] = shownCharacter(text[0]);
    out[length / 2] = shownCharacter(text[length / 2]);
    out[length - 1] = shownCharacter(text[length - 1]);
  }
}

// The same, called: most callers copy a value or two, where the copy's
// branches over lengths cost less out of line than in every caller.
inline void copyShownWide(char *out, const char *text, std::size_t length) { copyShownWideInline(out, text, length); }

// Sixteen bytes of report text at `text` stored at `out` as shown, where
// all sixteen may be read and written: for a value known to stand at least
// that far from the end of what may be read, whose length need not be
// looked at, since what follows it is overwritten by what comes next.
[[gnu::always_inline]] inline void copyShownBlock(char *out, const char *text) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                   shownBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text))));
}
#endif

// Trace layout: a newline and four spaces start each continuation line of a
// trace (the network header, a route, a payload on a line of its own).
inline constexpr char Margin[] = "\n    ";

// A short constant text (a prefix, a label) kept with the room after it
// that lets TraceText read it sixteen bytes at a time.
struct ShortText {
  static constexpr std::size_t Room = 16;  // the text, its terminator and what pads them
  std::array<char, Room> text{};
  std::size_t length = 0;  // the characters before the terminator

  template <std::size_t N>
  consteval ShortText(const char (&given)[N]) {  // NOLINT: converts from a literal
    if (N > Room) throw "a short text is at most fifteen characters";
    for (std::size_t i = 0; i < N; ++i) text[i] = given[i];
    while (text[length] != '\0') ++length;
  }
  constexpr const char *c_str() const { return text.data(); }

  // The text followed by `more`, for texts put together at compile time.
  consteval ShortText operator+(const char *more) const {
    ShortText joined = *this;
    for (; *more != '\0'; ++more) {
      if (joined.length + 1 >= Room) throw "a short text is at most fifteen characters";
      joined.text[joined.length++] = *more;
    }
    return joined;
  }
};

// The margin as a short text, added sixteen bytes at a time.
inline constexpr ShortText MarginText{Margin};

#if ZELKTRACE_WIDE_COPY
// Stores a short text whole, room and all, at `out`, where sixteen bytes
// are free: what follows its length is overwritten by what comes next.
[[gnu::always_inline]] inline void putShortText(char *out, const ShortText &text) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.c_str())));
}
#endif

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
  // A short text's length is known, so it goes in as one block whose end
  // need not be looked for.
  std::size_t add(const ShortText &text) {
#if ZELKTRACE_WIDE_COPY
    if (fastPathsOn() && Capacity - used_ >= Wide) {
      putShortText(text_.data() + used_, text);
      used_ += text.length;
      return text.length;
    }
#endif
    return add(text.c_str());
  }

  // Adds `length` characters of text of our own (a time stamp), whose
  // length is known, as one copy; returns `length`.
  std::size_t addText(const char *text, std::size_t length) {
    if (Capacity - used_ >= length) {
      std::memcpy(text_.data() + used_, text, length);
      used_ += length;
      return length;
    }
    for (std::size_t i = 0; i < length; ++i) addCharacter(text[i]);
    return length;
  }

  // Adds `length` characters of report text at `text` as they are shown
  // (see ShownCharacters), reading none past them; returns `length`. For a
  // value that goes straight from the report into the trace.
  std::size_t addShown(const char *text, std::size_t length) {
    if (fastPathsOn() && Capacity - used_ >= length) {
      // All of it fits: the room is tested once, not for every byte.
      char *const out = text_.data() + used_;
      copyShown(out, text, length);
      used_ += length;
      return length;
    }
    for (std::size_t i = 0; i < length; ++i) addCharacter(shownCharacter(text[i]));
    return length;
  }

  // Adds a short text and then report text after it, as add(lead) and
  // addShown(text, length) do; returns the characters added. For a field's
  // prefix and value: the room for both is tested once, and the lead is one
  // block whose tail the value's copy overwrites.
  std::size_t addShownAfter(const ShortText &lead, const char *text, std::size_t length) {
#if ZELKTRACE_WIDE_COPY
    if (fastPathsOn() && Capacity - used_ >= Wide + length) {
      char *const out = text_.data() + used_;
      putShortText(out, lead);
      copyShownWideInline(out + lead.length, text, length);
      used_ += lead.length + length;
      return lead.length + length;
    }
#endif
    return addShownAfterInParts(lead, text, length);
  }

  // Adds the text (as add(text, readable)), then spaces up to `width`
  // characters in all, as "%-*s" writes it; returns the characters added.
  std::size_t addPadded(const char *text, std::size_t readable, std::size_t width) {
    std::size_t added = add(text, readable);
    for (; added < width; ++added) addCharacter(' ');
    return added;
  }

  // Adds report text (as addShown), then spaces up to `width` characters in
  // all; returns the characters added.
  std::size_t addShownPadded(const char *text, std::size_t length, std::size_t width) {
    if (fastPathsOn() && width <= length + Wide && Capacity - used_ >= length + Wide) {
      // A column a few characters wider than its value: the room tested
      // once, and the spaces stored at once, as many as the width keeps.
      char *const out = text_.data() + used_;
      copyShown(out, text, length);
      std::memset(out + length, ' ', Wide);
      const std::size_t added = length < width ? width : length;
      used_ += added;
      return added;
    }
    std::size_t added = addShown(text, length);
    for (; added < width; ++added) addCharacter(' ');
    return added;
  }

  // Adds a short text and then report text after it padded to `width`, as
  // add(lead) and addShownPadded(text, length, width) do; returns the
  // characters added. For a column of a record, its prefix before it.
  std::size_t addShownPaddedAfter(const ShortText &lead, const char *text, std::size_t length, std::size_t width) {
#if ZELKTRACE_WIDE_COPY
    if (fastPathsOn() && width <= length + Wide && Capacity - used_ >= Wide + length + Wide) {
      char *const out = text_.data() + used_;
      putShortText(out, lead);
      copyShownWideInline(out + lead.length, text, length);
      std::memset(out + lead.length + length, ' ', Wide);
      const std::size_t added = lead.length + (length < width ? width : length);
      used_ += added;
      return added;
    }
#endif
    return addShownPaddedAfterInParts(lead, text, length, width);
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

#if ZELKTRACE_WIDE_COPY
  // Where `room` characters may be written at once, or nullptr when fewer
  // are free (then the caller adds its text in parts, which sends what is
  // held on first). For a line of a fixed shape whose longest form is
  // known: the room is tested once for all its parts, which are then
  // stored a block at a time, and what was written is kept up to the end
  // given to closeRoom.
  char *openRoom(std::size_t room) { return Capacity - used_ >= room ? text_.data() + used_ : nullptr; }
  void closeRoom(const char *end) { used_ = static_cast<std::size_t>(end - text_.data()); }
#endif

  // Sends what is held to the sink as one piece.
  void write() {
    writeTrace(text_.data(), used_);
    used_ = 0;
  }

 private:
  // Writes `length` characters of report text at `text` to `out` as they
  // are shown, where the room for them is known.
  static void copyShown(char *out, const char *text, std::size_t length) {
#if ZELKTRACE_WIDE_COPY
    copyShownWide(out, text, length);
#else
    for (std::size_t i = 0; i < length; ++i) out[i] = shownCharacter(text[i]);
#endif
  }

  // addShownAfter's plain twin, and its way when the room runs short:
  // kept out of line so that the fast way needs few registers.
  [[gnu::noinline]] std::size_t addShownAfterInParts(const ShortText &lead, const char *text, std::size_t length) {
    const std::size_t added = add(lead);
    return added + addShown(text, length);
  }

  // addShownPaddedAfter's plain twin, and its way when the room runs short.
  [[gnu::noinline]] std::size_t addShownPaddedAfterInParts(const ShortText &lead, const char *text, std::size_t length,
                                                           std::size_t width) {
    const std::size_t added = add(lead);
    return added + addShownPadded(text, length, width);
  }

  static constexpr std::size_t Capacity = 4096;
  static constexpr std::size_t Wide = 16;  // bytes read and written at once
  static_assert(ShortText::Room == Wide);
  std::array<char, Capacity> text_;
  std::size_t used_ = 0;
};
