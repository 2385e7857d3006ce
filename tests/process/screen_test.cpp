// The running process with a screen that stops taking text: with a capture
// the run goes on and the screen misses whole traces, said so; without one
// the screen holds the run back; stop signals end a stalled run either way;
// a capture that is the screen's own file is refused.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/reports.h"

namespace {

using reports::liveReport;
using reports::liveReports;
using reports::liveTrace;
using reports::liveTraces;
using zelktest::Child;

// Generous bounds that only tell a hang from a run that is merely slow (a
// sanitizer build on a busy machine); no test asserts a speed.
constexpr int HangMs = 30000;
constexpr int PollMs = 5;

// A stall overflows the screen queue (a few MiB) and whatever the pipe or
// terminal holds: 80000 traces of -c -l are about 3 MB.
constexpr int StallReports = 80000;

const std::string Banner =
    "\n\"zelktrace\" JSON to AX25 Trace Decoder for ZELK\nVersion 1.0, Copyright (C) 2026 the zelktrace developers\n\n";
const std::string MarkerTail = " traces not shown: the screen fell behind; the capture file has them all]\n";

std::string marker(long count) { return "[" + std::to_string(count) + MarkerTail; }

std::string captureHead(const std::string &capture) { return Banner + "Capturing traces to file '" + capture + "'\n"; }

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
bool killedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

// Waits for the child to end; on a hang, kills it and returns nothing.
std::optional<int> waitForExit(Child &child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) break;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      child.pid = -1;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
  }
  child.pid = -1;
  return status;
}

// Writes all of `bytes` into the child's input; false when it stops taking
// them (a run held up by its screen never reads its input to the end).
bool sendAll(int fd, const std::string &bytes) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);  // our own end of the pipe
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd room{.fd = fd, .events = POLLOUT, .revents = 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(&room, 1, static_cast<int>(left.count())) < 0) return false;
  }
  return true;
}

// Waits until the file holds `size` bytes; its text, or what it holds at
// the hang bound.
std::string waitForFile(const std::string &path, std::size_t size) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs);
  struct stat file {};
  while ((stat(path.c_str(), &file) != 0 || static_cast<std::size_t>(file.st_size) < size) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
  return zelktest::readFile(path);
}

// Bytes waiting to be read on our end of the screen.
int waiting(int fd) {
  int bytes = 0;
  return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : 0;
}

// A pseudo-terminal in raw mode (no CR added before LF), as the stand-in
// for a terminal whose user has stopped reading: an ssh session frozen, a
// tab suspended.
struct Terminal {
  int master = -1;
  std::string slave;
};

std::optional<Terminal> openTerminal() {
  Terminal t;
  t.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0 || ptsname(t.master) == nullptr)
    return std::nullopt;
  t.slave = ptsname(t.master);
  const int slave = open(t.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return std::nullopt;
  termios mode{};
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  close(slave);
  return t;
}

// What a terminal's master side holds ready once the terminal has stopped
// taking text (the line discipline's buffer). A pipe holds up to its size,
// but less once its pages are partly filled by writes of odd sizes.
constexpr int TerminalFullBytes = 4095;
constexpr int PipeFullShare = 2;  // a pipe is taken as full at half its size

