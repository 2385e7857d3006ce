// Screen queue: a fixed ring between the report loop and a writer thread that
// alone writes standard output while a capture file is open.
//
// Why a thread: standard output is shared with the shell, a pager, an ssh
// session or a service manager, and we may not set O_NONBLOCK on it (that
// would change it for them too). A descriptor of our own would do only for
// some kinds of output: reopening /proc/self/fd/1 gives a pipe or terminal
// a new open file description, but fails for a socket (a service's journal),
// without /proc, or on a terminal that another user owns (after su). A
// thread that makes ordinary blocking writes works on every kind of output
// and leaves its flags alone; the report loop only ever copies into the
// ring, which cannot block, so input and capture go on at full speed
// whatever the screen does.
//
// The ring: the loop writes a unit (one report's trace with the messages
// among it) after the text already queued and counts it whole at its end;
// whole units are handed to the writer after the capture has been written
// out, so the capture always holds every trace the screen shows. A unit
// that does not fit is dropped whole and counted. Indices only grow; a
// position in the ring is an index modulo its size. The loop alone moves
// `released`, the writer alone `written`; each stores its own index only
// once it is done with the bytes it passes over, and each load of the
// other's synchronises with that store (sequentially consistent stores,
// acquire or sequentially consistent loads), so the bytes between the two
// are never touched by both.
//
// Sleeping and waking: each side announces that it is about to sleep (the
// writer's `writerIdle`, the loop's `loopWaiting`) and then looks once more
// at the other's index, while the other stores its index and then looks at
// the flag. That is a store followed by a load of another variable on each
// side, and only sequentially consistent ordering keeps the pair in order:
// under release and acquire alone the processor may let each load overtake
// its side's store, both would see the old values, and the writer would
// sleep on text released to it, or the loop wait for progress already made
// (a screen that stops for good, a run that never ends). Those eight
// operations are marked seq_cst here and in screen_writer.cpp (the writer
// thread); none of them may be weakened.
#include "core/screen.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/screen_ring.h"
#include "core/stop.h"
#include "core/tally.h"
#include "core/writer_thread.h"

namespace {

using namespace screen_ring;

// "[N traces not shown: ...]" with N up to 20 digits.
constexpr std::size_t MarkerCapacity = 128;

// The loop's side.
bool writerStarted = false;
std::size_t committed = 0;  // end of the last whole unit
std::size_t pending = 0;    // end of the unit in hand
bool unitDropped = false;   // the unit in hand does not go to the screen
bool unitHasTrace = false;  // the unit in hand holds trace text
bool unitHasMarker = false;
bool behind = false;  // units have been dropped; the screen has not caught up since
unsigned long long notShown = 0;
bool dropWhenFull = true;
bool missesCaptured = false;

enum class Patience {
  UntilStop,  // until a stop signal arrives
  Grace,      // until the grace after a stop signal is over
};

bool writerFailed() { return writerError.load(std::memory_order_acquire) != 0; }

// Waits until `done` holds; false when patience runs out first. The writer
// signals its progress only while the loop says it waits, and the condition
// is looked at again after saying so. A summary request ends the wait for
// progress as it ends a wait for input: its line is written here, and the
// wait goes on (left asked, it would end every wait at once).
template <typename Done>
bool awaitWriter(Patience patience, Done done) {
  // Sequentially consistent, before done() looks at `written` (seq_cst):
  // the writer's half is in writeScreenText and signalProgress.
  loopWaiting.store(true, std::memory_order_seq_cst);
  bool ready = true;
  while (ready && !done()) {
    if (takeSummaryRequest()) writeTally();
    ready = patience == Patience::UntilStop ? waitUntilReady(progressFd, POLLIN) : waitInGrace(progressFd, POLLIN);
    std::uint64_t count = 0;
    if (ready)
      while (read(progressFd, &count, sizeof count) < 0 && errno == EINTR) {
      }
  }
  loopWaiting.store(false);
  return ready;
}

// Waits until the writer is done with everything released, or has failed.
bool awaitDrained(Patience patience) {
  return awaitWriter(patience, [] {
    return written.load(std::memory_order_seq_cst) == released.load(std::memory_order_relaxed) || writerFailed();
  });
}

std::size_t room() { return QueueSize - (pending - written.load(std::memory_order_seq_cst)); }

// Room for `length` more bytes of the unit in hand: there, or, when a full
// queue is waited for, made by the writer.
bool makeRoom(std::size_t length) {
  if (room() >= length) return true;
  if (dropWhenFull || pending - committed + length > QueueSize) return false;
  releaseScreenQueue();
  const Patience patience = stopSignal() == 0 ? Patience::UntilStop : Patience::Grace;
  return awaitWriter(patience, [length] { return room() >= length || writerFailed(); }) && room() >= length;
}

void copyIn(const char *text, std::size_t length) {
  copyIntoRing(ring, pending, text, length);
  pending += length;
}

void dropUnit() {
  pending = committed;
  unitDropped = true;
  behind = true;
}

// The line that says how many traces the screen missed, at the start of the
// unit in hand; false when it does not fit.
bool putMarker() {
  std::array<char, MarkerCapacity> marker;
  const int length =
      std::snprintf(marker.data(), marker.size(),
                    missesCaptured ? "[%llu traces not shown: the screen fell behind; the capture file has them all]\n"
                                   : "[%llu traces not shown: the screen fell behind]\n",
                    notShown);
  if (length < 0 || !makeRoom(static_cast<std::size_t>(length))) return false;
  copyIn(marker.data(), static_cast<std::size_t>(length));
  unitHasMarker = true;
  return true;
}

// Between units while behind: once the writer has taken every whole unit,
// the line that says how many traces the screen missed is queued as a unit
// of its own and handed over (it is not in the capture, so it need not wait
// for the capture to be written). False while the writer is still behind.
bool markMissed() {
  if (!behind || pending != committed) return true;
  if (written.load(std::memory_order_seq_cst) != committed) return false;
  // The writer has taken everything: the marker fits.
  if (notShown > 0 && putMarker()) {
    committed = pending;
    notShown = 0;
  }
  unitHasMarker = false;
  behind = false;
  releaseScreenQueue();
  return true;
}

void startSession() {
  committed = pending = released.load(std::memory_order_relaxed);
  unitDropped = unitHasTrace = unitHasMarker = behind = false;
  notShown = 0;
  dropWhenFull = true;
}

}  // namespace

