// Report stream loop: reads standard input in blocks, hands each complete
// report to the decoder, and lets both outputs catch up whenever input idles.
#include "run/stream.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/message_queue.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/sink.h"
#include "core/stop.h"
#include "core/tally.h"
#include "decode/l2.h"
#include "tables/record.h"
#include "tables/tables.h"

void feedReports(ReportAssembler &r, const unsigned char *data, std::size_t size) {
  for (;;) {
    const FramingStep step = frameStream(r, data, size);
    data += step.used;
    size -= step.used;
    if (step.outcome == Framing::Report) {
      // A record file due for its next file is switched before the report;
      // the saved reports get it as read, before any filter.
      beginTrace();
      saveReport(r.text.data(), step.length);
      const FramedReport report(r, step);
      tallyReport(process_json(report.text()));
      endTrace();
      // The last trace --count asked for ends the run after the report in
      // hand; the rest of the input is left unread. A stop signal does not
      // end the block: its bytes have been read (and counted as read), so
      // each of its reports is decoded, which takes a moment, and the loop
      // stops before the next read.
      if (traceLimitReached()) return;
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
  // A stop signal is looked at before each read: the reports of the block
  // in hand are all decoded, and neither output ends in half a trace.
  // The summary SIGUSR1 asks for is written at the same points.
  bool inputEnded = false;
  const bool regularFile = inputIsRegularFile();
  // From here on our own lines on standard error are queued for a writer
  // of their own: a stalled standard error (the same frozen terminal as
  // the screen) holds up neither input nor capture, nor a stop signal.
  openMessageQueue();
  while (stopSignal() == 0 && outputsRemain() && !traceLimitReached()) {
    if (takeSummaryRequest()) {
      if (keepingTables()) writeTables();
      writeTally();
    }
    // --heard-every: the tables are written when their moment comes, and a
    // wait for input ends by then.
    const bool timed = TablesEvery > 0;
    if (timed && tablesDue(tablesClockMs())) writeTables();
    if (!inputReady(regularFile)) {
      // About to wait for input: let what has been traced so far be seen
      // and kept. A non-blocking input is waited for here as well.
      flushOutputs();
      const int screenFd = screenCatchUp();
      const bool going = waitUntilReady(STDIN_FILENO, POLLIN, screenFd, timed ? msUntilTablesDue(tablesClockMs()) : -1);
      screenCatchUpEnded();
      if (!going) break;
      // The wait may have ended for the summary, a reopening, the screen or
      // the tables' moment, not for input.
      if (summaryRequested() || reopenRequested() || screenFd >= 0 || timed) continue;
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
  // The reports read after a report left open are decoded too, also when a
  // stop signal came after the end of input was read.
  if (inputEnded && outputsRemain()) finishReports(assembler);
  endOutputs();
  // The tables, at the end of input and at a stop signal alike. A table on
  // standard error is larger than the message queue holds: the queue's
  // lines are waited for (as they would be below), and the tables, the
  // summary after them, are written straight, whole.
  if (keepingTables()) {
    if (tablesOnStandardError()) closeMessageQueue();
    writeTables();
  }
  // An empty screen always has a reason: the summary is also written when
  // input came and not one trace, and someone is there to read it.
  if (ShowStats || (nothingTraced() && isatty(STDERR_FILENO) == 1)) writeTally();
  // Standard error is waited for as the screen is: until a stop signal at
  // the end of input, and after one while it keeps taking the lines.
  closeMessageQueue();
  endByStopSignal();
  // With no other output, the reader of standard output going away ended
  // the run: it ends by SIGPIPE, as a filter's does, once the summary is
  // written.
  if (screenReaderEndedTheRun()) endBySignal(SIGPIPE);
  return failureReported() ? 1 : 0;
}
