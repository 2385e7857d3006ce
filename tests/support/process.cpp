// Child processes for the tests and the benchmark: posix_spawn with the
// standard streams on files or pipes, waiting, and file and pipe helpers.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

// Starts child processes with each standard stream set up on its own, and keeps the parent's pipe
// ends in Child. The path form of spawnChild translates its paths and hands over to the Stdio
// form. Callers then write to and read from those ends, and finishChild closes them and collects
// the status. The reading helpers differ in what stops them: end of input, a text, a byte count or
// a time limit.
extern char **environ;

namespace zelktest {

namespace {

constexpr std::size_t BlockSize = 1 << 16;

// Setting -1 makes a second close of the same variable harmless, which closeAll and finishChild
// rely on.
void closeFd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Milliseconds left until `deadline`, at least zero.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  // Never negative, because poll takes a negative timeout as waiting without limit. Fractions are
  // cut off, so 0.9 ms left counts as 0.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` can be read; false when `timeoutMs` runs out first.
bool readable(int fd, int timeoutMs) {
  pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
  // A hang-up also counts as ready; the read that follows then reports the end of input.
  return poll(&ready, 1, timeoutMs) > 0;
}

// The words of ZELKTRACE_LAUNCHER, the command (with its arguments, split at
// spaces) that runs a program built for another machine; none for a native
// build.
std::vector<std::string> launcherWords() {
  std::vector<std::string> words;
#ifdef ZELKTRACE_LAUNCHER
  std::istringstream launcher(ZELKTRACE_LAUNCHER);
  for (std::string word; launcher >> word;) words.push_back(word);
#endif
  return words;
}

}  // namespace

// An empty input or output path means a pipe to the parent, while an empty error path leaves the
// child on the parent's standard error.
bool spawnChild(const std::vector<std::string> &words, const Redirect &redirect, Child &child, std::string &error) {
  constexpr int Written = O_WRONLY | O_CREAT | O_TRUNC;
  return spawnChild(words, redirect.input.empty() ? pipeEnd() : fromPath(redirect.input, O_RDONLY),
                    redirect.output.empty() ? pipeEnd() : fromPath(redirect.output, Written),
                    redirect.error.empty() ? inherited() : fromPath(redirect.error, Written), child, error);
}

bool spawnChild(const std::vector<std::string> &words, const Stdio &in, const Stdio &out, const Stdio &err,
                Child &child, std::string &error) {
  child = Child{};
  if (words.empty()) {
    error = "no program to start";
    return false;
  }
  // Pipe ends are close-on-exec, so a child holds only the ends duplicated
  // onto its standard streams, never a sibling's. For each stream: its pipe
  // (the child's end first) and its setup.
  constexpr std::size_t Streams = 3;
  std::array<std::array<int, 2>, Streams> pipes{{{-1, -1}, {-1, -1}, {-1, -1}}};
  const std::array<const Stdio *, Streams> setups{&in, &out, &err};
  const auto closeAll = [&] {
    for (std::array<int, 2> &ends : pipes)
      for (int &fd : ends) closeFd(fd);
  };
  for (std::size_t target = 0; target < Streams; ++target) {
    if (setups[target]->kind != Stdio::Kind::Pipe) continue;
    std::array<int, 2> ends{-1, -1};  // read end, write end
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
      error = std::string("pipe: ") + std::strerror(errno);
      closeAll();
      return false;
    }
    // Standard input keeps the order, since the child reads it. For the other two the child
    // writes, so ends {5, 6} are stored as {6, 5}.
    pipes[target] = target == STDIN_FILENO ? ends : std::array<int, 2>{ends[1], ends[0]};
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in the order they are added, so an Fd setup that names 1 for
  // standard error refers to the standard output already set up here.
  for (std::size_t target = 0; target < Streams; ++target) {
    const Stdio &s = *setups[target];
    const int fd = static_cast<int>(target);
    switch (s.kind) {
      case Stdio::Kind::Pipe:
        posix_spawn_file_actions_adddup2(&actions, pipes[target][0], fd);
        break;
      case Stdio::Kind::Path:
        posix_spawn_file_actions_addopen(&actions, fd, s.path.c_str(), s.flags, 0600);
        break;
      case Stdio::Kind::Fd:
        posix_spawn_file_actions_adddup2(&actions, s.fd, fd);
        break;
      case Stdio::Kind::Closed:
        posix_spawn_file_actions_addclose(&actions, fd);
        break;
      case Stdio::Kind::Inherited:
        break;
    }
  }

  // A cross build starts the program under the target's emulator, found on
  // the PATH: the machine cannot run the target's binaries by itself.
  std::vector<std::string> argvWords = launcherWords();
  argvWords.insert(argvWords.end(), words.begin(), words.end());
  std::vector<char *> argv;
  // These pointers lead into the strings of argvWords, which must not change or move until the
  // spawn is done.
  for (std::string &word : argvWords) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The error number is returned rather than left in errno, hence strerror(failed) below.
  const int failed = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  // The child's ends are its own now.
  for (std::array<int, 2> &ends : pipes) closeFd(ends[0]);
  if (failed != 0) {
    error = "cannot start " + words[0] + ": " + std::strerror(failed);
    closeAll();
    child = Child{};
    return false;
  }
  // A stream that was not set up as a pipe gets -1 here.
  child.input = pipes[STDIN_FILENO][1];
  child.output = pipes[STDOUT_FILENO][1];
  child.error = pipes[STDERR_FILENO][1];
  return true;
}

void closeInput(Child &child) { closeFd(child.input); }

void closeOutput(Child &child) { closeFd(child.output); }

// Read the output that matters before calling this. Closing the input lets a child that reads to
// the end finish, and closing the output keeps a child from blocking forever on a full pipe while
// it is waited for.
int finishChild(Child &child) {
  closeInput(child);
  closeOutput(child);
  closeFd(child.error);
  return waitChild(child);
}

int waitChild(Child &child) {
  // waitpid would take 0 or -1 as a whole group of children, not one. Since pid is reset below, a
  // second call ends here too.
  if (child.pid <= 0) return -1;
  int status = 0;
  pid_t waited = -1;
  do waited = waitpid(child.pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  child.pid = -1;
  return waited < 0 ? -1 : status;
}

// One write may take only part: if 4 of 10 bytes go out, the next round offers the remaining 6.
bool writeAll(int fd, const std::string &bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Has no time limit: it returns once every write end is closed, or on a read error, with whatever
// came until then.
std::string readAll(int fd) {
  std::string all;
  std::array<char, BlockSize> block;
  for (;;) {
    const ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.append(block.data(), static_cast<std::size_t>(n));
  }
  return all;
}

std::string readToEnd(int fd, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string all;
  std::array<char, BlockSize> block;
  for (;;) {
    const int left = millisecondsUntil(deadline);
    // The check for 0 stops a child that writes without pause, for which poll would keep
    // succeeding past the deadline.
    if (left == 0 || !readable(fd, left)) break;
    const ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.append(block.data(), static_cast<std::size_t>(n));
  }
  return all;
}

// `seen` is kept between calls, so text already in it succeeds without a read, and a text split
// over two reads is still found. It may end up holding more than `text`.
bool readUntil(int fd, std::string &seen, const std::string &text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::array<char, BlockSize> block;
  while (seen.find(text) == std::string::npos) {
    if (!readable(fd, millisecondsUntil(deadline))) return false;
    const ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    seen.append(block.data(), static_cast<std::size_t>(n));
  }
  return true;
}

// The timeout applies to each wait, not to the whole. Bytes beyond `size` stay in the pipe: for
// 70000, a full first read takes 65536 and the next asks for 4464 at most.
bool readExactly(int fd, std::size_t size, int timeoutMs, std::string &got) {
  got.clear();
  std::array<char, BlockSize> block;
  while (got.size() < size) {
    if (!readable(fd, timeoutMs)) return false;
    const ssize_t n = read(fd, block.data(), std::min(block.size(), size - got.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got.append(block.data(), static_cast<std::size_t>(n));
  }
  return true;
}

// mkstemp fills in the X's and creates the file, so the name is taken from then on and an empty
// file exists on return.
std::string scratchFile(const std::string &directory, const std::string &stem) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += stem + "-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return "";
  close(fd);
  return path;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing first brings out errors that only show when the buffered bytes are written.
  return static_cast<bool>(out.flush());
}

bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace zelktest
