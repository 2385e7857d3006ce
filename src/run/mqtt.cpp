// MQTT input: subscribes at QoS 1 through libmosquitto (in a persistent
// session under --mqtt-id), decodes each message as one datagram is, and
// keeps the connection: lost, it is said once and tried again with back-off.
#include "run/mqtt.h"

#include "core/messages.h"
#include "core/settings.h"

#ifdef ZELKTRACE_HAVE_MQTT

#include <fcntl.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/sink.h"
#include "core/stop.h"
#include "core/tally.h"
#include "run/live_message.h"
#include "run/mqtt_url.h"

namespace {

constexpr int KeepAliveSeconds = 30;
// The library's keep-alive and retries want a look at least this often.
constexpr int HousekeepingMs = 1000;
// The pause before each attempt to connect again doubles from the first up
// to the longest.
constexpr int FirstRetryMs = 500;
constexpr int LongestRetryMs = 30000;
// The broker keeps a persistent session for as long as it will (MQTT 5's
// "never expires"), with whatever was published for it meanwhile.
constexpr std::uint32_t SessionNeverExpires = 0xFFFFFFFF;
// The environment variable a password may come from, instead of a file.
constexpr char PasswordVariable[] = "ZELKTRACE_MQTT_PASSWORD";
constexpr char SystemCaDirectory[] = "/etc/ssl/certs";

constexpr std::size_t PasswordCapacity = 256;
// "host:port" for messages.
constexpr std::size_t BrokerTextCapacity = MqttHostCapacity + 8;
constexpr std::size_t ReasonCapacity = 128;
// How long the end of a run waits for the broker to close the connection
// after our DISCONNECT, and what it reads meanwhile at once.
constexpr long DrainMs = 500;
constexpr std::size_t DrainBlockSize = 4096;

MqttUrlParts url;
std::array<char, BrokerTextCapacity> broker{};
mosquitto *client = nullptr;
mosquitto_property *connectProperties = nullptr;
bool libraryStarted = false;

// What the callbacks saw, for the loop to act on.
bool connected = false;    // CONNACK accepted
bool refused = false;      // the broker refused us for good: the run ends
bool inOutage = false;     // the loss of the connection has been said
int disconnectReason = 0;  // the broker's reason, or the library's error

// The environment's password, into `password` when `use`. Read once, then
// cleared and taken out of the environment, whichever is used: no program
// started from here inherits it, and /proc shows it no more.
bool takePasswordVariable(std::array<char, PasswordCapacity> &password, bool use, bool &given) {
  char *value = std::getenv(PasswordVariable);
  if (value == nullptr) return true;
  const std::size_t length = std::strlen(value);
  const bool fits = length < password.size();
  if (use && fits) {
    std::memcpy(password.data(), value, length + 1);
    given = true;
  }
  std::memset(value, 0, length);
  unsetenv(PasswordVariable);
  if (use && !fits) reportFailure("reading the password", PasswordVariable, "longer than 255 characters");
  return !use || fits;
}

// The password: the first line of --mqtt-password-file, else the
// environment's. Never from the command line, where `ps` shows it to every
// user. False when the file cannot be read, said.
bool readPassword(std::array<char, PasswordCapacity> &password, bool &given) {
  given = false;
  const bool fromFile = MqttPasswordFile[0] != '\0';
  if (!takePasswordVariable(password, !fromFile, given)) return false;
  if (fromFile) {
    const int fd = open(MqttPasswordFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      reportFailure("reading --mqtt-password-file", MqttPasswordFile, std::strerror(errno));
      return false;
    }
    const ssize_t got = read(fd, password.data(), password.size() - 1);
    const int error = errno;
    close(fd);
    if (got < 0) {
      reportFailure("reading --mqtt-password-file", MqttPasswordFile, std::strerror(error));
      return false;
    }
    password[static_cast<std::size_t>(got)] = '\0';
    password[std::strcspn(password.data(), "\r\n")] = '\0';
    given = true;
  }
  return true;
}

// A CONNACK's reason that trying again cannot mend: a wrong password, a
// refused client id or protocol. Busy or unavailable brokers are retried.
bool refusedForGood(int reason) {
  return reason >= MQTT_RC_UNSPECIFIED && reason != MQTT_RC_SERVER_UNAVAILABLE && reason != MQTT_RC_SERVER_BUSY &&
         reason != MQTT_RC_QUOTA_EXCEEDED && reason != MQTT_RC_CONNECTION_RATE_EXCEEDED &&
         reason != MQTT_RC_SERVER_SHUTTING_DOWN;
}

extern "C" void onConnect(mosquitto *m, void *, int reason, int, const mosquitto_property *) {
  if (reason != MQTT_RC_SUCCESS) {
    if (refusedForGood(reason)) {
      std::array<char, BrokerTextCapacity + 32> what{};
      std::snprintf(what.data(), what.size(), "MQTT broker '%s' refused the connection", broker.data());
      reportFailure(what.data(), nullptr, mosquitto_reason_string(reason));
      refused = true;
    } else {
      disconnectReason = reason;
    }
    return;
  }
  connected = true;
  if (inOutage) say("MQTT broker '%s': connected again", broker.data());
  inOutage = false;
  // Retained messages only for a subscription the session did not hold:
  // a reconnection must not bring them back a second time.
  mosquitto_subscribe_v5(m, nullptr, url.topic.data(), 1, MQTT_SUB_OPT_SEND_RETAIN_NEW, nullptr);
}

extern "C" void onSubscribe(mosquitto *, void *, int, int count, const int *granted, const mosquitto_property *) {
  if (count < 1 || granted[0] < MQTT_RC_UNSPECIFIED) return;
  std::array<char, MqttTopicCapacity + 64> what{};
  std::snprintf(what.data(), what.size(), "subscribing to '%s' on MQTT broker '%s'", url.topic.data(), broker.data());
  reportFailure(what.data(), nullptr, mosquitto_reason_string(granted[0]));
  refused = true;
}

extern "C" void onDisconnect(mosquitto *, void *, int reason, const mosquitto_property *) {
  connected = false;
  disconnectReason = reason;
}

extern "C" void onMessage(mosquitto *, void *, const mosquitto_message *message, const mosquitto_property *) {
  // A message read is decoded, also after a stop signal (the library has
  // acknowledged it already); only --count's end, or no output left, makes
  // it one too many.
  if (traceLimitReached() || !outputsRemain()) return;
  tallyReceived();
  takeLiveMessage(static_cast<const unsigned char *>(message->payload), static_cast<std::size_t>(message->payloadlen));
}

// The reason for a lost connection: the broker's own (MQTT 5 reason codes
// are 128 and up, or its DISCONNECT's), else the library's or the system's.
const char *reasonText(int libraryError) {
  if (disconnectReason >= MQTT_RC_UNSPECIFIED) return mosquitto_reason_string(disconnectReason);
  const int error = libraryError != MOSQ_ERR_SUCCESS ? libraryError : disconnectReason;
  if (error == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return error == MOSQ_ERR_SUCCESS ? "the broker closed the connection" : mosquitto_strerror(error);
}

void outage(int libraryError) {
  if (!inOutage) {
    // The library's texts end with a full stop; the line goes on after it.
    std::array<char, ReasonCapacity> reason{};
    std::snprintf(reason.data(), reason.size(), "%s", reasonText(libraryError));
    const std::size_t length = std::strlen(reason.data());
    if (length > 0 && reason[length - 1] == '.') reason[length - 1] = '\0';
    say("MQTT broker '%s': %s; trying again", broker.data(), reason.data());
  }
  inOutage = true;
  connected = false;
  disconnectReason = 0;
}

bool connectNow() {
  disconnectReason = 0;
  const int rc =
      mosquitto_connect_bind_v5(client, url.host.data(), url.port, KeepAliveSeconds, nullptr, connectProperties);
  if (rc == MOSQ_ERR_SUCCESS) return true;
  outage(rc);
  return false;
}

// A socket closed with bytes unread in it is reset, not closed, and a reset
// makes the broker's kernel throw away what it had not read yet: our last
// acknowledgements, so that the broker would send those messages again.
// Our side is shut (the broker reads the acknowledgements, then the end),
// and what the broker still sends (never acknowledged: it keeps those for
// the session) is read and dropped until it closes its side, briefly at
// most.
void drainUntilClosed(int fd) {
  if (fd < 0 || shutdown(fd, SHUT_WR) != 0) return;
  static std::array<unsigned char, DrainBlockSize> unread;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // In 64 bits, as time_t is here (_TIME_BITS=64): long has 32 on 32-bit ARM.
    const std::int64_t spent =
        static_cast<std::int64_t>(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
    if (spent >= DrainMs || poll(&readable, 1, static_cast<int>(DrainMs - spent)) <= 0) return;
    const ssize_t got = read(fd, unread.data(), unread.size());
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;
  }
}

}  // namespace

bool mqttBuiltIn() { return true; }

bool openMqttInput() {
  url = MqttUrlParts{};
  if (const MqttUrlProblem problem = parseMqttUrl(MqttUrl, url); problem != MqttUrlProblem::None) {
    if (problem == MqttUrlProblem::Password)
      reportFailure(
          "--mqtt", nullptr,
          "a password in the URL is seen by every user (ps); use --mqtt-password-file or ZELKTRACE_MQTT_PASSWORD");
    else
      reportFailure("--mqtt", shownMqttUrl(MqttUrl), "expected mqtt://[USER@]HOST[:PORT]/TOPIC or mqtts://...");
    return false;
  }
  std::snprintf(broker.data(), broker.size(), "%s:%d", url.host.data(), url.port);
  std::array<char, PasswordCapacity> password{};
  bool hasPassword = false;
  if (!readPassword(password, hasPassword)) return false;
  if (hasPassword && url.user[0] == '\0') {
    reportFailure("--mqtt", shownMqttUrl(MqttUrl), "a password needs a user name in the URL (mqtt://USER@HOST/TOPIC)");
    return false;
  }
  if (!libraryStarted) mosquitto_lib_init();
  libraryStarted = true;
  const bool persistent = MqttId[0] != '\0';
  client = mosquitto_new(persistent ? MqttId : nullptr, !persistent, nullptr);
  if (client == nullptr) {
    reportFailure("starting the MQTT client", nullptr, std::strerror(errno));
    return false;
  }
  mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  if (persistent)
    mosquitto_property_add_int32(&connectProperties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, SessionNeverExpires);
  if (url.user[0] != '\0') mosquitto_username_pw_set(client, url.user.data(), hasPassword ? password.data() : nullptr);
  // The library keeps its own copy.
  password.fill('\0');
  if (url.tls) {
    // The system's store: OpenSSL's defaults, and Debian's directory of
    // trusted certificates, which the library needs named.
    const bool own = MqttCaFile[0] != '\0';
    if (own && access(MqttCaFile, R_OK) != 0) {
      reportFailure("--mqtt-ca", MqttCaFile, std::strerror(errno));
      return false;
    }
    if (!own) mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    const int rc = mosquitto_tls_set(client, own ? MqttCaFile : nullptr, own ? nullptr : SystemCaDirectory, nullptr,
                                     nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      reportFailure(own ? "--mqtt-ca" : "the system's CA certificates", own ? MqttCaFile : SystemCaDirectory,
                    rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
      return false;
    }
  }
  mosquitto_connect_v5_callback_set(client, onConnect);
  mosquitto_subscribe_v5_callback_set(client, onSubscribe);
  mosquitto_disconnect_v5_callback_set(client, onDisconnect);
  mosquitto_message_v5_callback_set(client, onMessage);
  uprintf("Receiving reports from MQTT broker %s, topic '%s'%s%s%s\n", broker.data(), url.topic.data(),
          url.tls ? " over TLS" : "", persistent ? ", persistent session " : "", persistent ? MqttId : "");
  return true;
}

void readMqtt() {
  int pauseMs = FirstRetryMs;
  bool open = connectNow();
  while (liveRunGoesOn() && !refused) {
    if (takeSummaryRequest()) writeLiveSummary();
    writeTablesWhenDue();
    if (!open) {
      flushOutputs();
      waitForEvents(-1, 0, pauseMs);
      if (!liveRunGoesOn()) break;
      if (summaryRequested()) continue;
      pauseMs = pauseMs * 2 < LongestRetryMs ? pauseMs * 2 : LongestRetryMs;
      open = connectNow();
      continue;
    }
    const int fd = mosquitto_socket(client);
    const short wanted = static_cast<short>(POLLIN | (mosquitto_want_write(client) ? POLLOUT : 0));
    short ready = waitForEvents(fd, wanted, 0);
    if (ready == 0) {
      // About to wait: what has been traced is let out.
      flushOutputs();
      ready = waitForEvents(fd, wanted, HousekeepingMs);
    }
    if (stopSignal() != 0) break;
    int rc = MOSQ_ERR_SUCCESS;
    if ((ready & (POLLIN | POLLHUP | POLLERR)) != 0) rc = mosquitto_loop_read(client, 1);
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(client)) rc = mosquitto_loop_write(client, 1);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(client);
    if (connected) pauseMs = FirstRetryMs;
    if (rc != MOSQ_ERR_SUCCESS || (!connected && disconnectReason != 0)) {
      if (refused) break;
      outage(rc);
      mosquitto_disconnect(client);
      open = false;
    }
  }
}

void closeMqttInput() {
  if (client == nullptr) return;
  // The acknowledgements still queued go out before we leave, so that the
  // broker does not send those messages again to a persistent session.
  for (int tries = 0; tries < 8 && mosquitto_want_write(client); ++tries)
    if (mosquitto_loop_write(client, 1) != MOSQ_ERR_SUCCESS) break;
  // The connection is then closed from our side without a DISCONNECT: the
  // library closes its socket as soon as it has written one, which would
  // reset the connection (see drainUntilClosed). The broker keeps a
  // persistent session either way.
  drainUntilClosed(mosquitto_socket(client));
  mosquitto_destroy(client);
  client = nullptr;
  mosquitto_property_free_all(&connectProperties);
}

#else  // built without the MQTT client library

bool mqttBuiltIn() { return false; }

bool openMqttInput() {
  reportFailure("--mqtt", nullptr, "this build of zelktrace has no MQTT (built without libmosquitto-dev)");
  return false;
}

void readMqtt() {}

void closeMqttInput() {}

#endif
