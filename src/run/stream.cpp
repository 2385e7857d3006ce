// Report stream loop: reads standard input in blocks, hands each complete
// report to the decoder, and lets both outputs catch up whenever input idles.
#include "run/stream.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/messages.h"
#include "core/settings.h"
#include "core/sink.h"
#include "core/stop.h"
#include "core/tally.h"
#include "decode/l2.h"

void feedReports(ReportAssembler &r, const unsigned char *data, std::size_t size) {
  for (;;) {
    const FramingStep step = frameStream(r, data, size);
    data += step.used;
    size -= step.used;
    if (step.outcome == Framing::Report) {
      const FramedReport report(r, step);
      tallyReport(process_json(report.text()));
      endTrace();
      // A stop signal, or the last trace --count asked for, ends the run
      // after the report in hand; the rest of the input is left unread.
      if (stopSignal() != 0 || traceLimitReached()) return;
    } else if (step.outcome == Framing::TooLong) {  // the same byte is read again after the dropped bytes
      tallyTooLong();
      if (traceOn(TRACE_WARN)) writeScreenDirect("[report too long]\n");
    } else {
      return;  // every byte used
    }
  }
}

void finishReports(ReportAssembler &r) {
  // Each pass may leave a report open in its turn; the bound on passes ends
  // this within a few rounds.
  while (!traceLimitReached() && endStream(r)) feedReports(r, nullptr, 0);
}

namespace {

constexpr std::size_t InputBlockSize = 1 << 16;

// A regular file never idles: poll(2) always finds it ready, to its end, so
// it is not asked before each read.
bool inputIsRegularFile() {
  struct stat status {};
  return fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
}

bool inputReady(bool regularFile) {
  if (regularFile) return true;
  pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
  return poll(&input, 1, 0) > 0;
}

}  // namespace

int runReportStream() {
  static ReportAssembler assembler;
  static std::array<unsigned char, InputBlockSize> block;
  // A stop signal is looked at after each report and before each read, so
  // neither output ends in half a trace.
  // The summary SIGUSR1 asks for is written at the same points.
  bool inputEnded = false;
  const bool regularFile = inputIsRegularFile();
  while (stopSignal() == 0 && outputsRemain() && !traceLimitReached()) {
    if (takeSummaryRequest()) writeTally();
    if (!inputReady(regularFile)) {
      // About to wait for input: let what has been traced so far be seen
      // and kept. A non-blocking input is waited for here as well.
      flushOutputs();
      if (!waitUntilReady(STDIN_FILENO, POLLIN)) break;
      if (summaryRequested()) continue;  // the wait ended for the summary, not for input
    }
    const ssize_t got = read(STDIN_FILENO, block.data(), block.size());
    if (got > 0) {
      tallyInput(static_cast<std::size_t>(got));
      feedReports(assembler, block.data(), static_cast<std::size_t>(got));
    } else if (got == 0) {
      inputEnded = true;
      break;
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      reportFailure("reading standard input", nullptr, std::strerror(errno));
      inputEnded = true;
      break;
    }
  }
  if (inputEnded && stopSignal() == 0 && outputsRemain()) finishReports(assembler);
  endOutputs();
  // An empty screen always has a reason: the summary is also written when
  // input came and not one trace, and someone is there to read it.
  if (ShowStats || (nothingTraced() && isatty(STDERR_FILENO) == 1)) writeTally();
  endByStopSignal();
  return failureReported() ? 1 : 0;
}
