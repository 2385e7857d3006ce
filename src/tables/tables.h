// The tables of what is heard, as the run loop sees them: written at the end,
// on SIGUSR1, at a stop signal and every --heard-every seconds.
#pragma once

#include <cstdint>

// Writes every table asked for, each on standard error or into its file;
// false when a file could not be written (said).
bool writeTables();

// Start-up: a table's file is made at once, empty, so that a status page
// has it from the start and a file that cannot be written ends the run
// before input is read. False then.
bool startTableFiles();

// Whether a table is written on standard error (not into a file).
bool tablesOnStandardError();

// The start-up status lines of the tables asked for, through the sink.
void writeTableStatusLines();

// --heard-every: whether the tables are due at `nowMs` (milliseconds on a
// clock that only goes forward; the first call starts the count), and how
// long until they are due, for a wait that must not pass the moment
// (-1: never, no --heard-every).
bool tablesDue(std::int64_t nowMs);
std::int64_t msUntilTablesDue(std::int64_t nowMs);

// The run loop's clock for the above, CLOCK_MONOTONIC in milliseconds.
std::int64_t tablesClockMs();

// Every table emptied and the schedule restarted (tests, the fuzz target).
void resetTables();
