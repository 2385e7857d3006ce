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
// Asks for the summary line at any moment, as dd does.
constexpr int SummarySignal = SIGUSR1;

volatile std::sig_atomic_t arrived = 0;
volatile std::sig_atomic_t summaryAsked = 0;

extern "C" void recordStopSignal(int signal) { arrived = signal; }
extern "C" void recordSummaryRequest(int) { summaryAsked = 1; }

// The signals a wait looks at: blocked between the look and the wait.
sigset_t watchedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : StopSignals) sigaddset(&set, signal);
  sigaddset(&set, SummarySignal);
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
}

int stopSignal() { return arrived; }

bool takeSummaryRequest() {
  if (summaryAsked == 0) return false;
  summaryAsked = 0;
  return true;
}

bool summaryRequested() { return summaryAsked != 0; }

// The stop signals are blocked from the last look at the record until ppoll
// starts waiting, which lets them through atomically: a signal that arrives
// in between interrupts the wait instead of being missed until the next byte.
bool waitUntilReady(int fd, short events) {
  const sigset_t watched = watchedSet();
  // A wait for output goes on through a summary request: the line is
  // written once the output has caught up.
  const bool endsForSummary = (events & POLLIN) != 0;
  sigset_t open;
  sigprocmask(SIG_BLOCK, &watched, &open);
  for (;;) {
    if (arrived != 0 || (endsForSummary && summaryAsked != 0)) break;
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