bool openScreenQueue() {
  if (!writerStarted) {
    if (!startWriter()) {
      if (wakeFd >= 0) close(wakeFd);
      if (progressFd >= 0) close(progressFd);
      wakeFd = progressFd = -1;
      return false;
    }
    writerStarted = true;
  }
  // A failure of the last session is forgotten once the writer has thrown
  // away all that session gave it.
  if (!awaitWriter(Patience::UntilStop,
                   [] { return written.load(std::memory_order_seq_cst) == released.load(std::memory_order_relaxed); }))
    return false;
  writerError.store(0, std::memory_order_release);
  startSession();
  return true;
}

void queueScreen(const char *text, std::size_t length, bool trace) {
  unitHasTrace = unitHasTrace || trace;
  if (unitDropped) return;
  if (behind && pending == committed) {
    // The first text of a unit while behind: it waits until the screen has
    // taken everything queued before it, so that a slow screen shows long
    // runs of traces between its gaps rather than a gap after every trace.
    if (written.load(std::memory_order_acquire) != committed) {
      dropUnit();
      return;
    }
    if (notShown > 0) {
      if (!putMarker()) {
        dropUnit();
        return;
      }
    } else {
      behind = false;  // only messages were missed
    }
  }
  if (!makeRoom(length)) {
    dropUnit();
    return;
  }
  copyIn(text, length);
}

void endScreenUnit() {
  if (unitDropped) {
    if (unitHasTrace) ++notShown;
  } else {
    committed = pending;
    if (unitHasMarker) {
      notShown = 0;
      behind = false;
    }
  }
  unitDropped = unitHasTrace = unitHasMarker = false;
}

void releaseScreenQueue() {
  if (released.load(std::memory_order_relaxed) == committed) return;
  // The loop's half of the wake-up handshake: store, then look at the flag,
  // both sequentially consistent (see writeScreenText).
  released.store(committed, std::memory_order_seq_cst);
  if (writerIdle.load(std::memory_order_seq_cst)) signalFd(wakeFd);
}

void screenMissesCaptured(bool captured) { missesCaptured = captured; }

void keepEveryScreenUnit() { dropWhenFull = false; }

int screenCatchUpFd() {
  if (!writerStarted || markMissed()) return -1;
  // Announced before the last look, as in awaitWriter (seq_cst, as there:
  // markMissed looks at `written` with a sequentially consistent load).
  loopWaiting.store(true, std::memory_order_seq_cst);
  if (!markMissed()) return progressFd;
  loopWaiting.store(false);
  return -1;
}

void screenWaitEnded() {
  if (!loopWaiting.load()) return;
  loopWaiting.store(false);
  std::uint64_t count = 0;
  while (read(progressFd, &count, sizeof count) < 0 && errno == EINTR) {
  }
  markMissed();
}

int screenQueueError() { return writerError.load(std::memory_order_acquire); }

void closeScreenQueue(const char *closing) {
  endScreenUnit();
  releaseScreenQueue();
  // At the end of input the screen gets all the time it needs: the user may
  // just have pressed Ctrl-Q. A stop signal ends that wait at once.
  const bool stopped = stopSignal() != 0;
  if (!stopped && !awaitDrained(Patience::UntilStop)) return;
  // The count of traces the screen missed goes after whatever it has been
  // given, even if it has not caught up, with the closing text last.
  behind = false;
  if (notShown > 0) putMarker();
  queueScreen(closing, std::strlen(closing), false);
  endScreenUnit();
  releaseScreenQueue();
  awaitDrained(stopped ? Patience::Grace : Patience::UntilStop);
}

void discardScreenQueue() {
  committed = pending = released.load(std::memory_order_relaxed);
  unitDropped = unitHasTrace = unitHasMarker = false;
  awaitDrained(Patience::UntilStop);
}
