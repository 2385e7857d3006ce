// Screen queue's writer thread: the one thread that writes standard output
// while the queue is open, a block at a time from the ring.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/screen_ring.h"
#include "core/writer_thread.h"

namespace screen_ring {

void signalFd(int fd) {
  const std::uint64_t one = 1;
  while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Tells a waiting loop that the writer has moved on. The writer stores its
// progress before it looks at loopWaiting, and the loop announces its wait
// before it looks at the progress, so one of them always sees the other:
// while nobody waits, this costs no system call. Both orders sequentially
// consistent (see the top of this file).
void signalProgress() {
  if (loopWaiting.load(std::memory_order_seq_cst)) signalFd(progressFd);
}

// The writer thread. Every signal is blocked in it, so that stop signals
// reach the report loop and its writes are never cut short.

namespace {

extern "C" void *writeScreenText(void *) {
  std::size_t at = written.load(std::memory_order_relaxed);
  for (;;) {
    std::size_t end = released.load(std::memory_order_acquire);
    if (at == end) {
      // Announced before the last look, so that the loop, which releases
      // and then looks at writerIdle, either is seen here or wakes us. This
      // store and load, and the loop's in releaseScreenQueue, must stay
      // sequentially consistent: a load that overtook the store would lose
      // the wake-up.
      writerIdle.store(true, std::memory_order_seq_cst);
      end = released.load(std::memory_order_seq_cst);
      if (at == end) {
        signalProgress();
        std::uint64_t count = 0;
        while (read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
      }
      writerIdle.store(false);
      continue;
    }
    if (writerError.load(std::memory_order_acquire) != 0) {
      at = end;  // after a failure, everything is thrown away
    } else {
      const std::size_t from = at & (QueueSize - 1);
      const std::size_t length = std::min({end - at, QueueSize - from, WriteChunk});
      const ssize_t wrote = write(STDOUT_FILENO, ring.data() + from, length);
      if (wrote > 0) {
        at += static_cast<std::size_t>(wrote);
      } else {
        const int error = wrote < 0 ? errno : ENOSPC;  // a write of 0 bytes makes no progress either
        if (error == EAGAIN || error == EWOULDBLOCK) {
          // Standard output made non-blocking by the other side: waited for.
          pollfd room{.fd = STDOUT_FILENO, .events = POLLOUT, .revents = 0};
          poll(&room, 1, -1);
          continue;
        }
        if (error == EINTR) continue;
        writerError.store(error, std::memory_order_release);
      }
    }
    // Sequentially consistent, before signalProgress looks at loopWaiting.
    written.store(at, std::memory_order_seq_cst);
    signalProgress();
  }
}

}  // namespace

bool startWriter() {
  wakeFd = eventfd(0, EFD_CLOEXEC);
  progressFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0 || progressFd < 0) return false;
  return startWriterThread(writeScreenText, WriterStackSize);
}

}  // namespace screen_ring
