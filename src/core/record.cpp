// Record files: names expanded for --rotate, the next file at a boundary,
// reopening by name, the files a run made kept to --keep, and the cut back
// to the last whole trace after a failed write.
#include "core/record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/clock.h"
#include "core/messages.h"
#include "core/stop.h"

namespace {

// An expanded name, with room for a file number after it.
constexpr std::size_t NameCapacity = 4096;
constexpr std::size_t NumberRoom = 12;  // "." and up to ten digits
using Name = std::array<char, NameCapacity + NumberRoom>;

// A file this run made, by the moment its name was expanded for and its
// number, from which its name is expanded again when it is to be removed.
struct Made {
  std::int64_t opened;
  std::uint32_t number;
};
using MadeRing = std::array<Made, MaxKeepFiles + 1>;

// Where the traces in the block not yet written end, for the cut back. A
// block that holds more ends than this keeps the first ones: the cut then
// goes back further than it had to, never into a trace.
constexpr std::size_t EndsCapacity = 4096;

// The most files tried in turn for a size rotation, past those already full.
constexpr std::uint32_t FullFilesSkipped = 1000;

struct Record {
  const char *what;
  const char *pattern = nullptr;
  Name name{};
  std::int64_t opened = 0;        // the moment `name` was expanded for
  std::uint32_t number = 0;       // the file's number among those of one expanded name
  std::uint64_t size = 0;         // bytes in the file, as far as this run wrote them
  std::int64_t ends = 0;          // with a clock rotation, when the file's period ends
  bool waiting = false;           // no file open: the next is tried in its turn
  bool failing = false;           // the last attempt failed and was said
  bool writeFailureSaid = false;  // a write failure is said once in a run
  // The cut back: where the traces of the block end, and how many bytes
  // after the last whole trace are in the file from blocks written before.
  std::array<std::uint32_t, EndsCapacity> traceEnds{};
  std::size_t traceEndCount = 0;
  std::uint64_t partialWritten = 0;
  // The files this run made, oldest first, for --keep.
  MadeRing made{};
  std::size_t madeFirst = 0;
  std::size_t madeCount = 0;
};

std::array<Record, 2> records{Record{"writing capture file"}, Record{"writing saved reports"}};

Record &recordOf(RecordKind kind) { return records[static_cast<std::size_t>(kind)]; }

bool rotating() { return Rotation != RotateKind::None; }

// The pattern expanded for `when` (in UTC, or the zone of TZ with
// --local-time), then ".N" for a file number above 0. False when the name
// does not fit.
bool expandName(const char *pattern, std::int64_t when, std::uint32_t number, Name &out) {
  const auto seconds = static_cast<std::time_t>(when);
  std::tm broken{};
  if ((LocalTime ? localtime_r(&seconds, &broken) : gmtime_r(&seconds, &broken)) == nullptr) return false;
    // The pattern is the operator's own -o name, whose conversions are the
    // point; no report text ever reaches it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const std::size_t length = std::strftime(out.data(), NameCapacity, pattern, &broken);
#pragma GCC diagnostic pop
  if (length == 0) return false;
  if (number > 0) {
    std::array<char, NumberRoom> digits{};
    std::size_t n = 0;
    for (std::uint32_t left = number; left != 0; left /= 10) digits[n++] = static_cast<char>('0' + left % 10);
    char *at = out.data() + length;
    *at++ = '.';
    while (n > 0) *at++ = digits[--n];
    *at = '\0';
  }
  return true;
}

// True when `file` is what descriptor `fd` has open, and not a terminal or
// other character device: those keep no bytes that two users could spoil.
bool isOpenAs(const struct stat &file, int fd) {
  struct stat open {};
  return fstat(fd, &open) == 0 && file.st_dev == open.st_dev && file.st_ino == open.st_ino && !S_ISCHR(file.st_mode);
}

// Opens a record file in append mode, so that when someone else truncates
// it (log rotation by copy and truncate) the next write lands at the new
// end instead of leaving a hole of zero bytes; emptied first with `empty`.
// Refused before anything is emptied: the file standard input reads (the run
// would destroy its own input), and, unless the screen is quiet, the file
// standard output writes (two writers of the same traces, each at its own
// pace, would mangle it). `made` tells whether the file is new; `size` its
// size once opened.
int openFile(const char *path, bool empty, bool &made, std::uint64_t &size, const char *&reason) {
  constexpr int Flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  int fd = open(path, Flags | O_CREAT | O_EXCL, 0666);
  made = fd >= 0;
  // A FIFO's open waits for a reader; a stop signal ends that wait (EINTR),
  // and the run then ends by the signal, as a failure it is not.
  if (fd < 0 && errno == EEXIST) {
    do fd = stopSignal() == 0 ? open(path, Flags | O_CREAT, 0666) : -1;
    while (fd < 0 && errno == EINTR && stopSignal() == 0);
  }
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  struct stat file {};
  if (fstat(fd, &file) == 0 && isOpenAs(file, STDIN_FILENO)) {
    close(fd);
    reason = "it is the standard input";
    return -1;
  }
  if (!traceOn(TRACE_QUIET) && isOpenAs(file, STDOUT_FILENO)) {
    close(fd);
    reason = "it is the standard output";
    return -1;
  }
  if (empty && S_ISREG(file.st_mode) && file.st_size > 0 && ftruncate(fd, 0) != 0) {
    reason = std::strerror(errno);
    close(fd);
    return -1;
  }
  size = empty || !S_ISREG(file.st_mode) ? 0 : static_cast<std::uint64_t>(file.st_size);
  return fd;
}

// A file's size, or 0 when there is none.
std::uint64_t sizeOf(const char *path) {
  struct stat file {};
  return stat(path, &file) == 0 && S_ISREG(file.st_mode) ? static_cast<std::uint64_t>(file.st_size) : 0;
}

// --keep: a file this run made joins the list, and the oldest beyond the
// number kept are removed.
void rememberMade(Record &r) {
  if (KeepFiles == 0) return;
  r.made[(r.madeFirst + r.madeCount) % r.made.size()] = Made{r.opened, r.number};
  ++r.madeCount;
  while (r.madeCount > KeepFiles) {
    const Made oldest = r.made[r.madeFirst];
    r.madeFirst = (r.madeFirst + 1) % r.made.size();
    --r.madeCount;
    Name name{};
    if (expandName(r.pattern, oldest.opened, oldest.number, name) && std::strcmp(name.data(), r.name.data()) != 0 &&
        unlink(name.data()) != 0 && errno != ENOENT)
      reportFailure("removing old file", name.data(), std::strerror(errno));
  }
}

void startFile(Record &r, std::uint64_t size) {
  r.size = size;
  r.traceEndCount = 0;
  r.partialWritten = 0;
  r.waiting = false;
  r.failing = false;
}

// The number of the next file of a size rotation: one more than the file's
// when the pattern expands to the same name as it did for that file, and
// past the files of that name that are already full (left by a run before).
bool numberForSize(Record &r, std::int64_t now, bool first, const char *&reason) {
  Name base{};
  Name previousBase{};
  const bool same = !first && expandName(r.pattern, r.opened, 0, previousBase) && expandName(r.pattern, now, 0, base) &&
                    std::strcmp(base.data(), previousBase.data()) == 0;
  r.number = same ? r.number + 1 : 0;
  for (std::uint32_t skipped = 0;; ++skipped, ++r.number) {
    if (!expandName(r.pattern, now, r.number, r.name)) {
      reason = "the name is too long once expanded";
      return false;
    }
    if (skipped == FullFilesSkipped || sizeOf(r.name.data()) < RotateBytes) return true;
  }
}

// Opens the file the rotation has come to: the pattern expanded for now,
// numbered for a size rotation.
int openNext(Record &r, std::int64_t now, bool first, bool &fresh, const char *&reason) {
  if (Rotation == RotateKind::Size) {
    if (!numberForSize(r, now, first, reason)) return -1;
  } else {
    r.number = 0;
    if (!expandName(r.pattern, now, 0, r.name)) {
      reason = "the name is too long once expanded";
      return -1;
    }
  }
  r.opened = now;
  if (Rotation == RotateKind::Hourly || Rotation == RotateKind::Daily) r.ends = periodEnd(now, Rotation, LocalTime);
  bool made = false;
  std::uint64_t size = 0;
  const int fd = openFile(r.name.data(), false, made, size, reason);
  if (fd < 0) return -1;
  startFile(r, size);
  fresh = size == 0;
  if (made) rememberMade(r);
  return fd;
}

}  // namespace

