// Writing a table: on standard error through our messages, or into a file
// that is rewritten whole (a new file beside it, renamed over it), so that a
// status page that shows the file never reads half a table.
#pragma once

#include <cstddef>
#include <cstdint>

class TableLine;

// A table being written. `file` empty or nullptr: standard error.
class TableOut {
 public:
  // `what` names the table in a message when its file cannot be written.
  TableOut(const char *file, const char *what);
  TableOut(const TableOut &) = delete;
  TableOut &operator=(const TableOut &) = delete;

  // The table's first line: on standard error it begins "zelktrace: ".
  [[gnu::format(printf, 2, 3)]] void title(const char *format, ...);
  // One line of the table; the newline is added.
  [[gnu::format(printf, 2, 3)]] void line(const char *format, ...);
  // A line put together with TableLine.
  void put(TableLine &line);
  // The table is whole: a file takes the place of the one before it. False
  // when it could not be written (said, once for each writing). A table
  // into a file must end with it. (No destructor does it: the program has
  // no object that needs one, and so no C++ run-time library to unwind.)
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

// The file mode a table's file is made with: readable as the umask allows,
// as a file the program opened itself would be. Taken at start-up.
void takeTableFileMode();
