// The MQTT process tests' broker and publisher (see mqtt_broker.h).
#include "mqtt_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/reports.h"

namespace zelktest::mqtt {

namespace {

// Runs a real broker as a child process and feeds it test reports over loopback TCP. The port from
// freePort() goes both into the broker's configuration and to BrokerProcess, whose start() polls
// listening() until the broker accepts. A Publisher connects in its constructor, so the broker
// must be up first; publish() then drives the client's network loop until the callback has counted
// the acknowledgements.
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel choose; getsockname() then reads the choice back.
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  const bool up = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
  close(fd);
  return up;
}

BrokerProcess::BrokerProcess(int port, const std::string &config, const std::string &log)
    : port_(port), config_(config), log_(log) {}

BrokerProcess::~BrokerProcess() { stop(); }

bool BrokerProcess::start() {
  std::string error;
  if (!spawnChild({Broker, "-c", config_}, Redirect{.input = "/dev/null", .output = log_, .error = log_}, child_,
                  error))
    return false;
  return waitFor([this] { return listening(port_); });
}

void BrokerProcess::stop() {
  // Makes a second stop, such as the destructor's, do nothing; kill() with pid -1 would signal
  // every process it may.
  if (child_.pid <= 0) return;
  kill(child_.pid, SIGTERM);
  finishChild(child_);
  child_.pid = -1;
}

Publisher::Publisher(int port, const char *user, const char *password) {
  client_ = mosquitto_new(nullptr, true, this);
  if (user != nullptr) mosquitto_username_pw_set(client_, user, password);
  mosquitto_publish_callback_set(client_,
                                 [](mosquitto *, void *self, int) { ++static_cast<Publisher *>(self)->acked_; });
  // Success here comes before the broker's answer to the login, which is read later by the loop in
  // publish().
  connected_ = mosquitto_connect(client_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS;
}

Publisher::~Publisher() {
  mosquitto_disconnect(client_);
  mosquitto_destroy(client_);
}

bool Publisher::publish(int from, int to) {
  if (!connected_) return false;
  // acked_ runs on across calls: with 1 counted already, publish(2, 200) waits for 1 + 198 = 199.
  const int goal = acked_ + (to - from);
  for (int second = from; second < to; ++second) {
    const std::string report = reports::liveReport(second);
    if (mosquitto_publish(client_, nullptr, Topic, static_cast<int>(report.size()), report.data(), 1, false) !=
        MOSQ_ERR_SUCCESS)
      return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
  // mosquitto_loop() runs the callback on this thread, so acked_ needs no lock.
  while (acked_ < goal)
    if (std::chrono::steady_clock::now() > deadline || mosquitto_loop(client_, PollMs, 1) != MOSQ_ERR_SUCCESS)
      return false;
  return true;
}

}  // namespace zelktest::mqtt
