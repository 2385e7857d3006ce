// What the MQTT process tests share: a mosquitto broker started on a free
// loopback port with a configuration of the test's own and stopped by its
// pid, and a publisher at QoS 1 that waits for each acknowledgement.
#pragma once

#include <mosquitto.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/process.h"

namespace zelktest::mqtt {

// Bounds that only tell a hang from a slow run; no test asserts a speed.
constexpr int WaitMs = 30000;
constexpr int PollMs = 5;
constexpr char Broker[] = "/usr/sbin/mosquitto";
constexpr char Topic[] = "zelk/test";

// Waits until `done` holds, looking every PollMs; false after WaitMs.
template <typename Done>
bool waitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
  }
  return true;
}

// A loopback TCP port nobody listens on now, or -1.
int freePort();

// True when something accepts connections on the loopback port.
bool listening(int port);

// The broker, with its configuration in a file of the test's own; its
// output goes to `log`.
class BrokerProcess {
 public:
  BrokerProcess(int port, const std::string &config, const std::string &log);
  ~BrokerProcess();
  // Started and listening.
  bool start();
  void stop();

 private:
  int port_;
  std::string config_;
  std::string log_;
  Child child_;
};

// Publishes the reports of the given seconds at QoS 1 to Topic.
class Publisher {
 public:
  explicit Publisher(int port, const char *user = nullptr, const char *password = nullptr);
  ~Publisher();
  // Reports `from` up to `to` (not included); true once the broker has
  // acknowledged each.
  bool publish(int from, int to);

 private:
  mosquitto *client_ = nullptr;
  bool connected_ = false;
  int acked_ = 0;
};

}  // namespace zelktest::mqtt
