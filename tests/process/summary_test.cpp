// The running process and the operator: --count on a live link, the summary
// line on SIGUSR1 and at a stop signal, and what a terminal is told (the
// summary when nothing was traced, where reports are awaited, colour under
// --colour=auto).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/reports.h"
#include "support/scratch_test.h"

namespace {

using reports::liveReport;
using reports::liveTrace;
using zelktest::Child;
using zelktest::Redirect;

constexpr int WaitMs = 5000;

// The summary line's beginning for `reports` reports that were all traced.
std::string summaryOf(int reports, std::size_t bytes) {
  return "zelktrace: read " + std::to_string(bytes) + " bytes, " + std::to_string(reports) +
         (reports == 1 ? " report: " : " reports: ") + std::to_string(reports) + " traced, 0 filtered out";
}

// The program with `args`; with `program` false, `args` name the command
// whole (a program that starts ours, such as env).
Child spawn(std::vector<std::string> args, const Redirect &redirect, bool program = true) {
  if (program) args.insert(args.begin(), ZELKTRACE_BINARY);
  setenv("TZ", "UTC", 1);
  unsetenv("NO_COLOR");
  Child child;
  std::string error;
  EXPECT_TRUE(zelktest::spawnChild(args, redirect, child, error)) << error;
  return child;
}

// Waits until the file at `path` holds `text`; false after WaitMs.
bool fileHolds(const std::string &path, const std::string &text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
  while (zelktest::readFile(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

class Operator : public zelktest::ScratchTest {
 protected:
};

TEST_F(Operator, CountEndsALiveRunWhileInputStaysOpen) {
  Child child = spawn({"-cl", "--count=2"}, Redirect{});
  std::string seen;
  zelktest::writeAll(child.input, liveReport(1) + liveReport(2));
  // The input stays open: only the count can end the run.
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(2), WaitMs)) << seen;
  seen += zelktest::readAll(child.output);
  EXPECT_TRUE(seen.ends_with(liveTrace(1) + liveTrace(2))) << seen;
  EXPECT_TRUE(exitedWith(zelktest::finishChild(child), 0));
}

// SIGUSR1 on an idle link: the line comes at once, and the run goes on.
TEST_F(Operator, SummarySignalWritesTheLineAndTheRunGoesOn) {
  const std::string errors = scratch("zelk-summary-err");
  Child child = spawn({"-cl"}, Redirect{.input = "", .output = "", .error = errors});
  std::string seen;
  zelktest::writeAll(child.input, liveReport(1));
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(1), WaitMs));
  kill(child.pid, SIGUSR1);
  EXPECT_TRUE(fileHolds(errors, summaryOf(1, liveReport(1).size()))) << zelktest::readFile(errors);
  zelktest::writeAll(child.input, liveReport(2));
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(2), WaitMs)) << "the run ended";
  kill(child.pid, SIGUSR1);
  EXPECT_TRUE(fileHolds(errors, summaryOf(2, 2 * liveReport(1).size()))) << zelktest::readFile(errors);
  EXPECT_TRUE(exitedWith(zelktest::finishChild(child), 0));
  // Two lines, one per signal; none at the end without --stats.
  const std::string lines = zelktest::readFile(errors);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
}

// A stop signal ends the run by that signal, with the line under --stats.
TEST_F(Operator, StopSignalWritesTheLineOnlyUnderStats) {
  for (const bool stats : {true, false}) {
    const std::string errors = scratch("zelk-stop-err");
    std::vector<std::string> args{"-cl"};
    if (stats) args.push_back("--stats");
    Child child = spawn(args, Redirect{.input = "", .output = "", .error = errors});
    std::string seen;
    zelktest::writeAll(child.input, liveReport(1));
    ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(1), WaitMs));
    kill(child.pid, SIGTERM);
    const int status = zelktest::finishChild(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    const std::string line = zelktest::readFile(errors);
    if (stats)
      EXPECT_TRUE(line.starts_with(summaryOf(1, liveReport(1).size()))) << line;
    else
      EXPECT_EQ(line, "");
  }
}

// A pseudo-terminal: the test holds the master, the program opens the
// slave by its path.
struct Terminal {
  int master = -1;
  std::string path;
  ~Terminal() {
    if (master >= 0) close(master);
  }
};

std::optional<std::string> openTerminal(Terminal &t) {
  t.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0) return std::nullopt;
  const char *name = ptsname(t.master);
  if (name == nullptr) return std::nullopt;
  t.path = name;
  return t.path;
}

