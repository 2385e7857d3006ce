// Live messages: what the UDP and the MQTT input share: one message's
// reports decoded, the losses the input counted, the run's summary.
#pragma once

#include <cstddef>
#include <cstdint>

// A drop count from the kernel (it wraps at 2^32): its growth since the
// last one is counted as lost, and said in the trace before the next
// message (or by sayLosses).
void noteDropCount(std::uint32_t count);
void sayLosses();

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
