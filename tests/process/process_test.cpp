// The running process: traces reach a pipe while input stays open, and a
// capture file outlives a closed standard output.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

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

std::string report(int second) {
  return R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"1","srce":"G4KVM","dest":"GB7RDG","l2Type":"UI","time":)" +
         std::to_string(second) + "}";
}

std::string trace(int second) {
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "00:00:%02d", second);
  return std::string(stamp) + " G4ZLK(1)  G4KVM>GB7RDG <UI>\n";
}

int finish(Child &child) { return zelktest::finishChild(child); }

TEST(LiveOutput, EachTraceArrivesWhileInputStaysOpen) {
  Child child = spawn({"-c", "-l"});
  std::string seen;
  for (int second = 1; second <= 5; ++second) {
    send(child.input, report(second));
    ASSERT_TRUE(readUntil(child.output, seen, trace(second))) << "trace " << second << " never arrived:\n" << seen;
  }
  const int status = finish(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(LiveOutput, CaptureGoesOnAfterTheScreenCloses) {
  const std::string capture = testing::TempDir() + "zelk-process-capture.log";
  Child child = spawn({"-c", "-l", "-o", capture});
  std::string seen;
  send(child.input, report(1));
  ASSERT_TRUE(readUntil(child.output, seen, trace(1)));
  // The reader of standard output goes away; later traces must still be captured.
  zelktest::closeOutput(child);
  std::string more;
  for (int second = 2; second <= 40; ++second) more += report(second);
  send(child.input, more);
  const int status = finish(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  std::string expected;
  for (int second = 1; second <= 40; ++second) expected += trace(second);
  EXPECT_EQ(zelktest::readFile(capture), expected);
  unlink(capture.c_str());
}

TEST(LiveOutput, WithoutCaptureAClosedScreenEndsTheRun) {
  Child child = spawn({"-c", "-l"});
  zelktest::closeOutput(child);
  signal(SIGPIPE, SIG_IGN);  // this test's own writes may meet a closed pipe
  for (int second = 1; second <= 20; ++second)
    if (!zelktest::writeAll(child.input, report(second))) break;
  const int status = finish(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
}

}  // namespace