int openRecord(RecordKind kind, const char *pattern, const char *&reason) {
  Record &r = recordOf(kind);
  r.pattern = pattern;
  r.name[0] = '\0';
  r.number = 0;
  r.madeFirst = 0;
  r.madeCount = 0;
  if (!rotating()) {
    bool made = false;
    std::uint64_t size = 0;
    const int fd = openFile(pattern, true, made, size, reason);
    if (fd >= 0) startFile(r, size);
    return fd;
  }
  bool fresh = false;
  return openNext(r, clockNow().seconds, true, fresh, reason);
}

const char *recordName(RecordKind kind) {
  const Record &r = recordOf(kind);
  return rotating() && r.name[0] != '\0' ? r.name.data() : r.pattern;
}

bool isStandardOutputsFile(int fd) {
  struct stat file {};
  return fstat(fd, &file) == 0 && isOpenAs(file, STDOUT_FILENO);
}

const char *recordWhat(RecordKind kind) { return recordOf(kind).what; }

void recordWritten(RecordKind kind, std::size_t bytes) {
  Record &r = recordOf(kind);
  // The block is written out whole: what follows its last trace end is in
  // the file, and the next block starts without ends.
  r.size += bytes;
  if (r.traceEndCount > 0)
    r.partialWritten = bytes - r.traceEnds[r.traceEndCount - 1];
  else
    r.partialWritten += bytes;
  r.traceEndCount = 0;
}