// The program with its input on a pipe and its screen on a pipe or a
// terminal, neither of which the test reads until it chooses to.
class StalledScreen : public testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);  // the test's writes may meet a child that has gone
    setenv("TZ", "UTC", 1);
  }
  void TearDown() override {
    if (child_.pid > 0) {
      kill(child_.pid, SIGKILL);
      zelktest::finishChild(child_);
    }
    zelktest::closeInput(child_);
    zelktest::closeOutput(child_);
    if (terminal_) close(terminal_->master);
    for (const std::string &path : cleanup_) unlink(path.c_str());
  }

  std::string scratch(const std::string &stem) {
    cleanup_.push_back(zelktest::scratchFile(testing::TempDir(), "zelk-screen-" + stem));
    return cleanup_.back();
  }

  // Starts the program; false (with the test skipped) when no terminal can
  // be had.
  bool start(std::vector<std::string> args, bool onTerminal, const std::string &error = "") {
    zelktest::Redirect redirect{.input = "", .output = "", .error = error};
    if (onTerminal) {
      terminal_ = openTerminal();
      if (!terminal_) return false;
      redirect.output = terminal_->slave;
    }
    args.insert(args.begin(), ZELKTRACE_BINARY);
    std::string why;
    EXPECT_TRUE(zelktest::spawnChild(args, redirect, child_, why)) << why;
    return child_.pid > 0;
  }

  // Our end of the screen.
  int screen() const { return terminal_ ? terminal_->master : child_.output; }

  // True once the screen holds about all it can. Only the moment of a
  // signal hangs on it, never a result: the program must end by a signal
  // the same whether its write has blocked yet or not.
  bool screenFull() const {
    if (terminal_) return waiting(screen()) >= TerminalFullBytes;
    return waiting(screen()) >= fcntl(screen(), F_GETPIPE_SZ) / PipeFullShare;
  }

  bool waitUntilScreenFull() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs);
    while (!screenFull())
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
    return true;
  }

  // True once the run has stopped reading its input: the input pipe holds
  // about all it can, and the run's count of bytes read (rchar in
  // /proc/<pid>/io) is the same at two looks a poll apart. A run that read
  // on would never keep that count while its input waits; false after
  // HangMs, or at once where /proc does not show the count.
  bool waitUntilInputHeldBack() const {
    const std::string io = "/proc/" + std::to_string(child_.pid) + "/io";
    const int full = fcntl(child_.input, F_GETPIPE_SZ) / PipeFullShare;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs);
    std::string before;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = zelktest::readFile(io);
      const std::size_t at = text.find("rchar:");
      if (at == std::string::npos) return false;
      const std::string count = text.substr(at, text.find('\n', at) - at);
      const bool inputFull = waiting(child_.input) >= full;
      if (inputFull && count == before) return true;
      before = inputFull ? count : "";
      std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
    }
    return false;
  }

  // Everything still on the screen, once the child has ended.
  // Feeds the stalled run more reports than the screen and the pipes between
  // can hold, checks that the run stopped reading while its screen was
  // stalled, then drains the screen and expects every trace after `head`.
  void expectHeldBack(const std::string &head, int status, const std::string &errors = "");
  std::string restOfScreen() {
    std::string rest = zelktest::readAll(screen());
    return rest;
  }

  Child child_;
  std::optional<Terminal> terminal_;

 private:
  std::vector<std::string> cleanup_;
};

// Checks that `screen` is `head`, traces 0 to k-1, one line saying how many
// traces were not shown, and every trace after those up to `end`. Returns
// how many were not shown.
long expectOneGap(const std::string &screen, const std::string &head, int end) {
  EXPECT_EQ(screen.compare(0, head.size(), head), 0) << "the screen does not begin with the start-up lines";
  const std::size_t traceSize = liveTrace(0).size();
  const std::size_t at = screen.find('[', head.size());
  if (at == std::string::npos) {
    ADD_FAILURE() << "no line says that traces were not shown";
    return 0;
  }
  const std::size_t shown = (at - head.size()) / traceSize;
  EXPECT_EQ(screen.substr(head.size(), at - head.size()), liveTraces(0, static_cast<int>(shown)))
      << "the screen's traces before the gap are not the first ones, whole and in order";
  std::smatch line;
  const std::string rest = screen.substr(at);
  if (!std::regex_search(rest, line, std::regex(R"(^\[([0-9]+) traces not shown: [^\n]*\n)"))) {
    ADD_FAILURE() << "the gap's line is not the expected one: " << rest.substr(0, 100);
    return 0;
  }
  const long missed = std::stol(line[1].str());
  EXPECT_EQ(line[0].str(), marker(missed));
  const int resume = static_cast<int>(shown) + static_cast<int>(missed);
  EXPECT_EQ(rest.substr(line[0].str().size()), liveTraces(resume, end))
      << "after the gap's line the screen does not show every later trace: " << shown << " shown, " << missed
      << " not shown";
  EXPECT_GT(shown, 0U);
  EXPECT_GT(missed, 0);
  return missed;
}

// ---------------------------------------------------------------------------
// A capture and a stalled screen.

class StallWithCapture : public StalledScreen, public testing::WithParamInterface<bool> {};

