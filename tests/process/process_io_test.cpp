// The running process at its I/O edges: stop signals during a burst, outputs
// that fail, the capture file's opening, non-blocking and closed standard
// descriptors, and the plain colour at the end on a terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/reports.h"

namespace {

using reports::liveTrace;
using reports::liveTraces;
using zelktest::Child;
using zelktest::closedStream;
using zelktest::fromFd;
using zelktest::fromPath;
using zelktest::pipeEnd;
using zelktest::readFile;
using zelktest::Stdio;

// The program with its standard streams set up as given, under TZ=UTC.
Child start(std::vector<std::string> args, const Stdio &in = pipeEnd(), const Stdio &out = pipeEnd(),
            const Stdio &err = pipeEnd()) {
  args.insert(args.begin(), ZELKTRACE_BINARY);
  setenv("TZ", "UTC", 1);
  Child child;
  std::string error;
  unsetenv("NO_COLOR");  // the colour cases expect the default
  EXPECT_TRUE(zelktest::spawnChild(args, in, out, err, child, error)) << error;
  return child;
}

// Reads `fd` to its end, for at most ten seconds.
std::string readToEnd(int fd) { return zelktest::readToEnd(fd, 10000); }

// Reads from `fd` until `text` has arrived; false after five seconds.
bool readUntil(int fd, std::string &seen, const std::string &text) { return zelktest::readUntil(fd, seen, text, 5000); }

// Writes what it can: the child may have gone.
void sendAll(int fd, const std::string &bytes) { static_cast<void>(zelktest::writeAll(fd, bytes)); }

int finish(Child &child) { return zelktest::finishChild(child); }

void writeFile(const std::string &path, const std::string &bytes) { ASSERT_TRUE(zelktest::writeFile(path, bytes)); }

std::string scratch(const std::string &what) {
  return testing::TempDir() + "zelk-io-" + what + "-" + std::to_string(getpid());
}

// Report number `n` (0 to 86399) and its trace under -c -l: the time of day
// numbers the traces.
std::string report(int n, const std::string &more = "") {
  return R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"1","srce":"G4KVM","dest":"GB7RDG","l2Type":"UI",)" + more +
         R"("time":)" + std::to_string(n) + "}\n";
}
std::string reports(int from, int to) {
  std::string all;
  for (int n = from; n < to; ++n) all += report(n);
  return all;
}

const std::string Banner =
    "\n\"zelktrace\" JSON to AX25 Trace Decoder for ZELK\nVersion 1.0, Copyright (C) 2026 the zelktrace developers\n\n";

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// Bounded waits on a condition, never a sleep as a clock.
constexpr auto ConditionWait = std::chrono::seconds(10);

