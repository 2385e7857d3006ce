// Live input: reports received from the network (--udp, --mqtt) instead of
// standard input, each datagram or message framed on its own.
#pragma once

#include <cstddef>

// At the end of start-up: opens the live input the options name and writes
// its status line. False when it cannot be had, said on standard error: the
// run then ends with status 1.
bool openLiveInput();

// Reads the live input until a stop signal or --count ends the run (or no
// output is left), decoding every report; then ends the run as the report
// stream does. Returns the exit status.
int runLiveInput();

// One datagram or message: its reports are decoded, and a report it leaves
// open is dropped with it, so that nothing runs into the next one. A loss
// the input has counted since the last one is said first, in the trace.
void takeLiveMessage(const unsigned char *data, std::size_t size);

// True while the run goes on: no stop signal, no --count reached, an output
// left.
bool liveRunGoesOn();

// A summary asked for (SIGUSR1): the tables of --heard and --routes, then
// the summary line.
void writeLiveSummary();

// --heard-every: the tables, when their moment has come; and how long a
// wait for input may last before it (-1: no limit).
void writeTablesWhenDue();
long long msUntilTablesWanted();
