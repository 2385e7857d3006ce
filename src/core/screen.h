// Screen queue: while a capture file or a live input is open, the screen's
// text goes through a fixed ring to a writer thread of its own, whole traces
// or none.
#pragma once

#include <cstddef>

// Starts a session of the queue, and the writer thread on first use. False
// when the thread or its signals cannot be had: the screen is then written
// straight, as without a capture.
bool openScreenQueue();

// Whether a capture file holds the traces the screen misses: the line that
// counts them says so only then.
void screenMissesCaptured(bool captured);

// Adds screen text to the unit in hand: the trace of one report with the
// messages written among it (`trace` false for a message). A unit that does
// not fit is not queued at all; one that held trace text is counted, and
// once the screen has caught up the next unit begins with a line that says
// how many were not shown.
void queueScreen(const char *text, std::size_t length, bool trace);

// The unit in hand is whole.
void endScreenUnit();

// Hands every whole unit to the writer thread. Never waits.
void releaseScreenQueue();

// From now on a full queue is waited for instead of dropping (the capture
// file that holds what the screen misses has gone).
void keepEveryScreenUnit();

// While the screen is behind, a wait for input also watches the writer, so
// that the line saying how many traces it missed is written as soon as it
// has caught up, even when no later trace comes. Before such a wait: the
// descriptor to watch as well, or -1 when there is none (the line, if due,
// has just been queued); after it, screenWaitEnded().
int screenCatchUpFd();
void screenWaitEnded();

// The errno of the write to standard output that failed, or 0. The writer
// throws away what it is given after a failure.
int screenQueueError();

// Ends the session: the unit in hand, then `closing` (the terminal's plain
// colour, or "") after the count of traces not shown, when there is one.
// At the end of input waits for the screen to take everything, until a stop
// signal; after a stop signal waits at most for the grace.
void closeScreenQueue(const char *closing);

// Ends the session without the text not yet handed to the writer (start-up
// run again in one process, by tests); waits for the rest to be written.
void discardScreenQueue();
