// UDP probe: how many reports per second zelktrace --udp takes without the
// kernel dropping one, at a given receive buffer, and the latency from a
// datagram sent to its trace read from zelktrace's standard output. Talks to
// the loopback interface only; the zelktrace it starts is ended by its pid.
//
//   g++ -O2 -std=c++20 -pthread -o build/udp_probe bench/udp_probe.cpp
//   build/udp_probe build/zelktrace [BUFFER_BYTES] [BURST]
//
// For each send rate in turn (reports per second, paced), a burst of BURST
// reports (default 20000) is sent to a fresh run, then a closing report
// until it is traced; the run's summary says how many the kernel dropped.
// The last line gives the highest rate without a loss, and the latency of
// 300 reports sent one at a time (median and worst).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string report(long n) {
  return "{\"@type\":\"L2Trace\",\"reportFrom\":\"G4ZLK\",\"port\":\"1\",\"srce\":\"G4KVM\",\"dest\":\"GB7RDG\","
         "\"l2Type\":\"I\",\"cr\":\"C\",\"rseq\":1,\"tseq\":2,\"ilen\":40,\"pid\":240,\"ptcl\":\"DATA\",\"time\":" +
         std::to_string(n % 86400) + ",\"serial\":" + std::to_string(n) + "}";
}

struct Run {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  int port = -1;
  std::string seen;  // standard output, as far as read (kept short)
  std::mutex lock;
  std::atomic<bool> reading{true};
  std::atomic<long> traces{0};
  std::thread reader;
};

void start(Run &run, const char *zelktrace, const std::string &buffer) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) std::exit(1);
  run.pid = fork();
  if (run.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    const std::string option = "--udp-buffer=" + buffer;
    execl(zelktrace, zelktrace, "-c", "-l", "--stats", "--udp=127.0.0.1:0", option.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  run.out = out[0];
  run.err = err[0];
  const std::regex line("UDP datagrams on 127.0.0.1:([0-9]+)\n");
  std::string head;
  std::smatch match;
  while (!std::regex_search(head, match, line)) {
    char block[4096];
    const ssize_t got = read(run.out, block, sizeof block);
    if (got <= 0) std::exit(1);
    head.append(block, static_cast<std::size_t>(got));
  }
  run.port = std::atoi(match[1].str().c_str());
  // Drains the screen as a fast terminal would, keeping the last text.
  run.reader = std::thread([&run] {
    char block[65536];
    for (;;) {
      const ssize_t got = read(run.out, block, sizeof block);
      if (got <= 0) break;
      std::lock_guard<std::mutex> hold(run.lock);
      run.seen.append(block, static_cast<std::size_t>(got));
      run.traces += std::count(block, block + got, '\n');
      if (run.seen.size() > 1 << 16) run.seen.erase(0, run.seen.size() - (1 << 15));
    }
  });
}

bool seenText(Run &run, const std::string &text) {
  std::lock_guard<std::mutex> hold(run.lock);
  return run.seen.find(text) != std::string::npos;
}

// Ends the run and returns its summary line.
std::string finish(Run &run) {
  kill(run.pid, SIGTERM);
  std::string errors;
  char block[4096];
  for (ssize_t got; (got = read(run.err, block, sizeof block)) > 0;)
    errors.append(block, static_cast<std::size_t>(got));
  waitpid(run.pid, nullptr, 0);
  run.reader.join();
  close(run.out);
  close(run.err);
  return errors;
}

struct Target {
  int fd;
  sockaddr_in to{};
  explicit Target(int port) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
  }
  void send(const std::string &datagram) const {
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
  }
};

// A burst at `rate` reports per second (0: as fast as the sender goes);
// returns how many the kernel dropped, of how many sent, and the rate the
// burst was sent at.
struct Outcome {
  long lost;
  long sent;
  double rate;
};
Outcome burst(const char *zelktrace, const std::string &buffer, long rate, long count) {
  Run run;
  start(run, zelktrace, buffer);
  const Target target(run.port);
  std::vector<std::string> reports;
  for (long n = 0; n < count; ++n) reports.push_back(report(n));
  const auto began = Clock::now();
  if (rate > 0) {
    for (long n = 0; n < count; ++n) {
      const auto due = began + std::chrono::nanoseconds(n * 1000000000L / rate);
      while (Clock::now() < due) {
      }
      target.send(reports[static_cast<std::size_t>(n)]);
    }
  } else {
    // Full speed: several senders, each with sendmmsg in batches.
    constexpr long Senders = 4;
    constexpr unsigned Batch = 64;
    std::vector<std::thread> senders;
    for (long t = 0; t < Senders; ++t)
      senders.emplace_back([&, t] {
        const Target own(run.port);
        std::vector<mmsghdr> batch(Batch);
        std::vector<iovec> parts(Batch);
        for (long n = t; n < count;) {
          unsigned used = 0;
          for (; used < Batch && n < count; ++used, n += Senders) {
            std::string &r = reports[static_cast<std::size_t>(n)];
            parts[used] = iovec{r.data(), r.size()};
            batch[used] = mmsghdr{};
            batch[used].msg_hdr.msg_name = const_cast<sockaddr_in *>(&own.to);
            batch[used].msg_hdr.msg_namelen = sizeof own.to;
            batch[used].msg_hdr.msg_iov = &parts[used];
            batch[used].msg_hdr.msg_iovlen = 1;
          }
          sendmmsg(own.fd, batch.data(), used, 0);
        }
      });
    for (std::thread &sender : senders) sender.join();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  long sent = count;
  const std::string closing = report(999999);
  while (!seenText(run, "13:46:39 G4ZLK(1)")) {
    target.send(closing);
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string summary = finish(run);
  std::smatch match;
  const std::regex lost("; ([0-9]+) datagrams received, ([0-9]+) lost by the kernel");
  if (!std::regex_search(summary, match, lost)) return {-1, sent, static_cast<double>(count) / seconds};
  return {std::atol(match[2].str().c_str()), sent, static_cast<double>(count) / seconds};
}

void latency(const char *zelktrace) {
  Run run;
  start(run, zelktrace, "4194304");
  const Target target(run.port);
  std::vector<double> micros;
  for (long n = 0; n < 300; ++n) {
    const long before = run.traces.load();
    const auto sent = Clock::now();
    target.send(report(n));
    const auto bound = sent + std::chrono::seconds(1);
    while (run.traces.load() == before && Clock::now() < bound) {
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  finish(run);
  std::sort(micros.begin(), micros.end());
  std::printf("latency, datagram sent to trace read: median %.0f us, worst %.0f us (300 reports one at a time)\n",
              micros[micros.size() / 2], micros.back());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: udp_probe ZELKTRACE [BUFFER_BYTES] [BURST]\n");
    return 2;
  }
  const std::string buffer = argc > 2 ? argv[2] : "4194304";
  const long count = argc > 3 ? std::atol(argv[3]) : 20000;
  double best = 0;
  for (const long rate : {25000L, 50000L, 100000L, 200000L, 400000L, 800000L, 0L}) {
    const Outcome o = burst(argv[1], buffer, rate, count);
    std::printf("buffer %s, %ld reports paced at %s: sent at %.0f reports/s, %ld lost\n", buffer.c_str(), count,
                rate > 0 ? (std::to_string(rate) + "/s").c_str() : "full speed (4 senders)", o.rate, o.lost);
    std::fflush(stdout);
    if (o.lost == 0 && o.rate > best) best = o.rate;
  }
  std::printf("highest rate without loss, buffer %s: %.0f reports/s\n", buffer.c_str(), best);
  latency(argv[1]);
  return 0;
}
