// MQTT URL: --mqtt's URL taken apart into scheme, user, host, port and
// topic filter, and shown without a password it may hold.
#include "run/mqtt_url.h"

#include <cstdio>
#include <cstring>

namespace {

// Room for the URL in a message; a longer one is cut.
constexpr std::size_t ShownCapacity = 2048;
std::array<char, ShownCapacity> shown;

template <std::size_t Size>
bool copyPart(std::array<char, Size> &to, const char *from, std::size_t length) {
  if (length >= Size) return false;
  std::memcpy(to.data(), from, length);
  to[length] = '\0';
  return true;
}

// Where the user part of `text` starts: after its scheme ("://" before any
// other '/'), else at its start.
const char *userPartStart(const char *text) {
  const char *scheme = std::strstr(text, "://");
  return scheme != nullptr && std::strcspn(text, "/") == static_cast<std::size_t>(scheme - text) + 1 ? scheme + 3
                                                                                                     : text;
}

// The '@' that ends the user part, the last in `length` bytes from `start`,
// or nullptr when there is none.
const char *lastAt(const char *start, std::size_t length) {
  const char *at = nullptr;
  for (const char *c = start; c != start + length; ++c)
    if (*c == '@') at = c;
  return at;
}

// A ':' in the user part from `start` to `end`, or nullptr.
const char *passwordColon(const char *start, const char *end) {
  return end == nullptr ? nullptr
                        : static_cast<const char *>(std::memchr(start, ':', static_cast<std::size_t>(end - start)));
}

}  // namespace

MqttUrlProblem parseMqttUrl(const char *text, MqttUrlParts &url) {
  // The user part ends before the path.
  const char *userStart = userPartStart(text);
  if (passwordColon(userStart, lastAt(userStart, std::strcspn(userStart, "/"))) != nullptr)
    return MqttUrlProblem::Password;
  const char *rest = nullptr;
  if (std::strncmp(text, "mqtt://", 7) == 0) {
    rest = text + 7;
  } else if (std::strncmp(text, "mqtts://", 8) == 0) {
    url.tls = true;
    rest = text + 8;
  } else {
    return MqttUrlProblem::Malformed;
  }
  const char *slash = std::strchr(rest, '/');
  if (slash == nullptr || slash[1] == '\0' || !copyPart(url.topic, slash + 1, std::strlen(slash + 1)))
    return MqttUrlProblem::Malformed;
  const char *at = static_cast<const char *>(std::memchr(rest, '@', static_cast<std::size_t>(slash - rest)));
  if (at != nullptr) {
    if (at == rest || !copyPart(url.user, rest, static_cast<std::size_t>(at - rest))) return MqttUrlProblem::Malformed;
    rest = at + 1;
  }
  const char *hostEnd = slash;
  const char *port = nullptr;
  if (*rest == '[') {
    const char *close = static_cast<const char *>(std::memchr(rest, ']', static_cast<std::size_t>(slash - rest)));
    if (close == nullptr) return MqttUrlProblem::Malformed;
    if (close + 1 != slash && close[1] != ':') return MqttUrlProblem::Malformed;
    port = close + 1 != slash ? close + 2 : nullptr;
    ++rest;
    hostEnd = close;
  } else if (const char *colon =
                 static_cast<const char *>(std::memchr(rest, ':', static_cast<std::size_t>(slash - rest)))) {
    port = colon + 1;
    hostEnd = colon;
  }
  if (hostEnd == rest || !copyPart(url.host, rest, static_cast<std::size_t>(hostEnd - rest)))
    return MqttUrlProblem::Malformed;
  url.port = url.tls ? MqttTlsPort : MqttPlainPort;
  if (port != nullptr) {
    if (port == slash) return MqttUrlProblem::Malformed;
    int value = 0;
    for (const char *c = port; c != slash; ++c) {
      if (*c < '0' || *c > '9') return MqttUrlProblem::Malformed;
      value = value * 10 + (*c - '0');
      if (value > 65535) return MqttUrlProblem::Malformed;
    }
    if (value == 0) return MqttUrlProblem::Malformed;
    url.port = value;
  }
  return MqttUrlProblem::None;
}

const char *shownMqttUrl(const char *text) {
  // Any '@' may end the user part here, a password with a '/' in it too: a
  // message leaves out rather too much than a secret.
  const char *userStart = userPartStart(text);
  const char *userEnd = lastAt(userStart, std::strlen(userStart));
  const char *colon = passwordColon(userStart, userEnd);
  if (colon == nullptr)
    std::snprintf(shown.data(), shown.size(), "%s", text);
  else
    std::snprintf(shown.data(), shown.size(), "%.*s%s", static_cast<int>(colon - text), text, userEnd);
  return shown.data();
}