// True once the pipe `fd` (either end) holds at least `bytes` unread;
// false after ConditionWait.
bool waitUntilPipeHolds(int fd, int bytes) {
  const auto deadline = std::chrono::steady_clock::now() + ConditionWait;
  int held = 0;
  while (ioctl(fd, FIONREAD, &held) != 0 || held < bytes) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

enum class Waiting { InPpoll, Ended, NotSeen, Unknown };

// Whether the child's main thread comes to wait in ppoll(2), the report
// loop's wait for input, as /proc/<pid>/syscall shows a blocked call (its
// number first); or ends first (seen without reaping it). Unknown where
// /proc does not show it.
Waiting waitUntilInPpoll(pid_t pid) {
  const std::string where = "/proc/" + std::to_string(pid) + "/syscall";
  const auto deadline = std::chrono::steady_clock::now() + ConditionWait;
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return Waiting::Ended;
    const std::string call = readFile(where);
    if (call.empty()) return Waiting::Unknown;
    if (std::strtol(call.c_str(), nullptr, 10) == SYS_ppoll) return Waiting::InPpoll;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Waiting::NotSeen;
}

class IoEdges : public testing::Test {
 protected:
  void SetUp() override {
    // The test's own writes may meet a child that has gone.
    std::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    for (const std::string &path : cleanup_) unlink(path.c_str());
  }
  std::string path(const std::string &what) {
    cleanup_.push_back(scratch(what));
    return cleanup_.back();
  }

 private:
  std::vector<std::string> cleanup_;
};

// ---------------------------------------------------------------------------
// Stop signals during a burst.

class StopSignal : public IoEdges, public testing::WithParamInterface<int> {};

// The child decodes a long burst into a capture and a screen the test reads;
// the signal comes mid-burst. The run must end by that signal, and the
// capture must hold whole traces only, in order from the first, at least
// every one the screen showed.
TEST_P(StopSignal, CaptureEndsWithAWholeTraceAndHoldsEveryTraceShown) {
  const int signal = GetParam();
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT's default action dumps core
  const std::string capture = path("signal-capture");
  Child child = start({"-c", "-l", "-o", capture});
  constexpr int Burst = 80000;
  // Input stays open after the burst, so the run can only end by the signal.
  std::thread writer([fd = child.input] { sendAll(fd, reports(0, Burst)); });
  std::string screen;
  ASSERT_TRUE(readUntil(child.output, screen, liveTrace(300)));
  kill(child.pid, signal);
  screen += readToEnd(child.output);
  const int status = zelktest::waitChild(child);
  writer.join();  // its writes fail once the child has gone
  finish(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;

  const std::string captured = readFile(capture);
  std::size_t whole = 0;
  while (whole < Burst &&
         captured.compare(whole * liveTrace(0).size(), liveTrace(0).size(), liveTrace(static_cast<int>(whole))) == 0)
    ++whole;
  EXPECT_EQ(captured.size(), whole * liveTrace(0).size()) << "the capture does not end after a whole trace";
  EXPECT_LT(whole, static_cast<std::size_t>(Burst)) << "the signal came after the burst";
  const std::string head = Banner + "Capturing traces to file '" + capture + "'\n";
  ASSERT_EQ(screen.substr(0, head.size()), head);
  const std::string shown = screen.substr(head.size());
  EXPECT_EQ(captured.substr(0, shown.size()), shown) << "the screen showed a trace the capture lacks";
}

// The signal comes while the run is in the middle of a block of input it has
// read: the capture, a FIFO the test holds full, has stopped the run halfway
// through the block's reports. Every report of that block has been read and
// is counted as read, so every one is decoded and captured before the run
// ends by the signal.
TEST_P(StopSignal, EveryReportOfTheBlockInHandIsDecoded) {
  const int signal = GetParam();
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // Whole reports, less than the pipe and the loop's input block hold, so
  // that one read takes them all; under -j their traces are some 100 KiB.
  std::string input;
  int count = 0;
  for (; input.size() + report(count).size() < 60000; ++count) input += report(count);
  const std::string reference = path("block-reference");
  const std::string in = path("block-input");
  writeFile(in, input);
  Child whole = start({"-c", "-l", "-j", "-o", reference}, fromPath(in, O_RDONLY), fromPath("/dev/null", O_WRONLY));
  ASSERT_TRUE(exitedWith(finish(whole), 0));

  const std::string fifo = path("block-fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int captured = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(captured, 0);
  constexpr int Small = 4096;
  ASSERT_EQ(fcntl(captured, F_SETPIPE_SZ, Small), Small);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_TRUE(zelktest::writeAll(ends[1], input));  // there before the first read
  Child child = start({"-c", "-l", "-j", "--stats", "-o", fifo}, fromFd(ends[0]), fromPath("/dev/null", O_WRONLY));
  close(ends[0]);
  child.input = ends[1];  // stays open: only the signal ends the run
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int held = 0;
  while ((ioctl(captured, FIONREAD, &held) != 0 || held < Small) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(held, Small) << "the capture's first block never came";
  kill(child.pid, signal);
  // Room for the rest of the capture, well within the grace after the signal.
  fcntl(captured, F_SETPIPE_SZ, 1 << 20);
  const std::string capture = readToEnd(captured);
  close(captured);
  const std::string errors = readToEnd(child.error);
  const int status = finish(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
  EXPECT_EQ(errors.substr(0, errors.find(" traced")), "zelktrace: read " + std::to_string(input.size()) + " bytes, " +
                                                          std::to_string(count) + " reports: " + std::to_string(count))
      << errors;
  EXPECT_TRUE(capture == readFile(reference))
      << "the capture holds " << capture.size() << " bytes of " << readFile(reference).size();
}

INSTANTIATE_TEST_SUITE_P(Each, StopSignal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int> &param) {
                           return std::string(sigabbrev_np(param.param));
                         });

// Under nohup SIGHUP is ignored when the program starts; it must stay so.
TEST_F(IoEdges, SignalIgnoredAtStartStaysIgnored) {
  std::signal(SIGHUP, SIG_IGN);
  Child child = start({"-c", "-l"});
  std::signal(SIGHUP, SIG_DFL);
  std::string screen;
  sendAll(child.input, report(1));
  ASSERT_TRUE(readUntil(child.output, screen, liveTrace(1)));
  kill(child.pid, SIGHUP);
  sendAll(child.input, report(2));
  ASSERT_TRUE(readUntil(child.output, screen, liveTrace(2)));
  EXPECT_TRUE(exitedWith(finish(child), 0));
}

// ---------------------------------------------------------------------------
// Outputs and input that fail: one line on standard error per stream, the
// run goes on while an output remains, status 1.

struct FailureCase {
  const char *name;
  bool capture;        // -o to a scratch file
  bool captureIsFull;  // ... or to /dev/full
  const char *screen;  // standard output: a path, or nullptr for a scratch file
  const char *input;   // standard input: a path, or nullptr for a burst of reports
  const char *stderrLine;
  bool screenGetsTraces;
  bool captureGetsTraces;
};

void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }

class FailingStream : public IoEdges, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailingStream, SaidOnceTheRunGoesOnAndEndsWithStatusOne) {
  const FailureCase &c = GetParam();
  constexpr int Count = 4000;  // several blocks of output, so several writes fail
  const std::string input = path("fail-input");
  const std::string screen = path("fail-screen");
  const std::string capture = c.captureIsFull ? std::string("/dev/full") : path("fail-capture");
  writeFile(input, reports(0, Count));
  std::vector<std::string> args{"-c", "-l"};
  if (c.capture || c.captureIsFull) args.insert(args.end(), {"-o", capture});
  Child child = start(args, fromPath(c.input != nullptr ? c.input : input, O_RDONLY),
                      fromPath(c.screen != nullptr ? c.screen : screen, O_WRONLY | O_CREAT | O_TRUNC));
  const std::string errors = readToEnd(child.error);
  EXPECT_TRUE(exitedWith(finish(child), 1));
  EXPECT_EQ(errors, c.stderrLine);
  const std::string head =
      Banner + (c.capture || c.captureIsFull ? "Capturing traces to file '" + capture + "'\n" : "");
  if (c.screen == nullptr) {
    EXPECT_EQ(readFile(screen), head + (c.screenGetsTraces ? liveTraces(0, Count) : ""));
  }
  if (c.capture) {
    EXPECT_EQ(readFile(capture), c.captureGetsTraces ? liveTraces(0, Count) : "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingStream,
    testing::Values(FailureCase{"CaptureFull", false, true, nullptr, nullptr,
                                "zelktrace: writing capture file '/dev/full': No space left on device\n", true, false},
                    FailureCase{"ScreenFull", false, false, "/dev/full", nullptr,
                                "zelktrace: writing standard output: No space left on device\n", false, false},
                    FailureCase{"ScreenFullWithCapture", true, false, "/dev/full", nullptr,
                                "zelktrace: writing standard output: No space left on device\n", false, true},
                    FailureCase{"InputIsADirectory", false, false, nullptr, "/",
                                "zelktrace: reading standard input: Is a directory\n", false, false}),
    [](const testing::TestParamInfo<FailureCase> &param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Opening the capture file.

// The input file named as the capture, directly or through a second name:
// refused before anything is emptied.
TEST_F(IoEdges, CaptureThatIsTheInputFileIsRefused) {
  const std::string input = path("same-input");
  const std::string link = path("same-link");
  writeFile(input, reports(0, 3));
  ASSERT_EQ(::link(input.c_str(), link.c_str()), 0);
  for (const std::string &name : {input, link}) {
    Child child = start({"-c", "-o", name}, fromPath(input, O_RDONLY));
    const std::string screen = readToEnd(child.output);
    const std::string errors = readToEnd(child.error);
    EXPECT_TRUE(exitedWith(finish(child), 255)) << name;
    EXPECT_EQ(screen, Banner + "Can't open capture file '" + name + "'\n");
    EXPECT_EQ(errors, "zelktrace: can't open capture file '" + name + "': it is the standard input\n");
    EXPECT_EQ(readFile(input), reports(0, 3));
  }
}

TEST_F(IoEdges, UnopenableCaptureSaysWhyOnStandardError) {
  const std::string name = "/nonexistent-zelktrace-dir/capture.log";
  Child child = start({"-c", "-o", name}, fromPath("/dev/null", O_RDONLY));
  const std::string screen = readToEnd(child.output);
  const std::string errors = readToEnd(child.error);
  EXPECT_TRUE(exitedWith(finish(child), 255));
  EXPECT_EQ(screen, Banner + "Can't open capture file '" + name + "'\n");
  EXPECT_EQ(errors, "zelktrace: can't open capture file '" + name + "': No such file or directory\n");
}

// A capture that is a FIFO nobody reads yet: open(2) waits for a reader. A
// stop signal during that wait ends the run by the signal, with the banner
// shown and no failure said: nothing failed, the user ended the run.
TEST_F(IoEdges, StopSignalWhileTheCaptureOpensEndsTheRunByTheSignal) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    const std::string fifo = path(std::string("open-fifo-") + sigabbrev_np(signal));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Child child = start({"-c", "-o", fifo}, fromPath("/dev/null", O_RDONLY));
    // Asleep in the open: the only wait of the start-up.
    const std::string stat = "/proc/" + std::to_string(child.pid) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string state;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string line = readFile(stat);
      const std::size_t paren = line.rfind(')');
      state = paren != std::string::npos && paren + 2 < line.size() ? line.substr(paren + 2, 1) : "";
      if (state == "S") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(state, "S") << "the run never waited for the FIFO's reader";
    kill(child.pid, signal);
    const std::string screen = readToEnd(child.output);
    const std::string errors = readToEnd(child.error);
    const int status = finish(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << sigabbrev_np(signal) << ": status " << status;
    EXPECT_EQ(screen, Banner);
    EXPECT_EQ(errors, "");
  }
}

// Log rotation by copy and truncate: the next traces land at the front of
// the emptied file, with no hole of zero bytes before them.
TEST_F(IoEdges, CaptureTruncatedFromOutsideHasNoHole) {
  const std::string capture = path("rotated");
  Child child = start({"-c", "-l", "-o", capture});
  std::string screen;
  sendAll(child.input, reports(0, 50));
  ASSERT_TRUE(readUntil(child.output, screen, liveTrace(49)));
  ASSERT_EQ(readFile(capture), liveTraces(0, 50));  // flushed with the screen as input idled
  ASSERT_EQ(truncate(capture.c_str(), 0), 0);
  sendAll(child.input, reports(50, 60));
  ASSERT_TRUE(readUntil(child.output, screen, liveTrace(59)));
  EXPECT_TRUE(exitedWith(finish(child), 0));
  EXPECT_EQ(readFile(capture), liveTraces(50, 60));
}

// ---------------------------------------------------------------------------
// Non-blocking and closed standard descriptors.

// The producer set its pipe non-blocking and writes the first report late:
// the run waits for it instead of taking EAGAIN for the end.
TEST_F(IoEdges, NonBlockingInputWaitsForALateFirstReport) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  Child child = start({"-c", "-l"}, fromFd(ends[0]));
  close(ends[0]);
  child.input = ends[1];
  const Waiting waiting = waitUntilInPpoll(child.pid);
  ASSERT_NE(waiting, Waiting::Ended) << "the run ended before any input came";
  if (waiting == Waiting::Unknown) GTEST_SKIP() << "/proc does not show where the run waits";
  ASSERT_EQ(waiting, Waiting::InPpoll) << "the run never came to wait for its input";
  int status = 0;
  ASSERT_EQ(waitpid(child.pid, &status, WNOHANG), 0) << "the run ended before any input came";
  std::string screen;
  sendAll(child.input, report(1));
  ASSERT_TRUE(readUntil(child.output, screen, liveTrace(1)));
  EXPECT_TRUE(exitedWith(finish(child), 0));
  EXPECT_EQ(screen, Banner + liveTrace(1));
}

// Starts `-c -l` on 3000 reports from `input` with standard output a small
// non-blocking pipe, and returns once nobody has read it until it filled,
// so that the run meets EAGAIN.
void startOnAFullNonBlockingPipe(const std::string &input, Child &child) {
  writeFile(input, reports(0, 3000));
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  constexpr int Small = 4096;
  ASSERT_EQ(fcntl(ends[1], F_SETPIPE_SZ, Small), Small);
  child = start({"-c", "-l"}, fromPath(input, O_RDONLY), fromFd(ends[1]));
  close(ends[1]);
  child.output = ends[0];
  ASSERT_TRUE(waitUntilPipeHolds(child.output, Small)) << "the output pipe never filled";
}

// A small non-blocking output pipe that nobody reads for a while fills up;
// once it drains, every byte arrives and the run ends well.
TEST_F(IoEdges, NonBlockingOutputThatFillsLosesNothing) {
  Child child;
  ASSERT_NO_FATAL_FAILURE(startOnAFullNonBlockingPipe(path("nonblocking-input"), child));
  const std::string screen = readToEnd(child.output);
  const std::string errors = readToEnd(child.error);
  EXPECT_TRUE(exitedWith(finish(child), 0));
  EXPECT_EQ(screen, Banner + liveTraces(0, 3000));
  EXPECT_EQ(errors, "");
}

// While the run waits for that full output, SIGUSR1 still writes the
// summary line at once, and the wait goes on.
TEST_F(IoEdges, SummarySignalWhileWaitingForANonBlockingOutput) {
  Child child;
  ASSERT_NO_FATAL_FAILURE(startOnAFullNonBlockingPipe(path("nonblocking-summary-input"), child));
  kill(child.pid, SIGUSR1);
  std::string errors;
  EXPECT_TRUE(readUntil(child.error, errors, "\n")) << "no summary line while the output was full";
  EXPECT_EQ(errors.rfind("zelktrace: read ", 0), 0U) << errors;
  const std::string screen = readToEnd(child.output);
  EXPECT_TRUE(exitedWith(finish(child), 0));
  EXPECT_EQ(screen, Banner + liveTraces(0, 3000));
}

// With standard output closed at start the capture must not become
// descriptor 1 and receive every trace twice.
TEST_F(IoEdges, ClosedStandardOutputIsNotTheCapture) {
  const std::string input = path("closed-input");
  const std::string capture = path("closed-capture");
  writeFile(input, reports(0, 3));
  Child child = start({"-c", "-l", "-o", capture}, fromPath(input, O_RDONLY), closedStream());
  EXPECT_TRUE(exitedWith(finish(child), 0));
  EXPECT_EQ(readFile(capture), liveTraces(0, 3));
}

// ---------------------------------------------------------------------------
// A terminal given colour gets the plain colour back at the end.

struct Terminal {
  int master = -1;
  int slave = -1;
};

std::optional<Terminal> openTerminal() {
  Terminal t;
  t.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0) return std::nullopt;
  const char *name = ptsname(t.master);
  if (name == nullptr || (t.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) return std::nullopt;
  return t;
}

const std::string Plain = "\033[0m";
const std::string Radio = R"("isRF":true,"dirn":"rcvd",)";

TEST_F(IoEdges, ColouredTerminalEndsWithThePlainColour) {
  struct Case {
    std::vector<std::string> args;
    int signal;  // 0: the input ends
    bool reset;
  };
  for (const Case &c : {Case{{"-l"}, 0, true}, Case{{"-l"}, SIGTERM, true}, Case{{"-c", "-l"}, 0, false}}) {
    const std::optional<Terminal> terminal = openTerminal();
    if (!terminal) GTEST_SKIP() << "no pseudo-terminal available";
    Child child = start(c.args, pipeEnd(), fromFd(terminal->slave));
    close(terminal->slave);
    std::string screen;
    sendAll(child.input, report(1, Radio));
    ASSERT_TRUE(readUntil(terminal->master, screen, "<UI>"));
    if (c.signal != 0)
      kill(child.pid, c.signal);
    else
      zelktest::closeInput(child);
    int status = 0;
    screen += readToEnd(terminal->master);
    close(terminal->master);
    status = finish(child);
    if (c.signal != 0)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
    else
      EXPECT_TRUE(exitedWith(status, 0));
    if (c.reset) {
      EXPECT_NE(screen.find("\033[92m"), std::string::npos);
      ASSERT_GE(screen.size(), Plain.size());
      EXPECT_EQ(screen.substr(screen.size() - Plain.size()), Plain);
    } else {
      EXPECT_EQ(screen.find('\033'), std::string::npos);
    }
  }
}

}  // namespace
