// Our own messages: each line put together in a fixed buffer and written on
// standard error in one call (through the message queue while the report
// loop runs); whether a failure has been reported.
#include "core/messages.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "core/message_queue.h"
#include "core/stop.h"

namespace {

bool failed = false;

constexpr char Prefix[] = "zelktrace: ";
constexpr std::size_t PrefixLength = sizeof Prefix - 1;

using MessageLine = std::array<char, MessageCapacity>;

// The expansion of `format` after the prefix, cut so that the newline
// still fits; returns the whole line's length.
[[gnu::format(printf, 2, 0)]] std::size_t expandLine(MessageLine &line, const char *format, va_list args) {
  std::copy(Prefix, Prefix + PrefixLength, line.begin());
  // Room for the text and vsnprintf's terminator, which the newline replaces.
  constexpr std::size_t room = MessageCapacity - PrefixLength;
  const int expanded = std::vsnprintf(line.data() + PrefixLength, room, format, args);
  std::size_t length = PrefixLength;
  if (expanded > 0) length += static_cast<std::size_t>(expanded) < room ? static_cast<std::size_t>(expanded) : room - 1;
  line[length++] = '\n';
  return length;
}

// Outside the report loop (start-up, the end of the run) a line is written
// here, and may wait for standard error. A short write (a nearly full pipe)
// is taken up where it stopped; after a stop signal only within the grace,
// whose end interrupts a blocked write, so that a stalled standard error
// cannot hold the end of the run.
void writeStraight(const char *text, std::size_t length) {
  for (std::size_t done = 0; done < length;) {
    if (stopSignal() != 0) startGrace();
    const ssize_t wrote = write(STDERR_FILENO, text + done, length - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      if (done < length && graceOver()) return;
    } else if (!(wrote < 0 && errno == EINTR) || graceOver()) {
      return;
    }
  }
}

// While the report loop runs, the line is queued for the message writer
// and the loop never waits for standard error. A failure always finds room
// in the queue (a part of it is kept for failures, another for notes); a
// line that finds none is counted, and the count said once standard error
// moves again.
void writeLine(const char *text, std::size_t length, MessageKind kind) {
  if (messageQueueOpen() && queueMessage(text, length, kind)) return;
  // Not queued for want of room: counted by the queue.
  if (messageQueueOpen()) return;
  writeStraight(text, length);
}

[[gnu::format(printf, 2, 0)]] void sayLine(MessageKind kind, const char *format, va_list args) {
  MessageLine line;
  const std::size_t length = expandLine(line, format, args);
  writeLine(line.data(), length, kind);
}

[[gnu::format(printf, 1, 2)]] void sayFailure(const char *format, ...) {
  va_list args;
  va_start(args, format);
  sayLine(MessageKind::Failure, format, args);
  va_end(args);
}

}  // namespace

void writeMessageLine(const char *text, std::size_t length) { writeLine(text, length, MessageKind::Summary); }

void say(const char *format, ...) {
  va_list args;
  va_start(args, format);
  sayLine(MessageKind::Note, format, args);
  va_end(args);
}

void reportFailure(const char *what, const char *name, const char *reason) {
  failed = true;
  if (name != nullptr)
    sayFailure("%s '%s': %s", what, name, reason);
  else
    sayFailure("%s: %s", what, reason);
}

bool failureReported() { return failed; }