// The screen stops taking text for two bursts. The run reads all its input
// and the capture grows with each burst; once the screen is read again and
// has caught up, the next trace comes after one line that says how many it
// missed, and every later trace follows.
TEST_P(StallWithCapture, CaptureGoesOnAndTheScreenSaysWhatItMissed) {
  const bool onTerminal = GetParam();
  const std::string capture = scratch("capture");
  if (!start({"-c", "-l", "-o", capture}, onTerminal)) GTEST_SKIP() << "no pseudo-terminal available";
  constexpr int Half = StallReports / 2;
  ASSERT_TRUE(sendAll(child_.input, liveReports(0, Half))) << "the run stopped reading while the screen stalled";
  const std::string first = liveTraces(0, Half);
  ASSERT_EQ(waitForFile(capture, first.size()), first) << "the capture did not get every trace during the stall";
  ASSERT_TRUE(sendAll(child_.input, liveReports(Half, StallReports)));
  const std::string both = liveTraces(0, StallReports);
  ASSERT_EQ(waitForFile(capture, both.size()), both) << "the capture stopped growing during the stall";

  // The screen is read again. Reports keep coming, one at a time, until the
  // screen has caught up and says what it missed: those that came while it
  // was still catching up are among the missed.
  std::string seen;
  int next = StallReports;
  constexpr int MostReports = 86400;  // the time stamps of a day
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs);
  while (seen.find(MarkerTail) == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the screen never said what it missed";
    ASSERT_LT(next, MostReports);
    ASSERT_TRUE(sendAll(child_.input, liveReport(next++)));
    zelktest::readUntil(screen(), seen, MarkerTail, 100);
  }
  constexpr int Later = 100;
  ASSERT_TRUE(sendAll(child_.input, liveReports(next, next + Later)));
  next += Later;
  ASSERT_TRUE(zelktest::readUntil(screen(), seen, liveTrace(next - 1), HangMs)) << "a later trace was not shown";

  zelktest::closeInput(child_);
  const std::optional<int> status = waitForExit(child_);
  ASSERT_TRUE(status) << "the run did not end at the end of its input";
  EXPECT_TRUE(exitedWith(*status, 0)) << "status " << *status;
  seen += restOfScreen();
  expectOneGap(seen, captureHead(capture), next);
  EXPECT_EQ(zelktest::readFile(capture), liveTraces(0, next)) << "the capture lacks traces or has the gap's line";
}

// On a quiet channel no later report comes to carry the line: it is written
// as soon as the screen has taken everything queued before it.
TEST_P(StallWithCapture, TheScreenSaysWhatItMissedWithoutALaterReport) {
  const bool onTerminal = GetParam();
  const std::string capture = scratch("capture");
  if (!start({"-c", "-l", "-o", capture}, onTerminal)) GTEST_SKIP() << "no pseudo-terminal available";
  ASSERT_TRUE(sendAll(child_.input, liveReports(0, StallReports)));
  const std::string all = liveTraces(0, StallReports);
  ASSERT_EQ(waitForFile(capture, all.size()), all);
  // The input stays open and idle while the screen is read again.
  std::string seen;
  ASSERT_TRUE(zelktest::readUntil(screen(), seen, MarkerTail, HangMs)) << "the screen never said what it missed";
  zelktest::closeInput(child_);
  const std::optional<int> status = waitForExit(child_);
  ASSERT_TRUE(status);
  EXPECT_TRUE(exitedWith(*status, 0)) << "status " << *status;
  seen += restOfScreen();
  expectOneGap(seen, captureHead(capture), StallReports);
  EXPECT_EQ(seen.substr(seen.size() - MarkerTail.size()), MarkerTail);
}

// At the end of input the run waits for the screen to take everything
// queued, and then says what it missed.
TEST_P(StallWithCapture, EndOfInputWaitsForTheScreen) {
  const bool onTerminal = GetParam();
  const std::string capture = scratch("capture");
  if (!start({"-c", "-l", "-o", capture}, onTerminal)) GTEST_SKIP() << "no pseudo-terminal available";
  ASSERT_TRUE(sendAll(child_.input, liveReports(0, StallReports)));
  const std::string all = liveTraces(0, StallReports);
  ASSERT_EQ(waitForFile(capture, all.size()), all);
  zelktest::closeInput(child_);
  // Read only now: a run that had not waited would have left the queue unshown.
  std::string seen;
  ASSERT_TRUE(zelktest::readUntil(screen(), seen, MarkerTail, HangMs)) << "the screen never said what it missed";
  const std::optional<int> status = waitForExit(child_);
  ASSERT_TRUE(status);
  EXPECT_TRUE(exitedWith(*status, 0)) << "status " << *status;
  seen += restOfScreen();
  // The gap runs to the last trace: the line ends the screen.
  expectOneGap(seen, captureHead(capture), StallReports);
  EXPECT_EQ(seen.substr(seen.size() - MarkerTail.size()), MarkerTail);
}

