// Stop signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT are only recorded when
// they arrive; the run then ends at a clean point with both outputs flushed.
// SIGUSR1, the summary signal, and SIGUSR2, which asks for the record files
// to be opened again by name (log rotation), are recorded the same way and
// end nothing.
#pragma once

// Installs the recording handler for every stop signal that was not ignored
// when the program started (nohup, background jobs), without automatic
// restart, so that a wait for input or output is interrupted; and, the same
// way, for the summary signal.
void catchStopSignals();

// The stop signal that has arrived, or 0.
int stopSignal();

// True once after each SIGUSR1 (several before a look count as one): the
// summary line is wanted.
bool takeSummaryRequest();
bool summaryRequested();

// True once after each SIGUSR2 (several before a look count as one): the
// record files are to be closed after the last whole trace and opened again
// by name.
bool takeReopenRequest();
bool reopenRequested();

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT). The stop
// signals can interrupt the wait and nothing else: returns false when a stop
// signal has arrived, before or during the wait. The wait also ends (true)
// when a summary is requested, so that its line is written at once, also
// while the run waits for input or output: summaryRequested() then says
// so, and the caller takes the request, writes the line and waits again.
// A request left untaken would end every later wait at once. A wait for
// input also ends when a reopening is asked for (reopenRequested()), so
// that the file log rotation renamed is let go at once. `alsoReadable`,
// when not negative, is a second descriptor whose input also ends the wait.
// A wait with `timeoutMs` of 0 or more ends after that long as well.
bool waitUntilReady(int fd, short events, int alsoReadable = -1, long long timeoutMs = -1);

// Waits as waitUntilReady does, for at most `timeoutMs` milliseconds; `fd`
// may be -1, for a wait on the time and the signals alone. Returns what poll
// found (0 when the time ran out or a signal arrived: stopSignal() and
// summaryRequested() tell).
short waitForEvents(int fd, short events, int timeoutMs);

// The grace: once a stop signal has arrived, the output gets a moment
// (StopGraceMs, 150 ms) to be written before the run ends, however stalled
// the screen is. startGrace starts it (again: no effect) and from its end
// on interrupts every blocked write of this thread, often, so that the
// writer can look at graceOver and give up.
void startGrace();

// True once the grace has run out, or once another stop signal has arrived
// after it started: the user who asks twice gets the end at once.
bool graceOver();

// Waits as waitUntilReady does, but within the grace (started here if it
// has not been): returns false when the grace is over before `fd` is ready.
bool waitInGrace(int fd, short events);

// After a stop signal, for a writer that makes its progress in steps and
// signals each on `fd` (an eventfd): waits for the next step at most as
// long as the grace is (from now, so that an output that keeps moving is
// written to its end), and not at all once a second stop signal has come.
// False when the wait runs out first.
bool waitForProgress(int fd);

// Ends the process with the stop signal that arrived, by its default action,
// so that the exit status tells which signal it was. Returns only when no
// stop signal has arrived.
void endByStopSignal();

// Ends the process by `signal`'s default action (SIGPIPE, once the reader
// of standard output has gone and the summary has been written).
void endBySignal(int signal);
