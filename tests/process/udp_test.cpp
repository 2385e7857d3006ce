// The running process on a live UDP input, over the loopback interface:
// datagrams in and traces out, each datagram framed on its own; a burst the
// kernel drops while the program is held, counted exactly and said in the
// trace; senders refused by --udp-allow; a stalled screen without a capture
// that costs screen lines, never a datagram.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/reports.h"
#include "support/scratch_test.h"

namespace {

using reports::liveReport;
using reports::liveTrace;
using zelktest::Child;
using zelktest::Redirect;

// Bounds that only tell a hang from a slow run; no test asserts a speed.
constexpr int WaitMs = 30000;
constexpr int PollMs = 5;

using Clock = std::chrono::steady_clock;

Child spawn(std::vector<std::string> args, const std::string &errors) {
  return zelktest::spawnWithoutInput(ZELKTRACE_BINARY, std::move(args), errors);
}

// Reads the child's output until `pattern` matches it; the match, or
// nothing when the output ends or the wait runs out.
std::optional<std::smatch> readUntilMatch(int fd, std::string &seen, const std::regex &pattern) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(WaitMs);
  std::smatch match;
  while (!std::regex_search(seen, match, pattern)) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    if (Clock::now() > deadline || poll(&ready, 1, PollMs) < 0) return std::nullopt;
    if (ready.revents == 0) continue;
    char block[4096];
    const ssize_t got = read(fd, block, sizeof block);
    if (got <= 0) return std::nullopt;
    seen.append(block, static_cast<std::size_t>(got));
  }
  return match;
}

// The port the run listens on, from its start-up line.
int boundPort(int fd, std::string &seen) {
  static const std::regex line("UDP datagrams on (\\[[0-9a-f:]*\\]|[0-9.]+):([0-9]+)\n");
  const auto match = readUntilMatch(fd, seen, line);
  return match ? std::atoi((*match)[2].str().c_str()) : -1;
}

// A sender on the loopback interface of one family.
struct Sender {
  int fd = -1;
  sockaddr_storage to{};
  socklen_t length = 0;
  Sender(int family, int port) {
    fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (family == AF_INET6) {
      auto &six = reinterpret_cast<sockaddr_in6 &>(to);
      six.sin6_family = AF_INET6;
      six.sin6_addr = in6addr_loopback;
      six.sin6_port = htons(static_cast<std::uint16_t>(port));
      length = sizeof six;
    } else {
      auto &four = reinterpret_cast<sockaddr_in &>(to);
      four.sin_family = AF_INET;
      four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      four.sin_port = htons(static_cast<std::uint16_t>(port));
      length = sizeof four;
    }
  }
  ~Sender() { close(fd); }
  bool send(const std::string &datagram) const {
    return sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to), length) ==
           static_cast<ssize_t>(datagram.size());
  }
};

bool killedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

// What the summary line says of a live run.
struct Counts {
  long traced = -1;
  long received = -1;
  long lost = -1;
  long refused = -1;
};

Counts countsIn(const std::string &errors) {
  static const std::regex line(
      "([0-9]+) traced,.*; ([0-9]+) datagrams received, ([0-9]+) lost by the kernel, ([0-9]+) refused by "
      "--udp-allow\n");
  Counts counts;
  std::smatch match;
  std::string rest = errors;
  // The last summary line, when there are several.
  while (std::regex_search(rest, match, line)) {
    counts = {std::atol(match[1].str().c_str()), std::atol(match[2].str().c_str()), std::atol(match[3].str().c_str()),
              std::atol(match[4].str().c_str())};
    rest = match.suffix();
  }
  return counts;
}

// Asks for the summary line with SIGUSR1 until `done` holds for its counts;
// false when the wait runs out.
template <typename Done>
bool summaryUntil(pid_t pid, const std::string &errors, Done done) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(WaitMs);
  while (!done(countsIn(zelktest::readFile(errors)))) {
    if (Clock::now() > deadline) return false;
    kill(pid, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
  }
  return true;
}

class Udp : public zelktest::ScratchTest {
 protected:
  void runAllowListCases();
};