INSTANTIATE_TEST_SUITE_P(Screen, StallWithCapture, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &param) {
                           return std::string(param.param ? "Terminal" : "Pipe");
                         });

// Waits until the file holds `lines` whole lines; its text.
std::string waitForLines(const std::string &path, long lines) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs);
  std::string text = zelktest::readFile(path);
  while (std::count(text.begin(), text.end(), '\n') < lines && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
    text = zelktest::readFile(path);
  }
  return text;
}

// The run waits for its stalled screen: at the end of its input, or for
// room once the capture has failed and the screen is the only output left
// (true). SIGUSR1 writes the summary line then, each time, and the wait
// goes on.
class SummaryWhileWaiting : public StalledScreen, public testing::WithParamInterface<bool> {};

TEST_P(SummaryWhileWaiting, EachSignalWritesTheLineAndTheWaitGoesOn) {
  const bool captureFails = GetParam();
  const std::string errors = scratch("errors");
  const std::string capture = captureFails ? std::string("/dev/full") : scratch("capture");
  ASSERT_TRUE(start({"-c", "-l", "-o", capture}, false, errors));
  const std::string input = liveReports(0, StallReports);
  std::thread feeder;
  std::string said;
  if (captureFails) {
    // Held back by its screen once the capture has gone, the run stops
    // reading: the feeder blocks, and ends the input once it is through.
    const int fd = child_.input;
    child_.input = -1;
    feeder = std::thread([fd, &input] {
      zelktest::writeAll(fd, input);
      close(fd);
    });
    said = "zelktrace: writing capture file '/dev/full': No space left on device\n";
    ASSERT_EQ(waitForLines(errors, 1), said);
    ASSERT_TRUE(waitUntilScreenFull());
  } else {
    ASSERT_TRUE(sendAll(child_.input, input));
    const std::string all = liveTraces(0, StallReports);
    ASSERT_EQ(waitForFile(capture, all.size()), all);
    zelktest::closeInput(child_);
  }
  const long before = captureFails ? 1 : 0;
  for (long asked = 1; asked <= 2; ++asked) {
    kill(child_.pid, SIGUSR1);
    const std::string text = waitForLines(errors, before + asked);
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), before + asked) << "SIGUSR1 number " << asked << ": " << text;
    EXPECT_EQ(text.rfind("zelktrace: read "), text.rfind('\n', text.size() - 2) + 1) << text;
  }
  EXPECT_EQ(waitpid(child_.pid, nullptr, WNOHANG), 0) << "the run ended on SIGUSR1";
  restOfScreen();  // to its end: the run ends once the screen has taken everything
  if (feeder.joinable()) feeder.join();
  const std::optional<int> status = waitForExit(child_);
  ASSERT_TRUE(status);
  EXPECT_TRUE(exitedWith(*status, captureFails ? 1 : 0)) << "status " << *status;
}

INSTANTIATE_TEST_SUITE_P(Screen, SummaryWhileWaiting, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &param) {
                           return std::string(param.param ? "ForRoomAfterTheCaptureFailed" : "AtTheEndOfInput");
                         });

// ---------------------------------------------------------------------------
// Stop signals during a stall.

struct StopCase {
  const char *name;
  int signal;
  bool capture;
  bool terminal;
  bool inputEnded;  // the run is waiting at the end of input for the screen
};

void PrintTo(const StopCase &c, std::ostream *out) { *out << c.name; }

class StopDuringStall : public StalledScreen, public testing::WithParamInterface<StopCase> {};

