// zelktrace: reads ZELK JSON trace reports on standard input and writes one
// readable AX.25 monitor trace per report.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "core/settings.h"
#include "core/sink.h"
#include "core/stop.h"
#include "run/live.h"
#include "run/startup.h"
#include "run/stream.h"

namespace {

// A descriptor 0, 1 or 2 that is closed at start is opened on /dev/null, so
// that the capture file can never land on it and receive the screen's text.
void openStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) _exit(1);
}

}  // namespace

int main(int argc, char **argv) {
  openStandardDescriptors();
  catchStopSignals();
  // A file size limit shows up as a write error on the capture (said once,
  // the run goes on with the screen) instead of killing the run; and the
  // reader of standard output going away as EPIPE, so that the capture
  // outlives the screen and the summary is still written when it was the
  // only output (the run then ends by SIGPIPE all the same).
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  if (const std::optional<int> status = startup(argc, argv)) {
    // The help text goes through the C library's standard output, written at
    // exit, after the banner.
    flushOutputs();
    return *status;
  }
  return liveInput() ? runLiveInput() : runReportStream();
}
