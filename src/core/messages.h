// Our own messages: every line zelktrace itself writes on standard error
// (failures, option diagnostics, notes, the summary) goes out here, whole.
#pragma once

#include <cstddef>

// Room for one line: a path as long as the system allows, with the words
// round it. A longer line is cut to this and still ends with its newline.
inline constexpr std::size_t MessageCapacity = 8192;

// Writes one whole line (`length` bytes, its newline included) on standard
// error with one write(2), so that no other output splits it. The only
// writer of standard error in the program; its own failure has nowhere to
// be said.
void writeMessageLine(const char *line, std::size_t length);

// "zelktrace: " and the printf-style expansion and a newline, put together
// in a fixed buffer and written as one line. Text from outside is only ever
// an argument.
[[gnu::format(printf, 1, 2)]] void say(const char *format, ...);

// "zelktrace: <what> '<name>': <reason>" (no name when `name` is nullptr),
// and the run will end with status 1.
void reportFailure(const char *what, const char *name, const char *reason);
bool failureReported();
