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
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using zelktest::Child;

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

// Starts the decoder with default settings. Its standard input is the file
// `inputFile`, or a pipe when that is empty; its standard output a pipe.
Child start(const std::string &binary, const std::string &inputFile) {
  Child d;
  std::string error;
  if (!zelktest::spawnChild({binary}, zelktest::Redirect{.input = inputFile, .output = ""}, d, error)) fail(error);
  return d;
}

// Reads exactly `size` bytes, waiting at most TraceTimeoutMs for each part.
std::string readExactly(int fd, std::size_t size) {
  std::string got;
  if (!zelktest::readExactly(fd, size, TraceTimeoutMs, got))
    fail("a trace did not arrive in time, or the decoder ended early");
  return got;
}

void writeAll(int fd, const std::string &text) {
  if (!zelktest::writeAll(fd, text)) fail("write to the decoder failed");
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
  std::string batchInput;
  for (const std::string &report : reports) batchInput += report;
  const std::string sample = zelktest::scratchFile("/tmp", "zelklatency");
  if (sample.empty() || !zelktest::writeFile(sample, batchInput)) fail("cannot make a scratch file");
  Child batch = start(binary, sample);
  const std::string expected = zelktest::readAll(batch.output);
  zelktest::finishChild(batch);
  unlink(sample.c_str());

  std::vector<std::size_t> starts;
  for (std::size_t at = expected.find(TraceStart); at != std::string::npos; at = expected.find(TraceStart, at + 1))
    starts.push_back(at);
  if (starts.size() != reports.size()) fail("expected one trace per report from the batch run");
  starts.push_back(expected.size());

  // The live run.
  Child live = start(binary, "");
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
  zelktest::finishChild(live);

  double total = 0;
  for (const double m : micros) total += m;
  std::sort(micros.begin(), micros.end());
  std::printf("latency over %zu reports: median %.0f us, mean %.0f us, worst %.0f us\n", micros.size(),
              micros[micros.size() / 2], total / static_cast<double>(micros.size()), micros.back());
  return 0;
}
