// Output sink: every piece of trace text reaches the capture file and the
// screen through here, buffered in large blocks and written with write(2).
#pragma once

#include <cstddef>

// Expands printf-style into one piece of trace text and adds it to the
// capture file and, unless TRACE_QUIET, to standard output. Returns the
// length of the expanded text, written or not.
[[gnu::format(printf, 1, 2)]] int uprintf(const char *format, ...);

// Adds `length` characters of trace text that a decoder put together
// itself (see TraceText) as one piece, as uprintf adds what it expands.
void writeTrace(const char *text, std::size_t length);

// Adds text to standard output only, also under TRACE_QUIET: the messages
// that are not trace text (warnings, start-up messages), in order with it.
void writeScreenDirect(const char *text);

// A trace's colour sequence: through the sink with TRACE_CAPCOLOUR, else
// straight to standard output. A terminal that has been given one is put
// back to its plain colour when the run ends.
void writeColour(const char *sequence);
inline constexpr char PlainColour[] = "\033[0m";

// Standard output is the capture file itself (allowed under -q): the screen
// takes nothing more, not even the banner, so that nothing lands on the
// traces. Before useCapture.
void dropScreen();

// Hands the open capture file to the sink (`name` for messages). From now on
// the screen never holds up the run: its text goes through a bounded queue
// to a thread of its own, and a trace that does not fit is not shown (the
// screen is told how many) while the capture gets every one.
void useCapture(int fd, const char *name);
bool capturing();

// A live input (a socket the kernel drops datagrams from when they are not
// read) is open: the screen never holds up the run, with or without a
// capture file, as useCapture arranges it. Before useCapture.
void useScreenQueue();

// Start-up has written the status lines: each new file of a rotation begins
// with them, as the capture did.
void captureBegun();

// Hands the open file of --save-reports to the sink; as with a capture, the
// screen never holds up the run from now on.
void useSavedReports(int fd, const char *name);

// Adds one report as read, with its braces and a line end, to the saved
// reports.
void saveReport(const char *text, std::size_t length);

// A report is about to be decoded: a record file whose next file is due, or
// that SIGUSR2 asked to open again, is switched now, after the last whole
// trace.
void beginTrace();

// The trace of the report just decoded is whole (or there was none): the
// screen gets whole traces or none.
void endTrace();

// Between traces: writes both buffers out, the capture first, so that it
// always holds at least every trace that reached the screen.
void flushOutputs();

// Around a wait for input: the descriptor that also ends it, so that a
// screen that has caught up after a stall is told at once how many traces
// it missed (-1 for none); and the end of that wait.
int screenCatchUp();
void screenCatchUpEnded();

// True once the reader of standard output has gone away (EPIPE) while the
// screen was the only output, which ends the run.
bool screenReaderEndedTheRun();

// False once a failed output has left no output for the trace text: the
// run has no reason to go on.
bool outputsRemain();

// End of the run: the plain colour for a coloured terminal, both buffers
// written out, the capture file closed. At the end of input the screen is
// then waited for until a stop signal; after a stop signal, for the grace
// at most.
void endOutputs();

// Closes the capture file without writing its buffer out (start-up that is
// run again in one process, by tests).
void dropCapture();

// For tests and the fuzz target: every piece of trace text that goes to the
// capture, or every piece of text that goes to the screen, is handed to `tap`
// instead, whole, as it is expanded. nullptr ends it.
using PieceTap = void (*)(const char *text, std::size_t length);
void tapCapture(PieceTap tap);
void tapScreen(PieceTap tap);
