// Writing a table: each line whole on standard error, or a file put together
// beside its name and renamed over it when it is complete.
#include "tables/table_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "tables/table_line.h"

namespace {

// One line of a table: a dozen columns of at most twenty characters.
constexpr std::size_t LineCapacity = 512;
// What is gathered for a file before it is written.
constexpr std::size_t FileBufferCapacity = 1 << 16;
std::array<char, FileBufferCapacity> fileBuffer;

// The file a table replaces, with a link followed, so that the table lands
// where the link points and the link stays; and the new file's name beside
// it: that name and ".XXXXXX" for mkstemp.
constexpr char TempSuffix[] = ".XXXXXX";
std::array<char, PATH_MAX> targetName;
std::array<char, PATH_MAX + sizeof TempSuffix> tempName;

// The target of `file`, or the reason it cannot be one. Only a regular file
// (or none yet) is replaced: a rename over a device or a pipe would put a
// plain file in its place.
const char *findTarget(const char *file) {
  struct stat status {};
  if (stat(file, &status) == 0 && !S_ISREG(status.st_mode))
    return "not a regular file (the table replaces the file whole)";
  const char *target = file;
  if (lstat(file, &status) == 0 && S_ISLNK(status.st_mode)) {
    // A link to nowhere is refused rather than replaced by the table.
    if (realpath(file, targetName.data()) == nullptr) return std::strerror(errno);
    target = targetName.data();
  }
  if (std::strlen(target) + 1 > targetName.size()) return std::strerror(ENAMETOOLONG);
  if (target != targetName.data()) std::snprintf(targetName.data(), targetName.size(), "%s", target);
  std::snprintf(tempName.data(), tempName.size(), "%s%s", targetName.data(), TempSuffix);
  return nullptr;
}

mode_t fileMode = 0644;

constexpr char Prefix[] = "zelktrace: ";

}  // namespace

void takeTableFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  fileMode = static_cast<mode_t>(0666 & ~mask);
}

TableOut::TableOut(const char *file, const char *what) : file_(file), what_(what) {}

void TableOut::fail(const char *reason) {
  if (!failed_) reportFailure(what_, file_, reason);
  failed_ = true;
}

void TableOut::flushFile() {
  if (fd_ < 0 && !failed_) {
    if (const char *reason = findTarget(file_); reason != nullptr) {
      fail(reason);
    } else {
      fd_ = mkostemp(tempName.data(), O_CLOEXEC);
      if (fd_ < 0)
        fail(std::strerror(errno));
      else
        fchmod(fd_, fileMode);
    }
  }
  for (std::size_t done = 0; fd_ >= 0 && done < used_;) {
    const ssize_t wrote = write(fd_, fileBuffer.data() + done, used_ - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      fail(wrote < 0 ? std::strerror(errno) : "nothing written");
      close(fd_);
      unlink(tempName.data());
      fd_ = -1;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  used_ = 0;
}

void TableOut::add(const char *text, std::size_t length) {
  if (file_ == nullptr || *file_ == '\0') {
    // While the report loop runs, through the message queue, which counts
    // a line it has no room for and says the count.
    writeMessageLine(text, length);
    return;
  }
  if (used_ + length > fileBuffer.size()) flushFile();
  std::memcpy(fileBuffer.data() + used_, text, length);
  used_ += length;
}

bool TableOut::finish() {
  if (finished_) return !failed_;
  finished_ = true;
  if (file_ == nullptr || *file_ == '\0') return true;
  flushFile();
  if (fd_ < 0) return false;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!closed || rename(tempName.data(), targetName.data()) != 0) {
    fail(std::strerror(errno));
    unlink(tempName.data());
  }
  return !failed_;
}

namespace {

// The expansion of `format` after `lead`, cut to the line's room, with its
// newline; returns the length.
[[gnu::format(printf, 3, 0)]] std::size_t expand(std::array<char, LineCapacity> &out, const char *lead,
                                                 const char *format, va_list args) {
  const std::size_t leadLength = std::strlen(lead);
  std::memcpy(out.data(), lead, leadLength);
  const std::size_t room = out.size() - leadLength;
  const int expanded = std::vsnprintf(out.data() + leadLength, room, format, args);
  std::size_t length = leadLength;
  if (expanded > 0) length += static_cast<std::size_t>(expanded) < room ? static_cast<std::size_t>(expanded) : room - 1;
  out[length++] = '\n';
  return length;
}

}  // namespace

void TableOut::title(const char *format, ...) {
  std::array<char, LineCapacity> text;
  va_list args;
  va_start(args, format);
  const std::size_t length = expand(text, file_ == nullptr || *file_ == '\0' ? Prefix : "", format, args);
  va_end(args);
  add(text.data(), length);
}

void TableOut::put(TableLine &line) {
  std::size_t length = 0;
  const char *text = line.end(length);
  add(text, length);
}

void TableOut::line(const char *format, ...) {
  std::array<char, LineCapacity> text;
  va_list args;
  va_start(args, format);
  const std::size_t length = expand(text, "", format, args);
  va_end(args);
  add(text.data(), length);
}
