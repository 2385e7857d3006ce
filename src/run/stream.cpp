// Report stream loop: reads standard input in blocks, hands each complete
// report to the decoder, and lets the screen catch up whenever input idles.
#include "run/stream.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "core/settings.h"
#include "decode/l2.h"

void feedReports(ReportAssembler &r, const unsigned char *data, std::size_t size) {
  for (;;) {
    const FramingStep step = frameStream(r, data, size);
    data += step.used;
    size -= step.used;
    if (step.outcome == Framing::Report) {
      json_useQuoteIndex(r.text.data(), step.length, &r.quotes);
      process_json(r.text.data());
      json_useQuoteIndex(nullptr, 0, nullptr);
    } else if (step.outcome == Framing::TooLong) {  // the same byte is read again after the dropped bytes
      if (traceOn(TRACE_WARN)) std::fputs("[report too long]\n", stdout);
    } else {
      return;  // every byte used
    }
  }
}

void finishReports(ReportAssembler &r) {
  // Each pass may leave a report open in its turn; the bound on passes ends
  // this within a few rounds.
  while (endStream(r)) feedReports(r, nullptr, 0);
}

namespace {

constexpr std::size_t InputBlockSize = 1 << 16;

bool inputReady() {
  pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
  return poll(&input, 1, 0) > 0;
}

}  // namespace

void runReportStream() {
  static ReportAssembler assembler;
  static std::array<unsigned char, InputBlockSize> block;
  for (;;) {
    // About to wait for input: let what has been traced so far be seen.
    if (!inputReady()) std::fflush(stdout);
    const ssize_t got = read(STDIN_FILENO, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of input; a read error counts as one
    feedReports(assembler, block.data(), static_cast<std::size_t>(got));
  }
  finishReports(assembler);
  std::fflush(stdout);
  if (FpCapture != nullptr) {
    std::fclose(FpCapture);
    FpCapture = nullptr;
  }
}
