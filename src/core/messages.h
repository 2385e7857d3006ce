// Our own messages: every line zelktrace itself writes on standard error
// (failures, option diagnostics, notes, the summary) goes out here, whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>

#include "core/message_line.h"

// Writes one whole line (`length` bytes, its newline included) on standard
// error with one write(2), so that no other output splits it. The only
// writer of standard error in the program; its own failure has nowhere to
// be said. While the report loop runs (core/message_queue.h) the line is
// queued for a thread of its own instead, so that a stalled standard error
// never holds up the loop.
void writeMessageLine(const char *line, std::size_t length);

// "zelktrace: " and the printf-style expansion and a newline, put together
// in a fixed buffer and written as one line. Text from outside is only ever
// an argument.
[[gnu::format(printf, 1, 2)]] void say(const char *format, ...);

// "zelktrace: <what> '<name>': <reason>" (no name when `name` is nullptr),
// and the run will end with status 1.
void reportFailure(const char *what, const char *name, const char *reason);
bool failureReported();

// Names for a message, separated by ", ", cut at the message's capacity.
class NameList {
 public:
  void add(const char *lead, const char *name) {
    const int wrote =
        std::snprintf(text_.data() + used_, text_.size() - used_, "%s%s%s", used_ == 0 ? "" : ", ", lead, name);
    if (wrote > 0) used_ = std::min(used_ + static_cast<std::size_t>(wrote), text_.size() - 1);
  }
  const char *text() const { return text_.data(); }

 private:
  std::array<char, MessageCapacity> text_{};
  std::size_t used_ = 0;
};
