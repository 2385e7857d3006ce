// Screen queue's ring: the text and the two indices that the report loop
// and the writer thread share (see core/screen.cpp for the rules they keep).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace screen_ring {

// A few MiB of traces: minutes of a busy network's traffic, so that a
// screen held for a while (Ctrl-S, a slow ssh link) loses nothing. Its
// pages become resident only as the queue first reaches them. A power of
// two, so that the growing indices wrap with it.
inline constexpr std::size_t QueueSize = std::size_t{1} << 21;
static_assert((QueueSize & (QueueSize - 1)) == 0, "the ring's size is a power of two");
inline std::array<char, QueueSize> ring;

// The writer writes at most this much at once, so that room comes back to
// the ring block by block while the screen is slow.
inline constexpr std::size_t WriteChunk = std::size_t{1} << 16;

// The writer needs little stack. A small one also keeps its few resident
// pages off a transparent huge page.
inline constexpr std::size_t WriterStackSize = std::size_t{1} << 18;

inline std::atomic<std::size_t> released{0};  // end of the text handed to the writer
inline std::atomic<std::size_t> written{0};   // end of the text the writer is done with
inline std::atomic<bool> writerIdle{false};   // the writer is (about to be) asleep on wakeFd
inline std::atomic<bool> loopWaiting{false};  // the loop is (about to be) waiting on progressFd
inline std::atomic<int> writerError{0};       // errno of the write that failed

inline int wakeFd = -1;      // loop to writer: more text released
inline int progressFd = -1;  // writer to loop: text written, or the writer failed

// Writes one count to an eventfd.
void signalFd(int fd);
// Tells a waiting loop that the writer has moved on (see core/screen.cpp).
void signalProgress();
// Makes the two eventfds and starts the writer thread, every signal
// blocked in it; false when any of that cannot be had.
bool startWriter();

}  // namespace screen_ring
