// Report stream loop: reads standard input, frames it into reports and
// decodes each one as soon as it is whole.
#pragma once

#include <cstddef>

#include "report/framing.h"

// Frames `size` bytes of input and decodes every report they complete,
// re-framing after a report dropped as too long (frameStream).
void feedReports(ReportAssembler &r, const unsigned char *data, std::size_t size);

// At end of input: the report still open is dropped silently, and the
// reports after its opening brace are decoded.
void finishReports(ReportAssembler &r);

// Reads standard input to its end, decoding every report, or until a stop
// signal; writes both outputs out and closes the capture. Returns the exit
// status (1 when a failure was reported); a stop signal ends the process
// with that signal instead.
int runReportStream();
