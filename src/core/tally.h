// Tally of the run: what became of the input, for --count and for the
// summary line that --stats and SIGUSR1 write on standard error.
#pragma once

#include <cstddef>
#include <cstdint>

// What the decoder made of one whole report.
enum class ReportOutcome {
  Traced,       // a trace was written
  FilteredOut,  // a selection option dropped it
  NotATrace,    // not an L2 trace report, or a mandatory field is missing
};

void tallyInput(std::size_t bytes);
void tallyReport(ReportOutcome outcome);
void tallyTooLong();
void tallyCaptured(std::size_t bytes);

// A live input's own counts, shown in the summary after the others: the
// datagrams or messages taken in, the datagrams the kernel dropped before
// they could be read, and those refused as from a sender --udp-allow does
// not name.
enum class LiveCounts { None, Datagrams, Messages };
void tallyLiveInput(LiveCounts kind);
void tallyReceived();
void tallyLost(std::uint64_t datagrams);
void tallyRefused();

// True once --count's number of traces has been written.
bool traceLimitReached();

// True when the input held bytes and not one trace was written.
bool nothingTraced();

// Writes the summary line on standard error.
void writeTally();

// Every count back to zero (the fuzz target runs many inputs in one process).
void resetTally();
