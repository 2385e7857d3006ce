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

#include "simd/simd.h"

#if ZELKTRACE_SIMD
// Copies `length` bytes of report text from `text` to `out` as shown (see
// ShownCharacters), reading and writing no byte outside the `length`, so
// that the text may end anywhere in memory: a value at the very end of a
// report, or of an element copied into a buffer no bigger than it. Texts of
// sixteen bytes or more go a block at a time, the last block overlapping
// the one before it; shorter texts as two overlapping halves of eight or
// four bytes, so that no loop has to find their end.
template <class Set>
[[gnu::always_inline]] inline void copyShownWideWith(char *out, const char *text, std::size_t length) {
  constexpr std::size_t Block = 16;
  constexpr std::size_t Half = 8;
  constexpr std::size_t Quarter = 4;
  if (length >= Block) {
    for (std::size_t i = 0; length - i > Block; i += Block) Set::store(out + i, Set::shown(Set::load(text + i)));
    Set::store(out + length - Block, Set::shown(Set::load(text + length - Block)));
  } else if (length >= Half) {
    Set::storeHalves(out, out + length - Half, Set::shown(Set::loadHalves(text, text + length - Half)));
  } else if (length >= Quarter) {
    Set::storeQuarters(out, out + length - Quarter, Set::shown(Set::loadQuarters(text, text + length - Quarter)));
  } else if (length > 0) {
    // One to three bytes: the first, the middle and the last cover them.
    out[0] = shownCharacter(text[0]);
    out[length / 2] = shownCharacter(text[length / 2]);
    out[length - 1] = shownCharacter(text[length - 1]);
  }
}

#ifdef ZELKTRACE_NEON_STEP
// 32-bit ARM: the copies take NEON when the machine has it, through
// functions compiled for it (which cannot be inlined into the rest), and
// otherwise the portable step.
ZELKTRACE_NEON_STEP [[gnu::noinline]] inline void copyShownWideNeon(char *out, const char *text, std::size_t length) {
  copyShownWideWith<simd::Neon>(out, text, length);
}
ZELKTRACE_NEON_STEP [[gnu::noinline]] inline void copyShownBlockNeon(char *out, const char *text) {
  simd::Neon::store(out, simd::Neon::shown(simd::Neon::load(text)));
}
inline void copyShownWide(char *out, const char *text, std::size_t length) {
  if (simd::neonInUse())
    copyShownWideNeon(out, text, length);
  else
    copyShownWideWith<simd::Native>(out, text, length);
}
[[gnu::always_inline]] inline void copyShownWideInline(char *out, const char *text, std::size_t length) {
  copyShownWide(out, text, length);
}
[[gnu::always_inline]] inline void copyShownBlock(char *out, const char *text) {
  if (simd::neonInUse())
    copyShownBlockNeon(out, text);
  else
    simd::Native::store(out, simd::Native::shown(simd::Native::load(text)));
}
#else
[[gnu::always_inline]] inline void copyShownWideInline(char *out, const char *text, std::size_t length) {
  copyShownWideWith<simd::Native>(out, text, length);
}

// The same, called: most callers copy a value or two, where the copy's
// branches over lengths cost less out of line than in every caller.
inline void copyShownWide(char *out, const char *text, std::size_t length) { copyShownWideInline(out, text, length); }

// Sixteen bytes of report text at `text` stored at `out` as shown, where
// all sixteen may be read and written: for a value known to stand at least
// that far from the end of what may be read, whose length need not be
// looked at, since what follows it is overwritten by what comes next.
[[gnu::always_inline]] inline void copyShownBlock(char *out, const char *text) {
  simd::Native::store(out, simd::Native::shown(simd::Native::load(text)));
}
#endif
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

#if ZELKTRACE_SIMD
// Stores a short text whole, room and all, at `out`, where sixteen bytes
// are free: what follows its length is overwritten by what comes next.
[[gnu::always_inline]] inline void putShortText(char *out, const ShortText &text) {
  simd::Native::store(out, simd::Native::load(text.c_str()));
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
#if ZELKTRACE_SIMD
    if (fastPathsOn() && readable >= Wide && Capacity - used_ >= Wide) {
      const simd::Native::Bytes chunk = simd::Native::load(text);
      const std::size_t length = simd::Native::firstNul(chunk);
      if (length < Wide) {
        simd::Native::store(text_.data() + used_, chunk);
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
#if ZELKTRACE_SIMD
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
#if ZELKTRACE_SIMD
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
#if ZELKTRACE_SIMD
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

#if ZELKTRACE_SIMD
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
#if ZELKTRACE_SIMD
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
