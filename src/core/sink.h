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

// The trace of the report just decoded is whole (or there was none): the
// screen gets whole traces or none.
void endTrace();

// Between traces: writes both buffers out, the capture first, so that it
// always holds at least every trace that reached the screen.
void flushOutputs();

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