// Each address form, each family that reaches it. A datagram cut inside a
// report costs only itself: the next datagram's report is traced.
TEST_F(Udp, DatagramsInTracesOutEachFramedOnItsOwn) {
  struct Case {
    std::string listen;
    std::vector<int> families;
  };
  const std::vector<Case> cases{
      {"0", {AF_INET, AF_INET6}},
      {"127.0.0.1:0", {AF_INET}},
      {"[::1]:0", {AF_INET6}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.listen);
    Child child = spawn({"-cl", "--udp=" + c.listen}, "");
    std::string seen;
    const int port = boundPort(child.output, seen);
    ASSERT_GT(port, 0) << seen;
    int second = 1;
    for (const int family : c.families) {
      const Sender sender(family, port);
      const std::string report = liveReport(second);
      ASSERT_TRUE(sender.send(report.substr(0, report.size() / 2)));  // cut short: never closed
      ASSERT_TRUE(sender.send(report));
      ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(second), WaitMs)) << seen;
      // Two reports in one datagram are both traced.
      ASSERT_TRUE(sender.send(liveReport(second + 1) + "\n" + liveReport(second + 2)));
      ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(second + 2), WaitMs)) << seen;
      second += 3;
    }
    kill(child.pid, SIGTERM);
    EXPECT_TRUE(killedBy(zelktest::finishChild(child), SIGTERM));
    EXPECT_TRUE(seen.ends_with(reports::liveTraces(1, second))) << seen;
  }
}

// A receive buffer larger than the kernel allows (net.core.rmem_max) is
// said once, with the command that raises the limit; the run goes on.
TEST_F(Udp, ASmallerBufferThanAskedForIsSaidOnce) {
  const std::string errors = scratch("zelk-udp-buffer-err");
  const std::string asked = "536870912";
  Child child = spawn({"-cl", "--udp=127.0.0.1:0", "--udp-buffer=" + asked}, errors);
  std::string seen;
  const int port = boundPort(child.output, seen);
  ASSERT_GT(port, 0) << seen;
  const Sender sender(AF_INET, port);
  ASSERT_TRUE(sender.send(liveReport(1)));
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(1), WaitMs)) << seen;
  kill(child.pid, SIGTERM);
  EXPECT_TRUE(killedBy(zelktest::finishChild(child), SIGTERM));
  const std::string said = zelktest::readFile(errors);
  static const std::regex note(
      "zelktrace: UDP receive buffer: the kernel granted [0-9]+ bytes of the 536870912 asked for, so a burst "
      "beyond it is lost \\(and counted\\); 'sudo sysctl -w net.core.rmem_max=536870912' raises the limit\n");
  EXPECT_TRUE(std::regex_match(said, note)) << said;
}

// --count ends a live run as soon as its last trace is written: the
// prompt comes back without waiting for another datagram.
TEST_F(Udp, CountEndsTheRunAtOnce) {
  Child child = spawn({"-cl", "--count=2", "--udp=127.0.0.1:0"}, "");
  std::string seen;
  const int port = boundPort(child.output, seen);
  ASSERT_GT(port, 0) << seen;
  const Sender sender(AF_INET, port);
  ASSERT_TRUE(sender.send(liveReport(1)));
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(1), WaitMs)) << seen;
  ASSERT_TRUE(sender.send(liveReport(2) + liveReport(3)));
  seen += zelktest::readToEnd(child.output, WaitMs);
  const int status = zelktest::finishChild(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(seen.ends_with(liveTrace(1) + liveTrace(2))) << seen;
}

