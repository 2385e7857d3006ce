// Stop signals: the handler only records the signal; the report loop and the
// output writers look at the record at their waiting points.
#include "core/stop.h"

#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace {

constexpr std::array StopSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Asks for the summary line at any moment, as dd does.
constexpr int SummarySignal = SIGUSR1;
// Asks for the record files to be opened again by name: after log rotation
// has renamed them, as syslog daemons take SIGHUP (which here means that the
// terminal has gone, and ends the run).
constexpr int ReopenSignal = SIGUSR2;

volatile std::sig_atomic_t arrived = 0;
volatile std::sig_atomic_t summaryAsked = 0;
volatile std::sig_atomic_t reopenAsked = 0;

// How many stop signals have arrived, so that the grace can tell a second.
volatile std::sig_atomic_t arrivals = 0;

extern "C" void recordStopSignal(int signal) {
  arrived = signal;
  arrivals = arrivals + 1;
}
extern "C" void recordSummaryRequest(int) { summaryAsked = 1; }
extern "C" void recordReopenRequest(int) { reopenAsked = 1; }

// The grace is long enough for a screen that is only slow to take what is
// queued for it, and short enough to feel like the end at once. Once it is
// over, SIGALRM comes every tick: a blocked write that starts just after a
// tick is still interrupted by the next one.
constexpr long StopGraceMs = 150;
constexpr long GraceTickMs = 10;
constexpr long NanosecondsPerMs = 1000000;
constexpr long MicrosecondsPerMs = 1000;
constexpr long NanosecondsPerSecond = 1000000000;

bool graceStarted = false;
std::sig_atomic_t arrivalsAtGrace = 0;
timespec graceEnd{};

// SIGALRM's handler: the signal is there only to interrupt a blocked write.
extern "C" void interruptOnly(int) {}

// The monotonic time `ms` milliseconds from now.
timespec fromNow(long ms) {
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  at.tv_nsec += ms * NanosecondsPerMs;
  if (at.tv_nsec >= NanosecondsPerSecond) {
    at.tv_nsec -= NanosecondsPerSecond;
    at.tv_sec += 1;
  }
  return at;
}

// The time left until `end`; zero once it has passed.
timespec timeLeft(const timespec &end) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  timespec left{end.tv_sec - now.tv_sec, end.tv_nsec - now.tv_nsec};
  if (left.tv_nsec < 0) {
    left.tv_nsec += NanosecondsPerSecond;
    left.tv_sec -= 1;
  }
  if (left.tv_sec < 0) left = timespec{0, 0};
  return left;
}

timespec graceLeft() { return timeLeft(graceEnd); }

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : StopSignals) sigaddset(&set, signal);
  return set;
}

