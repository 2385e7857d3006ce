// Message queue: a fixed ring of whole lines between the report loop and a
// writer thread that alone writes standard error while the loop runs.
//
// Why: in an ssh session standard output and standard error are the same
// terminal, often the same open file description, so a screen that stops
// taking text (Ctrl-S, a frozen session) stops standard error too. A line
// written there by the loop itself (the summary that SIGUSR1 asks for, a
// failure) would then hold up input and capture, and, as write(2) is taken
// up again after each interruption, a stop signal as well. O_NONBLOCK is no
// way out: it would change the description for the shell and every other
// program on it. As for the screen (core/screen.cpp), a thread that makes
// ordinary blocking writes leaves the description alone; the loop only
// copies into the ring.
//
// The ring and the writer's position are guarded by one mutex, which each
// side holds only to copy or to move an index, never across a write(2): the
// loop never waits on a stalled standard error. The writer writes straight
// from the ring, outside the mutex, the bytes between its position and the
// end of the queued text, which the loop does not touch until the writer
// has moved past them (under the mutex). Lines are few and short, so this
// plain design costs nothing that matters.
#include "core/message_queue.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/message_line.h"
#include "core/stop.h"
#include "core/writer_thread.h"

namespace {

// Room for a couple of hundred summary lines while standard error is
// stalled, beside the room kept for notes and failures. A
// power of two, so that the growing indices wrap with it.
constexpr std::size_t MessageQueueSize = std::size_t{1} << 16;
static_assert((MessageQueueSize & (MessageQueueSize - 1)) == 0, "the ring's size is a power of two");
std::array<char, MessageQueueSize> ring;

// The room each kind of line leaves free when it is queued. Failures are
// said once per stream and notes once per event, so a few lines each: two
// of the longest lines are kept for each, and summaries (asked for again
// and again, and said again by the next request with the counts of then)
// have the rest. The line that counts the lines not queued is put in by the
// writer, into room that nothing else may take.
constexpr std::size_t CountLineRoom = 128;
constexpr std::size_t FailureRoom = 2 * MessageCapacity + CountLineRoom;
constexpr std::size_t NoteRoom = 2 * MessageCapacity + FailureRoom;
static_assert(NoteRoom + MessageCapacity <= MessageQueueSize, "a summary line fits in an empty ring");

constexpr std::size_t roomLeft(MessageKind kind) {
  switch (kind) {
    case MessageKind::Summary:
      return NoteRoom;
    case MessageKind::Note:
      return FailureRoom;
    case MessageKind::Failure:
      break;
  }
  return CountLineRoom;
}

// The writer needs little stack.
constexpr std::size_t WriterStackSize = std::size_t{1} << 16;

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t lineQueued = PTHREAD_COND_INITIALIZER;
// Guarded by `lock`. Indices only grow; a position in the ring is an index
// modulo its size.
std::size_t queuedEnd = 0;    // end of the text queued
std::size_t writtenEnd = 0;   // end of the text written, or given up after a failure of standard error
bool loopWaiting = false;     // the loop waits on progressFd for the writer
std::uint64_t notQueued = 0;  // lines that found no room, not yet said

// The loop's side.
bool writerStarted = false;
bool queueOpen = false;
int progressFd = -1;  // writer to loop: text written

void signalProgress() {
  const std::uint64_t one = 1;
  while (write(progressFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Copies `length` bytes to the end of the queued text; `lock` is held and
// the room is there.
void putInRing(const char *text, std::size_t length) {
  copyIntoRing(ring, queuedEnd, text, length);
  queuedEnd += length;
}

// Standard error has taken text: the lines that found no room are said
// (`lock` is held). The count line's room is kept free by every other line.
void sayNotQueued() {
  if (notQueued == 0) return;
  std::array<char, CountLineRoom> line{};
  const int length =
      std::snprintf(line.data(), line.size(), "zelktrace: %llu messages not written: standard error fell behind\n",
                    static_cast<unsigned long long>(notQueued));
  if (length <= 0 || static_cast<std::size_t>(length) >= line.size() ||
      static_cast<std::size_t>(length) > MessageQueueSize - (queuedEnd - writtenEnd))
    return;
  putInRing(line.data(), static_cast<std::size_t>(length));
  notQueued = 0;
}

// Writes the bytes whole, waiting as long as standard error makes it wait.
// Standard error made non-blocking by the other side is waited for. Its own
// failure has nowhere to be said: what is left is given up.
void writeWhole(const char *text, std::size_t length) {
  for (std::size_t done = 0; done < length;) {
    const ssize_t wrote = write(STDERR_FILENO, text + done, length - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{.fd = STDERR_FILENO, .events = POLLOUT, .revents = 0};
      poll(&room, 1, -1);
    } else if (!(wrote < 0 && errno == EINTR)) {
      return;
    }
  }
}

// The writer thread. Every signal is blocked in it, so that stop signals
// reach the report loop and its writes are never cut short.
extern "C" void *writeMessages(void *) {
  pthread_mutex_lock(&lock);
  for (;;) {
    while (writtenEnd == queuedEnd) pthread_cond_wait(&lineQueued, &lock);
    const std::size_t from = writtenEnd & (MessageQueueSize - 1);
    const std::size_t length = std::min(queuedEnd - writtenEnd, MessageQueueSize - from);
    pthread_mutex_unlock(&lock);
    writeWhole(ring.data() + from, length);
    pthread_mutex_lock(&lock);
    writtenEnd += length;
    sayNotQueued();
    if (loopWaiting) signalProgress();
  }
}

bool startWriter() {
  progressFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (progressFd < 0) return false;
  return startWriterThread(writeMessages, WriterStackSize);
}

bool allWritten() {
  pthread_mutex_lock(&lock);
  const bool all = writtenEnd == queuedEnd;
  pthread_mutex_unlock(&lock);
  return all;
}

void setLoopWaiting(bool waiting) {
  pthread_mutex_lock(&lock);
  loopWaiting = waiting;
  pthread_mutex_unlock(&lock);
}

}  // namespace

void openMessageQueue() { queueOpen = true; }

bool messageQueueOpen() { return queueOpen; }

bool queueMessage(const char *line, std::size_t length, MessageKind kind) {
  // The writer is started for the first line: most runs say nothing.
  if (!writerStarted) {
    if (!startWriter()) {
      if (progressFd >= 0) close(progressFd);
      progressFd = -1;
      queueOpen = false;
      return false;
    }
    writerStarted = true;
  }
  pthread_mutex_lock(&lock);
  const std::size_t room = MessageQueueSize - (queuedEnd - writtenEnd);
  const bool fits = length + roomLeft(kind) <= room;
  if (fits) {
    putInRing(line, length);
    pthread_cond_signal(&lineQueued);
  } else {
    ++notQueued;
  }
  pthread_mutex_unlock(&lock);
  return fits;
}

// The writer signals its progress only while the loop says it waits (both
// under the mutex), and the loop looks at the progress after saying so.
void closeMessageQueue() {
  if (!queueOpen) return;
  queueOpen = false;
  if (!writerStarted) return;
  setLoopWaiting(true);
  while (!allWritten()) {
    if (stopSignal() == 0) {
      // A summary asked for now would only queue behind the lines waited
      // for; the request is taken so that it does not end every wait.
      waitUntilReady(progressFd, POLLIN);
      takeSummaryRequest();
    } else if (!waitForProgress(progressFd)) {
      break;
    }
    std::uint64_t count = 0;
    while (read(progressFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }
  setLoopWaiting(false);
}
