// Output sink: every piece of trace text reaches the capture file and the
// screen through here.
#pragma once

// Expands printf-style into one piece of trace text and writes it to the
// capture file (flushed at once) and, unless TRACE_QUIET, to standard
// output. Returns the length of the expanded text, written or not.
[[gnu::format(printf, 1, 2)]] int uprintf(const char *format, ...);
