// Runs a program as a child process with its standard streams on files,
// pipes or given descriptors, or closed, for the golden and process tests
// and the latency probe.
// Nothing here depends on GoogleTest: failures are returned, not asserted.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zelktest {

// Where the child's standard input and output go. An empty path means a
// pipe whose other end the parent keeps. Standard error is inherited unless
// it is sent to a file.
struct Redirect {
  std::string input;       // a file the child reads, or a pipe we write to
  std::string output;      // a file the child writes (made or emptied), or a pipe we read from
  std::string error = "";  // a file the child writes (made or emptied), or inherited
};

struct Child {
  pid_t pid = -1;
  int input = -1;   // our end of its standard input, when that is a pipe
  int output = -1;  // our end of its standard output, when that is a pipe
  int error = -1;   // our end of its standard error, when that is a pipe
};

// Starts words[0] with the arguments words[1...], in a cross build under
// the target's emulator (ZELKTRACE_LAUNCHER). On failure returns false and
// says why in `error`.
bool spawnChild(const std::vector<std::string> &words, const Redirect &redirect, Child &child, std::string &error);

// One of the child's standard streams in full, for tests of the process's
// edges: a pipe whose other end we keep, a file opened with `flags`, a
// descriptor of ours, closed, or our own.
struct Stdio {
  enum class Kind { Pipe, Path, Fd, Closed, Inherited } kind = Kind::Pipe;
  std::string path = "";
  int flags = 0;
  int fd = -1;
};
inline Stdio pipeEnd() { return {}; }
inline Stdio fromPath(const std::string &path, int flags) { return {Stdio::Kind::Path, path, flags, -1}; }
inline Stdio fromFd(int fd) { return {Stdio::Kind::Fd, "", 0, fd}; }
inline Stdio closedStream() { return {Stdio::Kind::Closed, "", 0, -1}; }
inline Stdio inherited() { return {Stdio::Kind::Inherited, "", 0, -1}; }

// The same as spawnChild above, each of the standard streams (input,
// output, error) set up as given.
bool spawnChild(const std::vector<std::string> &words, const Stdio &in, const Stdio &out, const Stdio &err,
                Child &child, std::string &error);

// Closes our end of the child's standard input (its end of input), or of
// its standard output (a reader that went away).
void closeInput(Child &child);
void closeOutput(Child &child);

// Closes whatever pipe ends we still hold and waits for the child; returns
// its wait status (WIFEXITED and friends), or -1 when it cannot be waited for.
int finishChild(Child &child);

// Waits for the child without closing anything; its wait status, or -1.
int waitChild(Child &child);

// Writes all of `bytes` to `fd`; false when a write fails.
bool writeAll(int fd, const std::string &bytes);

// Reads `fd` until its end.
std::string readAll(int fd);

// Reads `fd` until its end or a read error (a pseudo-terminal's master
// reads EIO once the other side is closed), for at most `timeoutMs`.
std::string readToEnd(int fd, int timeoutMs);

// Reads from `fd` into `seen` until `text` is in it; false when the end of
// the pipe or `timeoutMs` comes first.
bool readUntil(int fd, std::string &seen, const std::string &text, int timeoutMs);

// Reads exactly `size` bytes into `got`, waiting at most `timeoutMs` for
// each part; false when the pipe ends or the wait runs out first.
bool readExactly(int fd, std::size_t size, int timeoutMs, std::string &got);

// A new empty file in `directory` whose name begins with `stem`, closed;
// its path, or an empty string when it cannot be made.
std::string scratchFile(const std::string &directory, const std::string &stem);

std::string readFile(const std::string &path);
bool writeFile(const std::string &path, const std::string &bytes);
bool fileExists(const std::string &path);

}  // namespace zelktest
