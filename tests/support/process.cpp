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

extern char **environ;

namespace zelktest {

namespace {

constexpr std::size_t BlockSize = 1 << 16;

void closeFd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Milliseconds left until `deadline`, at least zero.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` can be read; false when `timeoutMs` runs out first.
bool readable(int fd, int timeoutMs) {
  pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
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

bool spawnChild(const std::vector<std::string> &words, const Redirect &redirect, Child &child, std::string &error) {
  child = Child{};
  if (words.empty()) {
    error = "no program to start";
    return false;
  }
  // Pipe ends are close-on-exec, so a child holds only the ends duplicated
  // onto its standard streams, never a sibling's.
  std::array<int, 2> in{-1, -1};
  std::array<int, 2> out{-1, -1};
  if ((redirect.input.empty() && pipe2(in.data(), O_CLOEXEC) != 0) ||
      (redirect.output.empty() && pipe2(out.data(), O_CLOEXEC) != 0)) {
    error = std::string("pipe: ") + std::strerror(errno);
    for (int *fd : {&in[0], &in[1], &out[0], &out[1]}) closeFd(*fd);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (redirect.input.empty())
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, redirect.input.c_str(), O_RDONLY, 0);
  if (redirect.output.empty())
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, redirect.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

  if (!redirect.error.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, redirect.error.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

  // A cross build starts the program under the target's emulator, found on
  // the PATH: the machine cannot run the target's binaries by itself.
  std::vector<std::string> argvWords = launcherWords();
  argvWords.insert(argvWords.end(), words.begin(), words.end());
  std::vector<char *> argv;
  for (std::string &word : argvWords) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int failed = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  // The child's ends are its own now.
  closeFd(in[0]);
  closeFd(out[1]);
  if (failed != 0) {
    error = "cannot start " + words[0] + ": " + std::strerror(failed);
    closeFd(in[1]);
    closeFd(out[0]);
    child = Child{};
    return false;
  }
  child.input = in[1];
  child.output = out[0];
  return true;
}

void closeInput(Child &child) { closeFd(child.input); }

void closeOutput(Child &child) { closeFd(child.output); }

int finishChild(Child &child) {
  closeInput(child);
  closeOutput(child);
  if (child.pid <= 0) return -1;
  int status = 0;
  pid_t waited = -1;
  do waited = waitpid(child.pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  child.pid = -1;
  return waited < 0 ? -1 : status;
}

bool writeAll(int fd, const std::string &bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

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
  return static_cast<bool>(out.flush());
}

bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace zelktest
