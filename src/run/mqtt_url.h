// MQTT URL: --mqtt's mqtt://[user@]host[:port]/topic/filter (mqtts:// for
// TLS) taken apart, and shown in messages without a password in it.
#pragma once

#include <array>
#include <cstddef>

inline constexpr int MqttPlainPort = 1883;
inline constexpr int MqttTlsPort = 8883;
inline constexpr std::size_t MqttUserCapacity = 128;
inline constexpr std::size_t MqttHostCapacity = 256;
inline constexpr std::size_t MqttTopicCapacity = 1024;

struct MqttUrlParts {
  bool tls = false;
  std::array<char, MqttUserCapacity> user{};
  std::array<char, MqttHostCapacity> host{};
  int port = 0;
  std::array<char, MqttTopicCapacity> topic{};
};

enum class MqttUrlProblem {
  None,
  Malformed,
  // A password in the user part (user:password@): on the command line every
  // user sees it (ps), so it is refused rather than used.
  Password,
};

// Takes `text` apart into `url`; host may be an IPv6 address in brackets.
MqttUrlProblem parseMqttUrl(const char *text, MqttUrlParts &url);

// `text` as a message may show it: a password in its user part (the text
// between a ':' and the '@' that ends the user part) left out, also when
// the rest is malformed. Cut to a fixed buffer, which the next call
// overwrites.
const char *shownMqttUrl(const char *text);
