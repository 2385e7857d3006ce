// The running process: traces reach a pipe while input stays open, and a
// capture file outlives a closed standard output.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/reports.h"

namespace {

using reports::liveReport;
using reports::liveTrace;
using zelktest::Child;

// How long a trace may take to arrive before the test gives up on it.
constexpr int TraceTimeoutMs = 5000;

Child spawn(std::vector<std::string> args) {
  args.insert(args.begin(), ZELKTRACE_BINARY);
  setenv("TZ", "UTC", 1);
  Child child;
  std::string error;
  EXPECT_TRUE(zelktest::spawnChild(args, zelktest::Redirect{}, child, error)) << error;
  return child;
}

void send(int fd, const std::string &bytes) { ASSERT_TRUE(zelktest::writeAll(fd, bytes)); }

bool readUntil(int fd, std::string &seen, const std::string &text) {
  return zelktest::readUntil(fd, seen, text, TraceTimeoutMs);
}

int finish(Child &child) { return zelktest::finishChild(child); }

TEST(LiveOutput, EachTraceArrivesWhileInputStaysOpen) {
  Child child = spawn({"-c", "-l"});
  std::string seen;
  for (int second = 1; second <= 5; ++second) {
    send(child.input, liveReport(second));
    ASSERT_TRUE(readUntil(child.output, seen, liveTrace(second))) << "trace " << second << " never arrived:\n" << seen;
  }
  const int status = finish(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(LiveOutput, CaptureGoesOnAfterTheScreenCloses) {
  const std::string capture = testing::TempDir() + "zelk-process-capture.log";
  Child child = spawn({"-c", "-l", "-o", capture});
  std::string seen;
  send(child.input, liveReport(1));
  ASSERT_TRUE(readUntil(child.output, seen, liveTrace(1)));
  // The reader of standard output goes away; later traces must still be captured.
  zelktest::closeOutput(child);
  std::string more;
  for (int second = 2; second <= 40; ++second) more += liveReport(second);
  send(child.input, more);
  const int status = finish(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  std::string expected;
  for (int second = 1; second <= 40; ++second) expected += liveTrace(second);
  EXPECT_EQ(zelktest::readFile(capture), expected);
  unlink(capture.c_str());
}

TEST(LiveOutput, WithoutCaptureAClosedScreenEndsTheRun) {
  Child child = spawn({"-c", "-l"});
  zelktest::closeOutput(child);
  signal(SIGPIPE, SIG_IGN);  // this test's own writes may meet a closed pipe
  for (int second = 1; second <= 20; ++second)
    if (!zelktest::writeAll(child.input, liveReport(second))) break;
  const int status = finish(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
}

// `zelktrace --stats < file | head`: the reader goes away, and the run still
// ends by SIGPIPE, as a filter's does, but with the summary that was asked for.
TEST(LiveOutput, AClosedScreenEndsTheRunWithTheSummaryAskedFor) {
  const std::string input = zelktest::scratchFile(testing::TempDir(), "zelk-process-input");
  const std::string errors = zelktest::scratchFile(testing::TempDir(), "zelk-process-errors");
  std::string reports;
  for (int second = 1; second <= 20; ++second) reports += liveReport(second);
  ASSERT_TRUE(zelktest::writeFile(input, reports));
  setenv("TZ", "UTC", 1);
  Child child;
  std::string why;
  ASSERT_TRUE(zelktest::spawnChild({ZELKTRACE_BINARY, "-c", "-l", "--stats"},
                                   zelktest::Redirect{.input = input, .output = "", .error = errors}, child, why))
      << why;
  zelktest::closeOutput(child);
  const int status = finish(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
  const std::string said = zelktest::readFile(errors);
  EXPECT_EQ(said.rfind("zelktrace: read ", 0), 0U) << said;
  unlink(input.c_str());
  unlink(errors.c_str());
}

}  // namespace
