// Live input: reports received from the network (--udp, --mqtt) instead of
// standard input, each datagram or message framed on its own.
#pragma once

// At the end of start-up: opens the live input the options name and writes
// its status line. False when it cannot be had, said on standard error: the
// run then ends with status 1.
bool openLiveInput();

// Reads the live input until a stop signal or --count ends the run (or no
// output is left), decoding every report; then ends the run as the report
// stream does. Returns the exit status.
int runLiveInput();
