// zelklatency: how soon a live trace appears. Starts zelktrace with its
// standard input and output on pipes, sends reports one at a time, and for
// each measures from the write that carries the report's closing brace (the
// clock starts just before it) until the last byte of its trace has been read
// from the output pipe.
//
//   zelklatency ZELKTRACE STREAM [COUNT]
//
// The first COUNT reports (default 300) of STREAM, one per line, are used.
// Their traces are first made in one batch run; the live run must give the
// same bytes, report by report. Prints the median, mean and worst latency.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int DefaultCount = 300;
// The decoder is given time to wait for input again between reports, as it
// does on a live stream.
constexpr auto Pause = std::chrono::microseconds(500);
constexpr int TraceTimeoutMs = 2000;
// Every trace begins with a colour sequence under the default settings.
const std::string TraceStart = "\x1b[";

[[noreturn]] void fail(const std::string &why) {
  std::fprintf(stderr, "zelklatency: %s\n", why.c_str());
  std::exit(1);
}

struct Decoder {
  pid_t pid = 0;
  int input = -1;   // our end of its standard input, or -1
  int output = -1;  // our end of its standard output
};

// Starts the decoder with default settings. Its standard input is the file
// `inputFile`, or a pipe when that is empty.
Decoder start(const std::string &binary, const std::string &inputFile) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) fail("pipe");
  int in[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inputFile.empty()) {
    if (pipe2(in, O_CLOEXEC) != 0) fail("pipe");
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputFile.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char *> argv{const_cast<char *>(binary.c_str()), nullptr};
  Decoder d;
  if (posix_spawn(&d.pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0)
    fail("cannot start " + binary);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (in[0] >= 0) close(in[0]);
  d.input = in[1];
  d.output = out[0];
  return d;
}

void finish(Decoder &d) {
  if (d.input >= 0) close(d.input);
  close(d.output);
  int status = 0;
  waitpid(d.pid, &status, 0);
}

std::string readAll(int fd) {
  std::string all;
  char block[1 << 16];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) all.append(block, static_cast<std::size_t>(n));
  return all;
}

// Reads exactly `size` bytes, waiting at most TraceTimeoutMs for each part.
std::string readExactly(int fd, std::size_t size) {
  std::string got;
  char block[1 << 16];
  while (got.size() < size) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, TraceTimeoutMs) <= 0) fail("a trace did not arrive in time");
    const ssize_t n = read(fd, block, std::min(sizeof block, size - got.size()));
    if (n <= 0) fail("the decoder ended early");
    got.append(block, static_cast<std::size_t>(n));
  }
  return got;
}

void writeAll(int fd, const std::string &text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) fail("write to the decoder failed");
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) fail("usage: zelklatency ZELKTRACE STREAM [COUNT]");
  const std::string binary = argv[1];
  const int count = argc > 3 ? std::atoi(argv[3]) : DefaultCount;

  std::vector<std::string> reports;
  {
    std::ifstream stream(argv[2]);
    for (std::string line; static_cast<int>(reports.size()) < count && std::getline(stream, line);)
      reports.push_back(line + "\n");
  }
  if (reports.empty()) fail("no reports in the stream");

  // The batch run: the banner, then one trace per report.
  char sample[] = "/tmp/zelklatency-XXXXXX";
  const int sampleFd = mkstemp(sample);
  if (sampleFd < 0) fail("cannot make a scratch file");
  for (const std::string &report : reports) writeAll(sampleFd, report);
  close(sampleFd);
  Decoder batch = start(binary, sample);
  const std::string expected = readAll(batch.output);
  finish(batch);
  unlink(sample);

  std::vector<std::size_t> starts;
  for (std::size_t at = expected.find(TraceStart); at != std::string::npos; at = expected.find(TraceStart, at + 1))
    starts.push_back(at);
  if (starts.size() != reports.size()) fail("expected one trace per report from the batch run");
  starts.push_back(expected.size());

  // The live run.
  Decoder live = start(binary, "");
  if (readExactly(live.output, starts[0]) != expected.substr(0, starts[0])) fail("the banner differs");
  std::vector<double> micros;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    std::this_thread::sleep_for(Pause);
    // The clock starts before the write: the decoder may well run and
    // answer before the write call returns to us.
    const Clock::time_point written = Clock::now();
    writeAll(live.input, reports[i]);
    const std::string trace = readExactly(live.output, starts[i + 1] - starts[i]);
    const Clock::time_point seen = Clock::now();
    if (trace != expected.substr(starts[i], starts[i + 1] - starts[i]))
      fail("live trace " + std::to_string(i + 1) + " differs from the batch run");
    micros.push_back(std::chrono::duration<double, std::micro>(seen - written).count());
  }
  finish(live);

  double total = 0;
  for (const double m : micros) total += m;
  std::sort(micros.begin(), micros.end());
  std::printf("latency over %zu reports: median %.0f us, mean %.0f us, worst %.0f us\n", micros.size(),
              micros[micros.size() / 2], total / static_cast<double>(micros.size()), micros.back());
  return 0;
}
