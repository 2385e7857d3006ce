// Our own messages: each line put together in a fixed buffer and written on
// standard error in one call; whether a failure has been reported.
#include "core/messages.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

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

}  // namespace

void writeMessageLine(const char *text, std::size_t length) {
  // A short write (a nearly full pipe) is taken up where it stopped.
  for (std::size_t done = 0; done < length;) {
    const ssize_t wrote = write(STDERR_FILENO, text + done, length - done);
    if (wrote <= 0 && !(wrote < 0 && errno == EINTR)) return;
    if (wrote > 0) done += static_cast<std::size_t>(wrote);
  }
}

void say(const char *format, ...) {
  MessageLine line;
  va_list args;
  va_start(args, format);
  const std::size_t length = expandLine(line, format, args);
  va_end(args);
  writeMessageLine(line.data(), length);
}

void reportFailure(const char *what, const char *name, const char *reason) {
  failed = true;
  if (name != nullptr)
    say("%s '%s': %s", what, name, reason);
  else
    say("%s: %s", what, reason);
}

bool failureReported() { return failed; }