// The program is held (SIGSTOP) while a burst overflows its small receive
// buffer; once it goes on, a closing report is sent until it is traced
// (those sent while the buffer is still full are dropped too). Everything
// sent is either traced or counted as lost, exactly, and the trace says
// where the hole is, on the screen and in the capture.
TEST_F(Udp, BurstDroppedWhileHeldIsCountedExactlyAndSaidInTheTrace) {
  const std::string errors = scratch("zelk-udp-burst-err");
  const std::string capture = scratch("zelk-udp-burst-cap");
  Child child = spawn({"-cl", "--stats", "--udp=127.0.0.1:0", "--udp-buffer=65536", "-o", capture}, errors);
  std::string seen;
  const int port = boundPort(child.output, seen);
  ASSERT_GT(port, 0) << seen;
  const Sender sender(AF_INET, port);
  constexpr int Burst = 3000;
  ASSERT_EQ(kill(child.pid, SIGSTOP), 0);
  for (int second = 1; second <= Burst; ++second) ASSERT_TRUE(sender.send(liveReport(second)));
  ASSERT_EQ(kill(child.pid, SIGCONT), 0);
  const int closing = Burst + 1;
  long sent = Burst;
  const auto deadline = Clock::now() + std::chrono::milliseconds(WaitMs);
  while (seen.find(liveTrace(closing)) == std::string::npos) {
    ASSERT_LT(Clock::now(), deadline) << "the closing report was never traced";
    ASSERT_TRUE(sender.send(liveReport(closing)));
    ++sent;
    zelktest::readUntil(child.output, seen, liveTrace(closing), PollMs * 4);
  }
  // Every closing report sent has either been traced or dropped once the
  // count of the run's summary says so.
  kill(child.pid, SIGTERM);
  EXPECT_TRUE(killedBy(zelktest::finishChild(child), SIGTERM));
  const Counts counts = countsIn(zelktest::readFile(errors));
  EXPECT_GT(counts.lost, 0) << "the burst did not overflow the buffer";
  EXPECT_EQ(counts.traced + counts.lost, sent) << zelktest::readFile(errors);
  EXPECT_EQ(counts.received, counts.traced);
  EXPECT_EQ(counts.refused, 0);
  // The losses are said before the first trace after them, and the lines
  // of the losses add up to the count.
  static const std::regex loss("\\[([0-9]+) reports lost before zelktrace could read them\\]\n");
  for (const std::string &text : {seen, zelktest::readFile(capture)}) {
    long said = 0;
    for (std::sregex_iterator at(text.begin(), text.end(), loss), end; at != end; ++at)
      said += std::atol((*at)[1].str().c_str());
    EXPECT_EQ(said, counts.lost) << text;
    EXPECT_LT(text.find(" reports lost before"), text.find(liveTrace(closing)));
  }
}

// Puts the calling thread (and the programs it starts) in a network of its
// own, with only its loopback interface, up, where the test may (it takes
// CAP_SYS_ADMIN: a user namespace cannot be had by a process with
// threads); elsewhere leaves it in the machine's.
void intoPrivateNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq loopback{};
  std::snprintf(loopback.ifr_name, sizeof loopback.ifr_name, "lo");
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &loopback) == 0;
  loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
  if (fd >= 0) close(fd);
  // Without loopback the case could not run there.
  if (!up) ADD_FAILURE() << "a network of its own, but its loopback cannot be brought up";
}

// Only the senders --udp-allow names: a dual-stack socket takes both
// families, and the IPv4 sender (seen as ::ffff:127.0.0.1) is matched as
// the IPv4 address it is.
//
// Only a socket bound to every address (::) takes both families, so this
// case cannot bind loopback alone. It runs in a network of its own where
// it can, with loopback its only interface; elsewhere the socket is open to
// the machine's networks for the case's few milliseconds, the test sends
// only on loopback, and --udp-allow refuses any other sender.
TEST_F(Udp, AllowListRefusesOtherSendersAndCountsThem) {
  std::thread([this] {
    intoPrivateNetwork();
    runAllowListCases();
  }).join();
}

void Udp::runAllowListCases() {
  struct Case {
    std::string allow;
    int allowed;  // the family whose datagrams are traced
  };
  const std::vector<Case> cases{{"127.0.0.0/8", AF_INET}, {"::1", AF_INET6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.allow);
    const std::string errors = scratch("zelk-udp-allow-err");
    Child child = spawn({"-cl", "--stats", "--udp=0", "--udp-allow=10.0.0.1", "--udp-allow=" + c.allow}, errors);
    std::string seen;
    const int port = boundPort(child.output, seen);
    ASSERT_GT(port, 0) << seen;
    const Sender refused(c.allowed == AF_INET ? AF_INET6 : AF_INET, port);
    const Sender allowed(c.allowed, port);
    ASSERT_TRUE(refused.send(liveReport(1)));
    ASSERT_TRUE(allowed.send(liveReport(2)));
    ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(2), WaitMs)) << seen;
    kill(child.pid, SIGTERM);
    EXPECT_TRUE(killedBy(zelktest::finishChild(child), SIGTERM));
    EXPECT_EQ(seen.find(liveTrace(1)), std::string::npos) << seen;
    const Counts counts = countsIn(zelktest::readFile(errors));
    EXPECT_EQ(counts.refused, 1);
    EXPECT_EQ(counts.received, 1);
    EXPECT_EQ(seen.find("Accepting datagrams from any sender"), std::string::npos);
  }
}

