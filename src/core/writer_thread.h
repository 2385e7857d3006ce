// Writer threads: a detached thread with every signal blocked in it, for the
// blocking writes the report loop hands off (the screen's, standard error's),
// and the rings of text they drain.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

// Starts `body` on a detached thread of `stackSize` bytes (at least the
// system's least), every signal blocked in it so that stop signals reach the
// report loop and the thread's writes are never cut short. False when the
// thread cannot be had.
bool startWriterThread(void *(*body)(void *), std::size_t stackSize);

// Copies `length` bytes (at most the ring's size) into a ring whose size is
// a power of two, from the ever-growing position `end` on, wrapping at the
// ring's end; the caller has made the room and moves its end.
template <std::size_t Size>
void copyIntoRing(std::array<char, Size> &ring, std::size_t end, const char *text, std::size_t length) {
  static_assert((Size & (Size - 1)) == 0, "the ring's size is a power of two");
  const std::size_t at = end & (Size - 1);
  const std::size_t first = std::min(length, Size - at);
  std::memcpy(ring.data() + at, text, first);
  std::memcpy(ring.data(), text + first, length - first);
}
