// Writing a table: on standard error through our messages, or into a file
// that is rewritten whole (a new file beside it, renamed over it), so that a
// status page that shows the file never reads half a table.
#pragma once

#include <cstddef>
#include <cstdint>

// A table being written. `file` empty or nullptr: standard error.
class TableOut {
 public:
  // `what` names the table in a message when its file cannot be written.
  TableOut(const char *file, const char *what);
  ~TableOut();
  TableOut(const TableOut &) = delete;
  TableOut &operator=(const TableOut &) = delete;

  // The table's first line: on standard error it begins "zelktrace: ".
  [[gnu::format(printf, 2, 3)]] void title(const char *format, ...);
  // One line of the table; the newline is added.
  [[gnu::format(printf, 2, 3)]] void line(const char *format, ...);
  // The table is whole: a file takes the place of the one before it. False
  // when it could not be written (said, once for each writing).
  bool finish();

 private:
  void add(const char *text, std::size_t length);
  void flushFile();
  void fail(const char *reason);

  const char *file_;
  const char *what_;
  int fd_ = -1;
  bool failed_ = false;
  bool finished_ = false;
  std::size_t used_ = 0;
};

// Seconds since the epoch as "YYYY-MM-DD hh:mm:ss" in UTC, as the trace's
// time stamps are; `out` holds at least TimeTextCapacity characters.
inline constexpr std::size_t TimeTextCapacity = 32;
void timeText(std::int64_t seconds, char *out);

// A span of seconds as "45s", "12m05s", "3h07m" or "2d04h".
inline constexpr std::size_t AgeTextCapacity = 32;
void ageText(std::int64_t seconds, char *out);

// The file mode a table's file is made with: readable as the umask allows,
// as a file the program opened itself would be. Taken at start-up.
void takeTableFileMode();
