// The running process: traces reach a pipe while input stays open, and a
// capture file outlives a closed standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Child {
  pid_t pid = -1;
  int input = -1;   // write end of its standard input
  int output = -1;  // read end of its standard output
};

Child spawn(std::vector<std::string> args) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  args.insert(args.begin(), ZELKTRACE_BINARY);
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  setenv("TZ", "UTC", 1);
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  child.input = in[1];
  child.output = out[0];
  return child;
}

void send(int fd, const std::string &bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Reads from `fd` until `text` has arrived; fails after a few seconds.
bool readUntil(int fd, std::string &seen, const std::string &text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char block[4096];
    const ssize_t got = read(fd, block, sizeof block);
    if (got <= 0) return false;
    seen.append(block, static_cast<std::size_t>(got));
  }
  return true;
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

int finish(Child &child) {
  if (child.input >= 0) close(child.input);
  if (child.output >= 0) close(child.output);
  int status = 0;
  waitpid(child.pid, &status, 0);
  return status;
}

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
  close(child.output);
  child.output = -1;
  std::string more;
  for (int second = 2; second <= 40; ++second) more += report(second);
  send(child.input, more);
  const int status = finish(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  std::ifstream in(capture);
  std::stringstream captured;
  captured << in.rdbuf();
  std::string expected;
  for (int second = 1; second <= 40; ++second) expected += trace(second);
  EXPECT_EQ(captured.str(), expected);
  unlink(capture.c_str());
}

TEST(LiveOutput, WithoutCaptureAClosedScreenEndsTheRun) {
  Child child = spawn({"-c", "-l"});
  close(child.output);
  child.output = -1;
  signal(SIGPIPE, SIG_IGN);  // this test's own writes may meet a closed pipe
  for (int second = 1; second <= 20; ++second) {
    const std::string bytes = report(second);
    if (write(child.input, bytes.data(), bytes.size()) < 0) break;
  }
  const int status = finish(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
}

}  // namespace