// The signals a wait for input looks at: blocked between the look and the
// wait.
sigset_t watchedSet() {
  sigset_t set = stopSet();
  sigaddset(&set, SummarySignal);
  sigaddset(&set, ReopenSignal);
  return set;
}

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = recordStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns EINTR
  for (const int signal : StopSignals) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  // A summary request must not break off a write: the interrupted call is
  // restarted. ppoll, the only wait it should end, is never restarted.
  struct sigaction summary {};
  summary.sa_handler = recordSummaryRequest;
  sigemptyset(&summary.sa_mask);
  summary.sa_flags = SA_RESTART;
  struct sigaction before {};
  if (sigaction(SummarySignal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
    sigaction(SummarySignal, &summary, nullptr);
  struct sigaction reopen = summary;
  reopen.sa_handler = recordReopenRequest;
  if (sigaction(ReopenSignal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
    sigaction(ReopenSignal, &reopen, nullptr);
}

int stopSignal() { return arrived; }

bool takeSummaryRequest() {
  if (summaryAsked == 0) return false;
  summaryAsked = 0;
  return true;
}

bool summaryRequested() { return summaryAsked != 0; }

bool takeReopenRequest() {
  if (reopenAsked == 0) return false;
  reopenAsked = 0;
  return true;
}

bool reopenRequested() { return reopenAsked != 0; }

// The stop signals are blocked from the last look at the record until ppoll
// starts waiting, which lets them through atomically: a signal that arrives
// in between interrupts the wait instead of being missed until the next byte.
bool waitUntilReady(int fd, short events, int alsoReadable, long long timeoutMs) {
  const sigset_t watched = watchedSet();
  sigset_t open;
  sigprocmask(SIG_BLOCK, &watched, &open);
  for (;;) {
    // A reopening ends a wait for input only, where the loop takes it.
    if (arrived != 0 || summaryAsked != 0 || ((events & POLLIN) != 0 && reopenAsked != 0)) break;
    // poll(2) passes over a negative descriptor.
    std::array<pollfd, 2> wanted{pollfd{.fd = fd, .events = events, .revents = 0},
                                 pollfd{.fd = alsoReadable, .events = POLLIN, .revents = 0}};
    const timespec limit{static_cast<time_t>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * NanosecondsPerMs};
    // Any answer but an interruption (ready, hung up, error, or a descriptor
    // poll cannot watch, or the time given is up) is left to the caller.
    if (ppoll(wanted.data(), wanted.size(), timeoutMs >= 0 ? &limit : nullptr, &open) >= 0 || errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &open, nullptr);
  return arrived == 0;
}

short waitForEvents(int fd, short events, int timeoutMs) {
  const sigset_t watched = watchedSet();
  sigset_t open;
  sigprocmask(SIG_BLOCK, &watched, &open);
  short found = 0;
  if (arrived == 0 && summaryAsked == 0) {
    pollfd wanted{.fd = fd, .events = events, .revents = 0};
    const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * NanosecondsPerMs};
    if (ppoll(&wanted, 1, &timeout, &open) > 0) found = wanted.revents;
  }
  sigprocmask(SIG_SETMASK, &open, nullptr);
  return found;
}

void startGrace() {
  if (graceStarted) return;
  graceStarted = true;
  arrivalsAtGrace = arrivals;
  graceEnd = fromNow(StopGraceMs);
  struct sigaction action {};
  action.sa_handler = interruptOnly;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the blocked write returns
  sigaction(SIGALRM, &action, nullptr);
  itimerval timer{};
  timer.it_value.tv_usec = StopGraceMs * MicrosecondsPerMs;
  timer.it_interval.tv_usec = GraceTickMs * MicrosecondsPerMs;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

bool graceOver() {
  if (!graceStarted) return false;
  if (arrivals != arrivalsAtGrace) return true;
  const timespec left = graceLeft();
  return left.tv_sec == 0 && left.tv_nsec == 0;
}

// As in waitUntilReady, the stop signals are let through only inside ppoll,
// so that a second one cannot slip in unseen; SIGALRM needs no such care,
// since ppoll's own timeout ends the wait with the grace.
bool waitInGrace(int fd, short events) {
  startGrace();
  const sigset_t stops = stopSet();
  sigset_t open;
  sigprocmask(SIG_BLOCK, &stops, &open);
  bool ready = false;
  while (!graceOver()) {
    pollfd wanted{.fd = fd, .events = events, .revents = 0};
    const timespec left = graceLeft();
    const int got = ppoll(&wanted, 1, &left, &open);
    if (got > 0 || (got < 0 && errno != EINTR)) {
      ready = true;
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &open, nullptr);
  return ready;
}

bool waitForProgress(int fd) {
  startGrace();
  const timespec end = fromNow(StopGraceMs);
  const sigset_t stops = stopSet();
  sigset_t open;
  sigprocmask(SIG_BLOCK, &stops, &open);
  bool ready = false;
  while (arrivals == arrivalsAtGrace) {
    const timespec left = timeLeft(end);
    if (left.tv_sec == 0 && left.tv_nsec == 0) break;
    pollfd wanted{.fd = fd, .events = POLLIN, .revents = 0};
    const int got = ppoll(&wanted, 1, &left, &open);
    if (got > 0 || (got < 0 && errno != EINTR)) {
      ready = true;
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &open, nullptr);
  return ready;
}

void endByStopSignal() {
  if (arrived != 0) endBySignal(arrived);
}

void endBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}