// Without a capture, a screen that takes nothing does not hold up the
// socket: every datagram is read and traced (the summary says so) while
// the screen is stalled; once it takes text again, the line that counts
// the traces it missed comes before the next trace.
TEST_F(Udp, StalledScreenWithoutCaptureCostsScreenLinesNeverDatagrams) {
  const std::string errors = scratch("zelk-udp-stall-err");
  Child child = spawn({"-cl", "--stats", "--udp=127.0.0.1:0"}, errors);
  std::string seen;
  const int port = boundPort(child.output, seen);
  ASSERT_GT(port, 0) << seen;
  const Sender sender(AF_INET, port);
  // More trace text than the screen queue and the pipe hold, sent in steps
  // the receive buffer holds, each waited for until it has been read.
  constexpr int Reports = 80000;
  constexpr int Step = 1000;
  for (int from = 1; from <= Reports; from += Step) {
    for (int second = from; second < from + Step; ++second) ASSERT_TRUE(sender.send(liveReport(second)));
    const long upTo = from + Step - 1;
    ASSERT_TRUE(summaryUntil(child.pid, errors, [upTo](const Counts &c) { return c.received + c.lost >= upTo; }))
        << "the run stopped reading while its screen was stalled";
  }
  const Counts counts = countsIn(zelktest::readFile(errors));
  EXPECT_EQ(counts.lost, 0);
  EXPECT_EQ(counts.traced, Reports);
  // The screen takes text again: after what it was given, the count of
  // what it missed, before the next trace.
  const int next = Reports + 1;
  std::string shown;
  const auto drained = Clock::now() + std::chrono::milliseconds(WaitMs);
  static const std::regex marker("\\[([0-9]+) traces not shown: the screen fell behind\\]\n");
  std::smatch match;
  while (!std::regex_search(shown, match, marker) || shown.find(liveTrace(next)) == std::string::npos) {
    ASSERT_LT(Clock::now(), drained) << shown.substr(shown.size() > 500 ? shown.size() - 500 : 0);
    ASSERT_TRUE(sender.send(liveReport(next)));
    zelktest::readUntil(child.output, shown, liveTrace(next), PollMs * 20);
  }
  kill(child.pid, SIGTERM);
  shown += zelktest::readToEnd(child.output, WaitMs);
  EXPECT_TRUE(killedBy(zelktest::finishChild(child), SIGTERM));
  EXPECT_LT(shown.find("traces not shown"), shown.find(liveTrace(next)));
  // Every trace is either shown or counted by a line as not shown.
  long missed = 0;
  for (std::sregex_iterator at(shown.begin(), shown.end(), marker), end; at != end; ++at)
    missed += std::atol((*at)[1].str().c_str());
  EXPECT_GT(missed, 0);
  long traces = 0;
  const std::string tail = " G4ZLK(1)  G4KVM>GB7RDG <UI>\n";
  for (std::size_t at = shown.find(tail); at != std::string::npos; at = shown.find(tail, at + tail.size())) ++traces;
  EXPECT_EQ(traces + missed, countsIn(zelktest::readFile(errors)).traced);
}

}  // namespace

namespace {

// The tables of --heard on a live input: on SIGUSR1 while datagrams come,
// and at the stop signal that ends the run.
TEST_F(Udp, TheHeardListComesOnTheSummarySignalAndAtTheEnd) {
  const std::string errors = scratch("zelk-udp-heard");
  Child child = spawn({"-cl", "--udp=127.0.0.1:0", "--heard"}, errors);
  std::string seen;
  const int port = boundPort(child.output, seen);
  ASSERT_GT(port, 0) << seen;
  const Sender sender(AF_INET, port);
  ASSERT_TRUE(sender.send(liveReport(1) + liveReport(2)));
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(2), WaitMs)) << seen;
  const std::string row =
      "G4ZLK     1    G4KVM           2      0      0      0      2  1970-01-01 00:00:01  "
      "1970-01-01 00:00:02  -\n";
  // The list comes before the summary line it goes with.
  ASSERT_TRUE(summaryUntil(child.pid, errors, [](const Counts &c) { return c.traced == 2; }));
  const std::string asked = zelktest::readFile(errors);
  EXPECT_NE(asked.find(row), std::string::npos) << asked;
  EXPECT_LT(asked.find(row), asked.find(" traced,")) << asked;
  kill(child.pid, SIGTERM);
  EXPECT_TRUE(killedBy(zelktest::finishChild(child), SIGTERM));
  const std::string all = zelktest::readFile(errors);
  EXPECT_TRUE(all.ends_with(row)) << all;
}

}  // namespace