void recordWhole(RecordKind kind, std::size_t buffered) {
  Record &r = recordOf(kind);
  if (r.traceEndCount < r.traceEnds.size()) r.traceEnds[r.traceEndCount++] = static_cast<std::uint32_t>(buffered);
}

bool recordDue(RecordKind kind, std::size_t buffered, std::int64_t now) {
  const Record &r = recordOf(kind);
  if (r.pattern == nullptr) return false;
  switch (Rotation) {
    case RotateKind::None:
      return false;
    case RotateKind::Hourly:
    case RotateKind::Daily:
      return now >= r.ends;
    case RotateKind::Size:
      return r.size + buffered >= RotateBytes;
  }
  return false;
}

int switchRecord(RecordKind kind, int fd, bool reopen, std::int64_t now, bool &fresh) {
  Record &r = recordOf(kind);
  if (fd >= 0 && close(fd) != 0 && !r.failing) reportFailure(r.what, recordName(kind), std::strerror(errno));
  const char *reason = "";
  int next = -1;
  fresh = false;
  if (reopen) {
    // The same name again, appended to: after a rename by log rotation it
    // is the new file, and without one the file it was.
    bool made = false;
    std::uint64_t size = 0;
    next = openFile(recordName(kind), false, made, size, reason);
    if (next >= 0) {
      startFile(r, size);
      fresh = size == 0;
    }
  } else {
    next = openNext(r, now, false, fresh, reason);
  }
  if (next < 0) {
    // Said when it begins to fail; a file that cannot be opened in its turn
    // after one that could is said again.
    if (!r.failing)
      reportFailure(kind == RecordKind::Capture ? "opening capture file" : "opening saved reports", recordName(kind),
                    reason);
    r.failing = true;
    r.waiting = true;
    // The next attempt comes in its turn: at the next boundary, or once a
    // file's worth of traces has been missed.
    r.size = 0;
    r.traceEndCount = 0;
  }
  return next;
}

void recordFailed(RecordKind kind, int fd, int error, std::size_t written) {
  Record &r = recordOf(kind);
  // The bytes in the file after its last whole trace: those of this block
  // past its last trace end that reached the file, or when none did, all of
  // this block's and what blocks before it left after their last end.
  std::uint64_t partial = r.partialWritten + written;
  for (std::size_t i = r.traceEndCount; i > 0; --i)
    if (r.traceEnds[i - 1] <= written) {
      partial = written - r.traceEnds[i - 1];
      break;
    }
  // Only a file keeps what was written; a device or a pipe has nothing to cut.
  struct stat file {};
  const char *outcome = "";
  if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) {
    const auto size = static_cast<std::uint64_t>(file.st_size);
    outcome = "; cut back to its last whole trace";
    if (partial > 0 && (partial > size || ftruncate(fd, static_cast<off_t>(size - partial)) != 0))
      outcome = "; it could not be cut back to its last whole trace";
  }
  close(fd);
  if (!r.writeFailureSaid) {
    r.writeFailureSaid = true;
    std::array<char, 256> reason{};
    std::snprintf(reason.data(), reason.size(), "%s%s%s", std::strerror(error), outcome,
                  rotating() ? "; the next file is tried in its turn" : "");
    reportFailure(r.what, recordName(kind), reason.data());
  }
  r.failing = true;
  r.waiting = true;
  r.size += written;
  r.traceEndCount = 0;
}

bool recordWaiting(RecordKind kind) { return rotating() && recordOf(kind).waiting; }

bool recordInUse(RecordKind kind) { return recordOf(kind).pattern != nullptr; }

void recordLost(RecordKind kind, std::size_t bytes) { recordOf(kind).size += bytes; }

bool recordsDue(std::size_t captureBuffered, std::size_t reportsBuffered) {
  if (Rotation == RotateKind::None) return false;
  // Whole seconds are all a boundary needs, and time() is the cheapest look
  // at the clock: this is asked before every report.
  const std::int64_t now = recordsFollowClock() ? static_cast<std::int64_t>(std::time(nullptr)) : 0;
  return recordDue(RecordKind::Capture, captureBuffered, now) || recordDue(RecordKind::Reports, reportsBuffered, now);
}

bool recordsFollowClock() { return Rotation == RotateKind::Hourly || Rotation == RotateKind::Daily; }

void resetRecords() {
  for (Record &r : records) {
    r.pattern = nullptr;
    r.name[0] = '\0';
    r.number = 0;
    r.waiting = false;
    r.failing = false;
    r.writeFailureSaid = false;
    r.madeFirst = 0;
    r.madeCount = 0;
    startFile(r, 0);
  }
}