// Standard error that falls behind (a pipe of one page that the test does
// not read): the summary lines the message queue has no room for are
// counted, and once standard error moves again one line says how many, so
// that the lines written and the count make up every request.
TEST_F(Operator, MessagesWithNoRoomAreCountedAndSaid) {
  int errors[2];
  ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
  fcntl(errors[1], F_SETPIPE_SZ, 4096);
  setenv("TZ", "UTC", 1);
  Child child;
  std::string why;
  ASSERT_TRUE(zelktest::spawnChild({ZELKTRACE_BINARY, "-cl"}, zelktest::pipeEnd(), zelktest::pipeEnd(),
                                   zelktest::fromFd(errors[1]), child, why))
      << why;
  close(errors[1]);
  // Far more summary lines than the queue and the pipe hold. Each request
  // is taken before the next report is read, so none merges with another.
  constexpr int Requests = 800;
  std::string seen;
  // Started, with its handlers in place, once the first trace is out.
  zelktest::writeAll(child.input, liveReport(0));
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(0), WaitMs));
  for (int i = 1; i <= Requests; ++i) {
    kill(child.pid, SIGUSR1);
    zelktest::writeAll(child.input, liveReport(i));
    ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(i), WaitMs)) << "report " << i;
  }
  zelktest::closeInput(child);
  const std::string said = zelktest::readAll(errors[0]);
  close(errors[0]);
  EXPECT_TRUE(exitedWith(zelktest::finishChild(child), 0));
  long summaries = 0;
  long counted = 0;
  long countLines = 0;
  std::size_t from = 0;
  for (std::size_t end = said.find('\n'); end != std::string::npos; from = end + 1, end = said.find('\n', from)) {
    const std::string line = said.substr(from, end - from);
    constexpr char Suffix[] = " messages not written: standard error fell behind";
    if (line.starts_with("zelktrace: read ")) {
      ++summaries;
    } else if (line.starts_with("zelktrace: ") && line.ends_with(Suffix)) {
      ++countLines;
      counted += std::stol(line.substr(11, line.size() - 11 - (sizeof Suffix - 1)));
    } else {
      ADD_FAILURE() << "an unexpected line: " << line;
    }
  }
  EXPECT_EQ(from, said.size()) << "standard error does not end with a whole line";
  EXPECT_GT(counted, 0) << "every line found room: the test's pipe did not fill";
  EXPECT_GE(countLines, 1);
  EXPECT_EQ(summaries + counted, Requests) << summaries << " lines written, " << counted << " said not written";
}

// Input came and not one trace: a terminal on standard error is told why
// the screen stayed empty, without --stats.
TEST_F(Operator, EmptyScreenIsExplainedOnATerminal) {
  Terminal terminal;
  if (!openTerminal(terminal)) GTEST_SKIP() << "no pseudo-terminal available";
  const std::string input = scratch("zelk-notjson");
  ASSERT_TRUE(zelktest::writeFile(input, "not a report\n"));
  Child child = spawn({"-cl"}, Redirect{.input = input, .output = scratch("zelk-out"), .error = terminal.path});
  std::string seen;
  EXPECT_TRUE(zelktest::readUntil(terminal.master, seen, "zelktrace: read 13 bytes, 0 reports: 0 traced", WaitMs))
      << seen;
  EXPECT_TRUE(exitedWith(zelktest::finishChild(child), 0));
}

// A file named on the command line while the terminal is the input: the
// operator learns that the terminal is read, and Ctrl-D ends it.
TEST_F(Operator, TerminalInputAfterAFileWordIsAnnounced) {
  Terminal terminal;
  if (!openTerminal(terminal)) GTEST_SKIP() << "no pseudo-terminal available";
  const std::string errors = scratch("zelk-tty-err");
  Child child =
      spawn({"-cl", "traffic.json"}, Redirect{.input = terminal.path, .output = scratch("zelk-out"), .error = errors});
  EXPECT_TRUE(fileHolds(errors, "zelktrace: reading reports from the terminal; Ctrl-D ends them\n"))
      << zelktest::readFile(errors);
  EXPECT_NE(zelktest::readFile(errors).find("ignoring 'traffic.json'"), std::string::npos);
  ASSERT_TRUE(zelktest::writeAll(terminal.master, "\x04"));
  EXPECT_TRUE(exitedWith(zelktest::finishChild(child), 0));
}

// --colour=auto colours a terminal that can show colour, and nothing else;
// a non-empty NO_COLOR turns it off there too (only --colour=always wins).
TEST_F(Operator, AutoColourFollowsTheTerminal) {
  struct Case {
    const char *term;
    const char *noColour;  // NO_COLOR's value, or nullptr for none
    bool colour;
  };
  const char *before = std::getenv("TERM");
  const std::string saved = before != nullptr ? before : "";
  for (const Case c : {Case{"xterm", nullptr, true}, Case{"dumb", nullptr, false}, Case{"xterm", "1", false},
                       Case{"xterm", "", true}}) {
    Terminal terminal;
    if (!openTerminal(terminal)) GTEST_SKIP() << "no pseudo-terminal available";
    const std::string input = scratch("zelk-in");
    ASSERT_TRUE(zelktest::writeFile(input, liveReport(1)));
    setenv("TERM", c.term, 1);
    Child child =
        c.noColour == nullptr
            ? spawn({"-l", "--colour=auto"}, Redirect{.input = input, .output = terminal.path, .error = ""})
            : spawn({"/usr/bin/env", std::string("NO_COLOR=") + c.noColour, ZELKTRACE_BINARY, "-l", "--colour=auto"},
                    Redirect{.input = input, .output = terminal.path, .error = ""}, false);
    if (before != nullptr)
      setenv("TERM", saved.c_str(), 1);
    else
      unsetenv("TERM");
    std::string seen;
    ASSERT_TRUE(zelktest::readUntil(terminal.master, seen, "<UI>", WaitMs)) << seen;
    EXPECT_EQ(seen.find('\033') != std::string::npos, c.colour)
        << "TERM=" << c.term << " NO_COLOR=" << (c.noColour != nullptr ? c.noColour : "(none)") << ": " << seen;
    EXPECT_TRUE(exitedWith(zelktest::finishChild(child), 0));
  }
}

}  // namespace
