// Record files, the capture and the saved reports: opened by name (with
// --rotate, a strftime pattern expanded at each opening), switched to the
// next file at a clock boundary or a size, opened again by name on SIGUSR2,
// and cut back to their last whole trace when a write fails. The sink does
// the writing; this keeps the files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/settings.h"

enum class RecordKind : std::uint8_t { Capture, Reports };

// Opens the record's first file from `pattern`, the name as given: without
// --rotate the name itself, emptied; with --rotate the pattern expanded for
// now and appended to, never emptied. Refused before anything is emptied: a
// file that is the one standard input reads, and, unless the screen is
// quiet, the one standard output writes. Returns the descriptor, or -1 with
// the reason in `reason`.
int openRecord(RecordKind kind, const char *pattern, const char *&reason);

// Whether `fd` has open the file standard output writes (allowed for the
// capture under -q), not a terminal or other character device.
bool isStandardOutputsFile(int fd);

// The name of the record's file open now (or last open), for messages.
const char *recordName(RecordKind kind);
// What a failed write of the record is called: "writing capture file".
const char *recordWhat(RecordKind kind);

// The record's block of `bytes` has been written out whole.
void recordWritten(RecordKind kind, std::size_t bytes);
// A trace (or a saved report) is whole, `buffered` bytes into the block not
// yet written: a file that fails is cut back to such an end.
void recordWhole(RecordKind kind, std::size_t buffered);

// Whether the record's next trace belongs in another file: the clock has
// passed the end of the file's hour or day, or the file (with `buffered`
// bytes not yet written) has reached the size. Also while the record waits
// for its next file after a failure, once that file is due.
bool recordDue(RecordKind kind, std::size_t buffered, std::int64_t now);

// Closes `fd` (written out by the caller; -1 for none) and opens the file
// that follows: the next of the rotation, or with `reopen` the same name
// again (appended to). Returns the new descriptor, or -1 when it cannot be
// opened (said on standard error; with --rotate the next file is tried in
// its turn). `fresh` tells whether the file was empty, so that it begins as
// a capture begins.
int switchRecord(RecordKind kind, int fd, bool reopen, std::int64_t now, bool &fresh);

// A write of the record's file failed with `error`, after `written` bytes
// of the block reached it: the file is cut back to its last whole trace,
// that is said on standard error once, and `fd` is closed. With --rotate the record then waits for its next file, and
// what it misses meanwhile counts toward that file's size.
void recordFailed(RecordKind kind, int fd, int error, std::size_t written);
bool recordWaiting(RecordKind kind);
// Whether the record was opened at all, so that SIGUSR2 may open it again.
bool recordInUse(RecordKind kind);
void recordLost(RecordKind kind, std::size_t bytes);

// Whether either record is due for its next file (recordDue), by the clock
// or with these bytes not yet written: the one look before each report.
bool recordsDue(std::size_t captureBuffered, std::size_t reportsBuffered);

// Whether any record rotates by the clock, so that the clock is read.
bool recordsFollowClock();

// Forgets every record (a start-up run again in one process, by tests).
void resetRecords();
