// Stop signals: the handler only records the signal; the report loop and the
// output writers look at the record at their waiting points.
#include "core/stop.h"

#include <poll.h>
#include <signal.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace {

constexpr std::array StopSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t arrived = 0;

extern "C" void recordStopSignal(int signal) { arrived = signal; }

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : StopSignals) sigaddset(&set, signal);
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
}

int stopSignal() { return arrived; }

// The stop signals are blocked from the last look at the record until ppoll
// starts waiting, which lets them through atomically: a signal that arrives
// in between interrupts the wait instead of being missed until the next byte.
bool waitUntilReady(int fd, short events) {
  const sigset_t stops = stopSet();
  sigset_t open;
  sigprocmask(SIG_BLOCK, &stops, &open);
  for (;;) {
    if (arrived != 0) break;
    pollfd wanted{.fd = fd, .events = events, .revents = 0};
    // Any answer but an interruption (ready, hung up, error, or a descriptor
    // poll cannot watch) is left to the read or write to find out.
    if (ppoll(&wanted, 1, nullptr, &open) >= 0 || errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &open, nullptr);
  return arrived == 0;
}

void endByStopSignal() {
  const int signal = arrived;
  if (signal == 0) return;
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
