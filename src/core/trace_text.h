// Trace text put together in parts by a decoder and added to the sink as
// one piece: a route or a node record is a dozen small parts, and a piece
// for each costs more than the text itself.
#pragma once

#include <array>
#include <cstddef>

#include "core/sink.h"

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
      // A local count, which the stores of characters cannot change, and
      // the room tested once for each eight characters.
      std::size_t used = used_;
      char *const out = text_.data();
      while (Capacity - used >= Unroll) {
#pragma GCC unroll 8
        for (std::size_t i = 0; i < Unroll; ++i) {
          if (*from == '\0') {
            used_ = used;
            return static_cast<std::size_t>(from - text);
          }
          out[used++] = *from++;
        }
      }
      while (used < Capacity && *from != '\0') out[used++] = *from++;
      used_ = used;
      if (*from == '\0') return static_cast<std::size_t>(from - text);
      write();
    }
  }

  // Adds the text, then spaces up to `width` characters in all, as "%-*s"
  // writes it; returns the characters added.
  std::size_t addPadded(const char *text, std::size_t width) {
    std::size_t added = add(text);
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
  static constexpr std::size_t Unroll = 8;
  std::array<char, Capacity> text_;
  std::size_t used_ = 0;
};