// The run ends promptly by the signal (the bound is only a hang detector),
// the capture holds every trace of every report read, and the screen got
// only text of whole traces in order, as much as it took.
TEST_P(StopDuringStall, EndsByTheSignalWithTheCaptureComplete) {
  const StopCase &c = GetParam();
  const std::string capture = c.capture ? scratch("capture") : "";
  std::vector<std::string> args{"-c", "-l"};
  if (c.capture) args.insert(args.end(), {"-o", capture});
  if (!start(args, c.terminal)) GTEST_SKIP() << "no pseudo-terminal available";
  const std::string input = liveReports(0, StallReports);
  std::thread feeder;
  if (c.capture) {
    ASSERT_TRUE(sendAll(child_.input, input));
    const std::string all = liveTraces(0, StallReports);
    ASSERT_EQ(waitForFile(capture, all.size()), all);
    if (c.inputEnded) zelktest::closeInput(child_);
  } else {
    // Held back by its screen, the run stops reading: the feeder blocks
    // until the run ends.
    feeder = std::thread([fd = child_.input, &input] { zelktest::writeAll(fd, input); });
    ASSERT_TRUE(waitUntilScreenFull());
  }
  kill(child_.pid, c.signal);
  const std::optional<int> status = waitForExit(child_);
  if (feeder.joinable()) feeder.join();
  ASSERT_TRUE(status) << "the run did not end on the signal with its screen stalled";
  EXPECT_TRUE(killedBy(*status, c.signal)) << "status " << *status;
  const std::string head = c.capture ? captureHead(capture) : Banner;
  const std::string shown = restOfScreen();
  const std::string whole = head + liveTraces(0, StallReports);
  EXPECT_EQ(whole.compare(0, shown.size(), shown), 0) << "the screen got more or other than the traces in order";
  if (c.capture) {
    EXPECT_EQ(zelktest::readFile(capture), liveTraces(0, StallReports));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StopDuringStall,
                         testing::Values(StopCase{"IntPipe", SIGINT, false, false, false},
                                         StopCase{"TermPipe", SIGTERM, false, false, false},
                                         StopCase{"IntTerminal", SIGINT, false, true, false},
                                         StopCase{"TermTerminal", SIGTERM, false, true, false},
                                         StopCase{"IntPipeCapture", SIGINT, true, false, false},
                                         StopCase{"TermPipeCapture", SIGTERM, true, false, false},
                                         StopCase{"IntTerminalCapture", SIGINT, true, true, false},
                                         StopCase{"TermTerminalCapture", SIGTERM, true, true, false},
                                         StopCase{"IntPipeCaptureInputEnded", SIGINT, true, false, true},
                                         StopCase{"TermTerminalCaptureInputEnded", SIGTERM, true, true, true}),
                         [](const testing::TestParamInfo<StopCase> &param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Standard error on the same stalled terminal, one open file description
// for both, as in an ssh session.

struct SharedCase {
  const char *name;
  bool capture;
  int signal;
};

void PrintTo(const SharedCase &c, std::ostream *out) { *out << c.name; }

class StderrOnTheStalledScreen : public StalledScreen, public testing::WithParamInterface<SharedCase> {
 protected:
  // Starts the program with standard output and standard error on one
  // descriptor of the terminal.
  bool startShared(std::vector<std::string> args) {
    terminal_ = openTerminal();
    if (!terminal_) return false;
    const int slave = open(terminal_->slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return false;
    args.insert(args.begin(), ZELKTRACE_BINARY);
    std::string why;
    EXPECT_TRUE(
        zelktest::spawnChild(args, zelktest::pipeEnd(), zelktest::fromFd(slave), zelktest::fromFd(slave), child_, why))
        << why;
    close(slave);
    return child_.pid > 0;
  }

  // Output stopped, as by Ctrl-S: the terminal takes not one byte more,
  // however little a write asks to put in (a full terminal may still have
  // room for a short line).
  void stopOutput() {
    stopped_ = open(terminal_->slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(stopped_, 0);
    ASSERT_EQ(tcflow(stopped_, TCOOFF), 0);
  }

  void TearDown() override {
    StalledScreen::TearDown();
    if (stopped_ >= 0) close(stopped_);
  }

 private:
  int stopped_ = -1;
};

// With a capture, SIGUSR1 queues its line and the run reads and captures
// on; a stop signal then ends the run by that signal, --stats line and all.
// Without one, the screen holds the run back, and the stop signal still
// ends it, though the --stats line cannot be written.
TEST_P(StderrOnTheStalledScreen, NeitherTheSummaryNorAStopWaitsForIt) {
  const SharedCase &c = GetParam();
  const std::string capture = c.capture ? scratch("capture") : "";
  std::vector<std::string> args{"-c", "-l", "--stats"};
  if (c.capture) args.insert(args.end(), {"-o", capture});
  if (!startShared(args)) GTEST_SKIP() << "no pseudo-terminal available";
  const std::string input = liveReports(0, StallReports);
  std::thread feeder;
  constexpr int More = 100;
  if (c.capture) {
    ASSERT_TRUE(sendAll(child_.input, input));
    ASSERT_TRUE(waitForFile(capture, liveTraces(0, StallReports).size()) == liveTraces(0, StallReports));
    stopOutput();
    kill(child_.pid, SIGUSR1);
    ASSERT_TRUE(sendAll(child_.input, liveReports(StallReports, StallReports + More)));
    const std::string all = liveTraces(0, StallReports + More);
    // Whole streams of traces: a mismatch is reported without dumping them.
    ASSERT_TRUE(waitForFile(capture, all.size()) == all) << "the capture stopped growing after SIGUSR1";
  } else {
    feeder = std::thread([fd = child_.input, &input] { zelktest::writeAll(fd, input); });
    ASSERT_TRUE(waitUntilScreenFull());
    stopOutput();
    kill(child_.pid, SIGUSR1);
  }
  kill(child_.pid, c.signal);
  const std::optional<int> status = waitForExit(child_);
  if (feeder.joinable()) feeder.join();
  ASSERT_TRUE(status) << "the run did not end on the signal with standard error stalled";
  EXPECT_TRUE(killedBy(*status, c.signal)) << "status " << *status;
  if (c.capture) {
    EXPECT_TRUE(zelktest::readFile(capture) == liveTraces(0, StallReports + More));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StderrOnTheStalledScreen,
                         testing::Values(SharedCase{"IntCapture", true, SIGINT},
                                         SharedCase{"TermCapture", true, SIGTERM},
                                         SharedCase{"IntNoCapture", false, SIGINT},
                                         SharedCase{"TermNoCapture", false, SIGTERM}),
                         [](const testing::TestParamInfo<SharedCase> &param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Without a capture the screen holds the run back, and misses nothing.

void StalledScreen::expectHeldBack(const std::string &head, int status, const std::string &errors) {
  const std::string input = liveReports(0, StallReports);
  std::atomic<bool> allSent{false};
  std::thread feeder([fd = child_.input, &input, &allSent] { allSent = zelktest::writeAll(fd, input); });
  ASSERT_TRUE(waitUntilScreenFull());
  if (!errors.empty()) {
    ASSERT_TRUE(waitForFile(errors, 1).size() > 0) << "the capture's failure was not said";
  }
  ASSERT_TRUE(waitUntilInputHeldBack()) << "the run did not stop reading while its screen was stalled";
  EXPECT_FALSE(allSent) << "the run read all its input while its screen was stalled";
  std::string seen;
  const bool arrived = zelktest::readUntil(screen(), seen, liveTrace(StallReports - 1), HangMs);
  feeder.join();
  ASSERT_TRUE(arrived);
  zelktest::closeInput(child_);
  const std::optional<int> ended = waitForExit(child_);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(exitedWith(*ended, status)) << "status " << *ended;
  seen += restOfScreen();
  // Whole streams of traces: a mismatch is reported without dumping them.
  EXPECT_TRUE(seen == head + liveTraces(0, StallReports)) << "the screen missed traces";
}

// The saved reports, without a capture file, keep the screen from holding
// up the run as a capture does: every report is saved during the stall, and
// the screen's line counts the traces it missed, claiming no capture.
TEST_F(StalledScreen, SavedReportsAloneKeepTheRunGoing) {
  const std::string saved = scratch("saved");
  ASSERT_TRUE(start({"-c", "-l", "--save-reports=" + saved}, false));
  ASSERT_TRUE(sendAll(child_.input, liveReports(0, StallReports)))
      << "the run stopped reading while the screen stalled";
  std::string expected;
  for (int n = 0; n < StallReports; ++n) expected += liveReport(n) + "\n";
  ASSERT_EQ(waitForFile(saved, expected.size()), expected) << "the saved reports did not get every report";
  const std::string tail = " traces not shown: the screen fell behind]\n";
  std::string seen;
  int next = StallReports;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs);
  while (seen.find(tail) == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the screen never said what it missed";
    ASSERT_TRUE(sendAll(child_.input, liveReport(next++)));
    zelktest::readUntil(screen(), seen, tail, 100);
  }
  zelktest::closeInput(child_);
  zelktest::readAll(screen());
  const std::optional<int> status = waitForExit(child_);
  ASSERT_TRUE(status);
  EXPECT_TRUE(exitedWith(*status, 0));
}

TEST_F(StalledScreen, WithoutCaptureTheScreenHoldsTheRunBack) {
  ASSERT_TRUE(start({"-c", "-l"}, false));
  expectHeldBack(Banner, 0);
}

// Once the capture fails, nothing else holds the traces the screen would
// miss: the screen holds the run back as if there had been no capture.
TEST_F(StalledScreen, CaptureThatFailsLeavesTheScreenToHoldTheRunBack) {
  const std::string errors = scratch("errors");
  ASSERT_TRUE(start({"-c", "-l", "-o", "/dev/full"}, false, errors));
  expectHeldBack(captureHead("/dev/full"), 1, errors);
  EXPECT_EQ(zelktest::readFile(errors), "zelktrace: writing capture file '/dev/full': No space left on device\n");
}

// ---------------------------------------------------------------------------
// A capture file that is the screen's own file.

struct SameFileCase {
  const char *name;
  const char *capture;   // "$1" the file, "$2" a second name of it, or a path
  const char *redirect;  // how the shell opens the file as standard output: ">" or ">>"
  bool quiet;
};

void PrintTo(const SameFileCase &c, std::ostream *out) { *out << c.name; }

class SameFile : public StalledScreen, public testing::WithParamInterface<SameFileCase> {};

// Two writers of the same traces would mangle the file: refused before it is
// emptied, unless only the capture writes traces (-q).
TEST_P(SameFile, RefusedUnlessQuiet) {
  const SameFileCase &c = GetParam();
  const std::string file = scratch("same");
  const std::string link = file + "-link";
  ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
  const std::string errors = scratch("errors");
  const std::string input = scratch("input");
  const std::string before = "kept from before\n";
  ASSERT_TRUE(zelktest::writeFile(file, before));
  ASSERT_TRUE(zelktest::writeFile(input, liveReports(0, 3)));
  const std::string command =
      std::string("exec \"$0\" -c -l ") + (c.quiet ? "-q " : "") + "-o \"" + c.capture + "\" " + c.redirect + " \"$1\"";
  zelktest::Redirect redirect{.input = input, .output = "", .error = errors};
  std::string why;
  ASSERT_TRUE(zelktest::spawnChild({"/bin/sh", "-c", command, ZELKTRACE_BINARY, file, link}, redirect, child_, why))
      << why;
  const std::string screenText = zelktest::readAll(child_.output);
  const int status = zelktest::finishChild(child_);
  unlink(link.c_str());
  const std::string name = c.capture == std::string("$1") ? file : c.capture == std::string("$2") ? link : c.capture;
  const std::string text = zelktest::readFile(file);
  EXPECT_EQ(screenText, "");  // standard output is the file
  if (!c.quiet) {
    EXPECT_TRUE(exitedWith(status, 255)) << "status " << status;
    EXPECT_EQ(zelktest::readFile(errors),
              "zelktrace: can't open capture file '" + name + "': it is the standard output\n");
    const std::string refusal = Banner + "Can't open capture file '" + name + "'\n";
    EXPECT_EQ(text, (c.redirect == std::string(">>") ? before : "") + refusal);
  } else {
    EXPECT_TRUE(exitedWith(status, 0)) << "status " << status;
    EXPECT_EQ(zelktest::readFile(errors), "");
    // The capture is emptied and holds the traces, and nothing else: the
    // screen's start-up lines would land on them.
    EXPECT_EQ(text, liveTraces(0, 3));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SameFile,
    testing::Values(SameFileCase{"Truncated", "$1", ">", false}, SameFileCase{"Appended", "$1", ">>", false},
                    SameFileCase{"SecondName", "$2", ">>", false}, SameFileCase{"DevStdout", "/dev/stdout", ">", false},
                    SameFileCase{"QuietAppended", "$1", ">>", true}, SameFileCase{"QuietTruncated", "$1", ">", true}),
    [](const testing::TestParamInfo<SameFileCase> &param) { return std::string(param.param.name); });

// A character device may be both: /dev/null keeps nothing to spoil.
TEST_F(StalledScreen, NullDeviceMayBeBothScreenAndCapture) {
  const std::string input = scratch("input");
  ASSERT_TRUE(zelktest::writeFile(input, liveReports(0, 3)));
  std::string why;
  ASSERT_TRUE(zelktest::spawnChild({ZELKTRACE_BINARY, "-c", "-o", "/dev/null"},
                                   zelktest::Redirect{.input = input, .output = "/dev/null"}, child_, why))
      << why;
  EXPECT_TRUE(exitedWith(zelktest::finishChild(child_), 0));
}

}  // namespace
