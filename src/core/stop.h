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
// signal has arrived, before or during the wait. A wait for input also ends
// when a summary is requested, so that its line is written while input
// idles (summaryRequested() then says so), and when a reopening is asked
// for, so that the file log rotation renamed is let go at once.
bool waitUntilReady(int fd, short events);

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

// Ends the process with the stop signal that arrived, by its default action,
// so that the exit status tells which signal it was. Returns only when no
// stop signal has arrived.
void endByStopSignal();
