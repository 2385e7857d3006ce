// Message queue: while the report loop runs, the lines zelktrace writes on
// standard error go through a fixed ring to a writer thread of their own.
#pragma once

#include <cstddef>

// Starts the queue; its writer thread starts with the first line.
void openMessageQueue();
// True while lines are queued: from openMessageQueue to closeMessageQueue,
// unless the writer thread could not be had (lines are then written
// straight).
bool messageQueueOpen();

// Queues one whole line (its newline included); never waits. A failure
// always finds room (a part of the ring is kept for failures, each of which
// is said once); any other line that does not fit is not queued. False
// when the line was not queued (or the writer thread could not be had).
bool queueMessage(const char *line, std::size_t length, bool failure);

// Waits until standard error has taken every queued line: until a stop
// signal, and after one for as long as it keeps taking them (each step at
// most the grace, none after a second signal). Later lines are written
// straight.
void closeMessageQueue();
