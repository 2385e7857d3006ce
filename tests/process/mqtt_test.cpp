// The running process on a live MQTT input, against a real broker (Debian's
// mosquitto) that each test starts on a free loopback port with its own
// configuration and stops by its pid: a persistent session that loses and
// repeats nothing across a restart of zelktrace, a restart of the broker
// survived and said once, a wrong password said in one line, and TLS that
// checks the broker's certificate.
#include <mosquitto.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mqtt_broker.h"
#include "support/process.h"
#include "support/reports.h"
#include "support/scratch_test.h"

namespace {

using reports::liveReport;
using reports::liveTrace;
using zelktest::Child;
using zelktest::Redirect;
using zelktest::mqtt::Broker;
using zelktest::mqtt::BrokerProcess;
using zelktest::mqtt::freePort;
using zelktest::mqtt::listening;
using zelktest::mqtt::PollMs;
using zelktest::mqtt::Publisher;
using zelktest::mqtt::waitFor;
using zelktest::mqtt::WaitMs;

bool killedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

long occurrences(const std::string &text, const std::string &part) {
  long found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

class Mqtt : public zelktest::ScratchTest {
 protected:
  void SetUp() override {
    if (access(Broker, X_OK) != 0) GTEST_SKIP() << "needs the MQTT broker " << Broker << " (Debian package mosquitto)";
    mosquitto_lib_init();
    port_ = freePort();
    ASSERT_GT(port_, 0);
  }
  // A configuration for a broker on the test's port; `extra` adds lines.
  std::string config(const std::string &extra = "allow_anonymous true\n") {
    std::string text = "listener " + std::to_string(port_) + " 127.0.0.1\npersistence false\n" + extra;
    // Started by root, the broker would change to its own user, who may not
    // read the test's files.
    if (geteuid() == 0) text += "user root\n";
    return scratch("zelk-mosquitto-conf", text);
  }
  std::string url(const std::string &user = "") const {
    return "--mqtt=mqtt://" + user + "127.0.0.1:" + std::to_string(port_) + "/zelk/#";
  }
  Child spawn(std::vector<std::string> args, const std::string &errors) {
    return zelktest::spawnWithoutInput(ZELKTRACE_BINARY, std::move(args), errors);
  }

  int port_ = -1;
};

// Reports published while zelktrace runs, more while it is stopped (by
// SIGTERM, in the middle of a stream), then a new run with the same
// --mqtt-id: each report arrives once, in order.
TEST_F(Mqtt, PersistentSessionLosesAndRepeatsNothingAcrossARestart) {
  BrokerProcess broker(port_, config(), scratch("zelk-mosquitto-log"));
  ASSERT_TRUE(broker.start());
  const std::string errors = scratch("zelk-mqtt-err");
  std::string seen;
  Child first = spawn({"-cl", url(), "--mqtt-id=zelk-test-session"}, errors);
  ASSERT_TRUE(zelktest::readUntil(first.output, seen, "persistent session zelk-test-session\n", WaitMs)) << seen;
  // The subscription is made once the connection is: a first report is
  // published until it arrives.
  Publisher publisher(port_);
  ASSERT_TRUE(waitFor([&] {
    publisher.publish(1, 2);
    return zelktest::readUntil(first.output, seen, liveTrace(1), PollMs * 20);
  })) << seen;
  ASSERT_TRUE(publisher.publish(2, 200));
  ASSERT_TRUE(zelktest::readUntil(first.output, seen, liveTrace(20), WaitMs)) << seen;
  kill(first.pid, SIGTERM);
  seen += zelktest::readToEnd(first.output, WaitMs);
  EXPECT_TRUE(killedBy(zelktest::finishChild(first), SIGTERM));
  ASSERT_TRUE(publisher.publish(200, 300));
  Child second = spawn({"-cl", url(), "--mqtt-id=zelk-test-session"}, errors);
  ASSERT_TRUE(zelktest::readUntil(second.output, seen, liveTrace(299), WaitMs)) << seen;
  kill(second.pid, SIGTERM);
  seen += zelktest::readToEnd(second.output, WaitMs);
  EXPECT_TRUE(killedBy(zelktest::finishChild(second), SIGTERM));
  // The first report may have been published more than once before the
  // subscription stood; every other exactly once.
  std::size_t at = 0;
  for (int n = 2; n < 300; ++n) {
    EXPECT_EQ(occurrences(seen, liveTrace(n)), 1) << "report " << n;
    const std::size_t found = seen.find(liveTrace(n));
    EXPECT_GT(found, at) << "report " << n << " out of order";
    at = found;
  }
  EXPECT_EQ(zelktest::readFile(errors), "");
}

// The broker goes away and comes back: the outage is said once, with the
// reconnection, and the reports published afterwards are traced.
TEST_F(Mqtt, BrokerRestartIsSurvivedAndSaidOnce) {
  const std::string configuration = config();
  const std::string log = scratch("zelk-mosquitto-log");
  BrokerProcess broker(port_, configuration, log);
  ASSERT_TRUE(broker.start());
  const std::string errors = scratch("zelk-mqtt-err");
  std::string seen;
  Child child = spawn({"-cl", url()}, errors);
  {
    Publisher publisher(port_);
    ASSERT_TRUE(waitFor([&] {
      publisher.publish(1, 2);
      return zelktest::readUntil(child.output, seen, liveTrace(1), PollMs * 20);
    })) << seen;
  }
  broker.stop();
  ASSERT_TRUE(waitFor([&] { return zelktest::readFile(errors).find("trying again") != std::string::npos; }));
  // Down for a few of its attempts to connect again.
  ASSERT_TRUE(broker.start());
  ASSERT_TRUE(waitFor([&] { return zelktest::readFile(errors).find("connected again") != std::string::npos; }))
      << zelktest::readFile(errors);
  {
    Publisher publisher(port_);
    ASSERT_TRUE(waitFor([&] {
      publisher.publish(2, 3);
      return zelktest::readUntil(child.output, seen, liveTrace(2), PollMs * 20);
    })) << seen;
  }
  kill(child.pid, SIGTERM);
  EXPECT_TRUE(killedBy(zelktest::finishChild(child), SIGTERM));
  const std::string said = zelktest::readFile(errors);
  const std::string where = "zelktrace: MQTT broker '127.0.0.1:" + std::to_string(port_) + "': ";
  EXPECT_EQ(occurrences(said, "\n"), 2) << said;
  EXPECT_TRUE(said.starts_with(where)) << said;
  EXPECT_EQ(occurrences(said, "; trying again\n"), 1) << said;
  EXPECT_TRUE(said.ends_with(where + "connected again\n")) << said;
}

// A broker that wants a password: the right one from the file or the
// environment lets the reports in; a wrong one ends the run at once with
// one line and status 1.
TEST_F(Mqtt, WrongPasswordIsOneLineAndStatusOne) {
  const std::string passwords = scratch("zelk-mosquitto-passwd");
  Child maker;
  std::string error;
  ASSERT_TRUE(zelktest::spawnChild({"mosquitto_passwd", "-b", passwords, "zelk", "right horse"},
                                   Redirect{.input = "/dev/null", .output = "/dev/null", .error = ""}, maker, error))
      << error;
  ASSERT_TRUE(exitedWith(zelktest::finishChild(maker), 0));
  BrokerProcess broker(port_, config("allow_anonymous false\npassword_file " + passwords + "\n"),
                       scratch("zelk-mosquitto-log"));
  ASSERT_TRUE(broker.start());
  struct Case {
    std::string name;
    std::string file;         // the password file's text, or "" for the environment
    std::string environment;  // the environment's password
    bool right;
  };
  const std::vector<Case> cases{
      {"right, from the file", "right horse\n", "", true},
      {"right, from the environment", "", "right horse", true},
      {"wrong, from the file", "battery staple\n", "", false},
      {"wrong, from the environment", "", "battery staple", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"-cl", url("zelk@")};
    if (!c.file.empty()) args.push_back("--mqtt-password-file=" + scratch("zelk-mqtt-pass", c.file));
    if (c.environment.empty())
      unsetenv("ZELKTRACE_MQTT_PASSWORD");
    else
      setenv("ZELKTRACE_MQTT_PASSWORD", c.environment.c_str(), 1);
    const std::string errors = scratch("zelk-mqtt-err");
    Child child = spawn(args, errors);
    unsetenv("ZELKTRACE_MQTT_PASSWORD");
    std::string seen;
    if (!c.right) {
      const int status = zelktest::finishChild(child);
      EXPECT_TRUE(exitedWith(status, 1)) << status;
      const std::string said = zelktest::readFile(errors);
      EXPECT_EQ(said, "zelktrace: MQTT broker '127.0.0.1:" + std::to_string(port_) +
                          "' refused the connection: Not authorized\n");
      EXPECT_EQ(said.find("battery"), std::string::npos);
      continue;
    }
    Publisher publisher(port_, "zelk", "right horse");
    ASSERT_TRUE(waitFor([&] {
      publisher.publish(1, 2);
      return zelktest::readUntil(child.output, seen, liveTrace(1), PollMs * 20);
    })) << seen;
    EXPECT_EQ(seen.find("horse"), std::string::npos);
    // Taken out of the environment once read: neither a program it would
    // start nor /proc sees it.
    EXPECT_EQ(zelktest::readFile("/proc/" + std::to_string(child.pid) + "/environ").find("horse"), std::string::npos)
        << "the password is still in the environment";
    kill(child.pid, SIGTERM);
    EXPECT_TRUE(killedBy(zelktest::finishChild(child), SIGTERM));
    EXPECT_EQ(zelktest::readFile(errors), "");
  }
}

// Runs a program to its end; true when it succeeds.
bool run(const std::vector<std::string> &words) {
  Child child;
  std::string error;
  return zelktest::spawnChild(words, Redirect{.input = "/dev/null", .output = "/dev/null", .error = "/dev/null"}, child,
                              error) &&
         exitedWith(zelktest::finishChild(child), 0);
}

// mqtts:// against a broker whose certificate a CA of the test's own signed:
// with that CA (--mqtt-ca) the reports arrive; with the system's store the
// broker is not trusted, said once, and nothing arrives.
TEST_F(Mqtt, TlsChecksTheBrokersCertificate) {
  if (access("/usr/bin/openssl", X_OK) != 0) GTEST_SKIP() << "needs openssl to make the certificates";
  const std::string caKey = scratch("zelk-ca-key");
  const std::string ca = scratch("zelk-ca-pem");
  const std::string key = scratch("zelk-server-key");
  const std::string request = scratch("zelk-server-csr");
  const std::string certificate = scratch("zelk-server-pem");
  const std::string names = scratch("zelk-server-ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
  const std::vector<std::string> ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  std::vector<std::string> makeCa{"openssl", "req", "-x509"};
  makeCa.insert(makeCa.end(), ec.begin(), ec.end());
  makeCa.insert(makeCa.end(), {"-keyout", caKey, "-out", ca, "-days", "2", "-subj", "/CN=zelktrace test CA"});
  std::vector<std::string> makeRequest{"openssl", "req"};
  makeRequest.insert(makeRequest.end(), ec.begin(), ec.end());
  makeRequest.insert(makeRequest.end(), {"-keyout", key, "-out", request, "-subj", "/CN=localhost"});
  ASSERT_TRUE(run(makeCa));
  ASSERT_TRUE(run(makeRequest));
  ASSERT_TRUE(run({"openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", caKey, "-set_serial", "1", "-out",
                   certificate, "-days", "2", "-extfile", names}));
  // The publisher uses the plain listener, zelktrace the TLS one.
  const int tlsPort = freePort();
  ASSERT_GT(tlsPort, 0);
  BrokerProcess broker(port_,
                       config("allow_anonymous true\nlistener " + std::to_string(tlsPort) + " 127.0.0.1\ncafile " + ca +
                              "\ncertfile " + certificate + "\nkeyfile " + key + "\n"),
                       scratch("zelk-mosquitto-log"));
  ASSERT_TRUE(broker.start());
  ASSERT_TRUE(waitFor([&] { return listening(tlsPort); }));
  const std::string url = "--mqtt=mqtts://localhost:" + std::to_string(tlsPort) + "/zelk/#";
  {
    const std::string errors = scratch("zelk-mqtt-err");
    Child child = spawn({"-cl", url, "--mqtt-ca=" + ca}, errors);
    std::string seen;
    Publisher publisher(port_);
    ASSERT_TRUE(waitFor([&] {
      publisher.publish(1, 2);
      return zelktest::readUntil(child.output, seen, liveTrace(1), PollMs * 20);
    })) << seen
        << zelktest::readFile(errors);
    EXPECT_NE(seen.find(" over TLS"), std::string::npos) << seen;
    kill(child.pid, SIGTERM);
    EXPECT_TRUE(killedBy(zelktest::finishChild(child), SIGTERM));
    EXPECT_EQ(zelktest::readFile(errors), "");
  }
  {
    const std::string errors = scratch("zelk-mqtt-err");
    Child child = spawn({"-cl", url}, errors);
    ASSERT_TRUE(waitFor([&] { return zelktest::readFile(errors).find("trying again") != std::string::npos; }));
    Publisher publisher(port_);
    ASSERT_TRUE(publisher.publish(2, 3));
    kill(child.pid, SIGTERM);
    const std::string seen = zelktest::readToEnd(child.output, WaitMs);
    EXPECT_TRUE(killedBy(zelktest::finishChild(child), SIGTERM));
    EXPECT_EQ(seen.find(liveTrace(2)), std::string::npos) << seen;
    EXPECT_EQ(occurrences(zelktest::readFile(errors), "\n"), 1) << zelktest::readFile(errors);
  }
}

}  // namespace
