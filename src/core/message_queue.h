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

// What a line is, for the room it may take in the ring when standard
// error falls behind. A summary (the SIGUSR1 line, a table) is said again
// on the next request and leaves room for notes and failures; a note (said
// once: an MQTT outage, the UDP buffer) leaves room for failures; a failure
// may take what is left. A part of the ring is kept for the one line that
// says how many lines found no room.
enum class MessageKind { Summary, Note, Failure };

// Queues one whole line (its newline included); never waits. A line that
// does not fit is not queued but counted, and once standard error takes
// text again (at the latest when the queue is closed) a line of its own
// says how many: "zelktrace: N messages not written: standard error fell
// behind". False when the line was not queued (or the writer thread could
// not be had).
bool queueMessage(const char *line, std::size_t length, MessageKind kind);

// Waits until standard error has taken every queued line: until a stop
// signal, and after one for as long as it keeps taking them (each step at
// most the grace, none after a second signal). Later lines are written
// straight.
void closeMessageQueue();
