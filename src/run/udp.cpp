// UDP input: opens the listening socket, reads one datagram at a time with
// the kernel's drop count beside it, and tells allowed senders from others.
#include "run/udp.h"

#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/messages.h"

namespace {

constexpr int Ipv4Bits = 32;
constexpr int Ipv6Bits = 128;
constexpr std::size_t Ipv4Bytes = 4;
constexpr std::size_t Ipv6Bytes = 16;
constexpr int BitsPerByte = 8;

// An address without its prefix, as inet_pton takes it: the longest IPv6
// text and its terminator.
constexpr std::size_t AddressTextCapacity = INET6_ADDRSTRLEN;
// A port's text: five digits and a terminator.
constexpr std::size_t PortTextCapacity = 8;
// A host name, as the resolver allows it.
constexpr std::size_t HostTextCapacity = 256;

// Compares whole bytes while at least eight prefix bits remain, then only the top bits of the last
// one. A prefix of 0 never enters the loop, so it matches every address. The caller compares
// families first: nothing here checks that both addresses have the same length.
bool prefixMatches(const unsigned char *address, const SenderNetwork &network) {
  int bits = network.bits;
  for (std::size_t i = 0; bits > 0; ++i, bits -= BitsPerByte) {
    // For a /20 the first two bytes are compared under 0xFF; the third has 4 bits left, and 0xFF
    // << 4 cut to a byte gives 0xF0, so its low half is ignored. The final & 0xFFu drops what the
    // shift pushes above the byte.
    const unsigned mask = bits >= BitsPerByte ? 0xFFu : (0xFFu << (BitsPerByte - bits)) & 0xFFu;
    if (((address[i] ^ network.address[i]) & mask) != 0) return false;
  }
  return true;
}

// Reads a port number, 0 to 65535, digits only.
bool readPort(const char *text, unsigned &port) {
  if (*text == '\0') return false;
  port = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    port = port * 10 + static_cast<unsigned>(*text - '0');
    // Checked after each digit, so the value before the next multiplication is at most 65535 and
    // cannot overflow, however long the text is.
    if (port > 65535) return false;
  }
  return true;
}

// Splits "[ADDR:]PORT" into its host ("" for every address) and port.
bool splitListen(const char *listen, std::array<char, HostTextCapacity> &host, unsigned &port) {
  host[0] = '\0';
  const char *colon = std::strrchr(listen, ':');
  // PORT alone leaves the host empty, which is what sends openUdpInput to bindEverywhere.
  if (colon == nullptr) return readPort(listen, port);
  const char *start = listen;
  const char *end = colon;
  if (*start == '[') {  // an IPv6 address in brackets
    // In "[::1]:8093" the last colon follows the bracket, and the host becomes "::1". In "[::1]"
    // the last colon lies inside the brackets, so the character before it is not ']' and the text
    // is refused for want of a port.
    if (end == start || end[-1] != ']') return false;
    ++start;
    --end;
  } else if (std::memchr(listen, ':', static_cast<std::size_t>(colon - listen)) != nullptr) {
    return false;  // an IPv6 address needs its brackets before a port
  }
  const auto length = static_cast<std::size_t>(end - start);
  // An empty host before the colon, as in ":8093" or "[]:8093", is refused; one that fits leaves
  // room for the terminator.
  if (length == 0 || length >= host.size()) return false;
  std::memcpy(host.data(), start, length);
  host[length] = '\0';
  return readPort(colon + 1, port);
}

// Writes the numeric address and port in the form --udp takes, with IPv6 in brackets so that the
// port's colon stands apart. Any family but AF_INET6 is read as IPv4.
void describe(const sockaddr_storage &address, char (&where)[ListenTextCapacity]) {
  std::array<char, AddressTextCapacity> text{};
  unsigned port = 0;
  if (address.ss_family == AF_INET6) {
    const auto &a = reinterpret_cast<const sockaddr_in6 &>(address);
    inet_ntop(AF_INET6, &a.sin6_addr, text.data(), text.size());
    port = ntohs(a.sin6_port);
    std::snprintf(where, sizeof where, "[%s]:%u", text.data(), port);
  } else {
    const auto &a = reinterpret_cast<const sockaddr_in &>(address);
    inet_ntop(AF_INET, &a.sin_addr, text.data(), text.size());
    port = ntohs(a.sin_port);
    std::snprintf(where, sizeof where, "%s:%u", text.data(), port);
  }
}

// A socket bound to `address`, or -1 with errno set.
int bindSocket(const sockaddr *address, socklen_t length, bool bothFamilies) {
  // SOCK_NONBLOCK is what lets receiveDatagram return at once when nothing waits, since it passes
  // no flag of its own to recvmsg.
  const int fd = socket(address->sa_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int off = 0;
  // This has to come before bind, which fixes whether the socket takes IPv4 as well. IPv4 senders
  // then show up as mapped IPv6 addresses, which senderInNetworks unwraps.
  if (bothFamilies) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  if (bind(fd, address, length) != 0) {
    // close may change errno, and the callers choose a fallback or word their message from bind's
    // error.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The socket for every address: IPv6's wildcard that takes IPv4 too, or
// IPv4's alone on a system without IPv6.
int bindEverywhere(unsigned port) {
  sockaddr_in6 six{};
  six.sin6_family = AF_INET6;
  six.sin6_addr = in6addr_any;
  six.sin6_port = htons(static_cast<std::uint16_t>(port));
  const int fd = bindSocket(reinterpret_cast<const sockaddr *>(&six), sizeof six, true);
  // Only these two errors mean that IPv6 is missing here. Any other, such as a port already in
  // use, goes back to the caller instead of being hidden by a second attempt on IPv4.
  if (fd >= 0 || (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL)) return fd;
  sockaddr_in four{};
  four.sin_family = AF_INET;
  four.sin_addr.s_addr = htonl(INADDR_ANY);
  four.sin_port = htons(static_cast<std::uint16_t>(port));
  return bindSocket(reinterpret_cast<const sockaddr *>(&four), sizeof four, false);
}

// The buffer asked for, and the note when the kernel grants less: Linux
// keeps twice the size asked for (its own overhead) and caps the request at
// net.core.rmem_max.
void askForBuffer(int fd, std::int64_t bufferBytes) {
  // Held to half the int range so that the doubled size the kernel keeps still fits an int.
  const int asked = bufferBytes > INT32_MAX / 2 ? INT32_MAX / 2 : static_cast<int>(bufferBytes);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
  int granted = 0;
  socklen_t length = sizeof granted;
  // The granted size is halved before it is compared. With a limit of 212992 and 1048576 asked
  // for, the kernel reports 425984, which is 212992 usable, and the note is said. The socket stays
  // in use either way.
  if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0 || granted / 2 >= asked) return;
  say("UDP receive buffer: the kernel granted %d bytes of the %d asked for, so a burst beyond it is lost (and "
      "counted); 'sudo sysctl -w net.core.rmem_max=%d' raises the limit",
      granted / 2, asked, asked);
}

}  // namespace

// Copies the part before the slash to give inet_pton a terminated text, tries IPv4 and then IPv6,
// and lets the family found set the largest prefix. On failure the network may already be partly
// filled in, so its contents count only when the result is true.
bool parseSenderNetwork(const char *text, SenderNetwork &network) {
  std::array<char, AddressTextCapacity> address{};
  const char *slash = std::strchr(text, '/');
  const std::size_t length = slash != nullptr ? static_cast<std::size_t>(slash - text) : std::strlen(text);
  if (length == 0 || length >= address.size()) return false;
  std::memcpy(address.data(), text, length);
  network = SenderNetwork{};
  int most = 0;
  if (inet_pton(AF_INET, address.data(), network.address.data()) == 1) {
    network.family = AF_INET;
    most = Ipv4Bits;
  } else if (inet_pton(AF_INET6, address.data(), network.address.data()) == 1) {
    network.family = AF_INET6;
    most = Ipv6Bits;
  } else {
    return false;
  }
  network.bits = most;
  if (slash == nullptr) return true;
  const char *digits = slash + 1;
  if (*digits == '\0') return false;
  int bits = 0;
  for (; *digits != '\0'; ++digits) {
    if (*digits < '0' || *digits > '9') return false;
    bits = bits * 10 + (*digits - '0');
    // Tested at each digit, which also keeps the number from overflowing: "/33" on an IPv4 address
    // is refused at its second digit. "/0" is accepted and covers the whole family.
    if (bits > most) return false;
  }
  network.bits = bits;
  return true;
}

bool allowSender(const char *text, const char *hint) {
  if (AllowedSenderCount == AllowedSenders.size()) {
    say("too many --udp-allow networks: at most %zu; %s", AllowedSenders.size(), hint);
    return false;
  }
  // Parsed straight into the first free slot. The count moves only on success, so a half-filled
  // slot stays outside the list and the next call overwrites it.
  if (!parseSenderNetwork(text, AllowedSenders[AllowedSenderCount])) {
    say("invalid network '%s' for '--udp-allow': an IPv4 or IPv6 address, with /BITS for a prefix; %s", text, hint);
    return false;
  }
  ++AllowedSenderCount;
  return true;
}

bool senderInNetworks(const sockaddr_storage &from, const SenderNetwork *networks, std::size_t count) {
  int family = from.ss_family;
  const unsigned char *address = nullptr;
  if (family == AF_INET) {
    address = reinterpret_cast<const unsigned char *>(&reinterpret_cast<const sockaddr_in &>(from).sin_addr);
  } else if (family == AF_INET6) {
    const in6_addr &six = reinterpret_cast<const sockaddr_in6 &>(from).sin6_addr;
    address = six.s6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&six)) {
      family = AF_INET;
      // The IPv4 address is the last 4 of the 16 bytes, so the pointer moves on by 12 and the IPv4
      // networks are compared with those.
      address += Ipv6Bytes - Ipv4Bytes;
    }
  }
  // A sender of any other family matches no network, not even one with a prefix of 0.
  if (address == nullptr) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (networks[i].family == family && prefixMatches(address, networks[i])) return true;
  return false;
}

int openUdpInput(const char *listen, std::int64_t bufferBytes, char (&where)[ListenTextCapacity]) {
  std::array<char, HostTextCapacity> host{};
  unsigned port = 0;
  if (!splitListen(listen, host, port)) {
    reportFailure("--udp", listen, "expected [ADDR:]PORT, such as 8093, 127.0.0.1:8093 or [::1]:8093");
    return -1;
  }
  int fd = -1;
  if (host[0] == '\0') {
    fd = bindEverywhere(port);
  } else {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    std::array<char, PortTextCapacity> service{};
    std::snprintf(service.data(), service.size(), "%u", port);
    addrinfo *found = nullptr;
    if (const int error = getaddrinfo(host.data(), service.data(), &hints, &found); error != 0) {
      reportFailure("--udp: looking up", host.data(), gai_strerror(error));
      return -1;
    }
    // Gives the failure message below a reason even if the loop makes no attempt; a failed
    // bindSocket replaces it with its own. The first address that binds ends the loop, so a name
    // with several addresses is listened to on one.
    errno = EADDRNOTAVAIL;
    for (const addrinfo *at = found; at != nullptr && fd < 0; at = at->ai_next)
      fd = bindSocket(at->ai_addr, at->ai_addrlen, false);
    // Kept across freeaddrinfo, which may change errno before the message reads it.
    const int error = errno;
    freeaddrinfo(found);
    errno = error;
  }
  if (fd < 0) {
    reportFailure("receiving UDP on", listen, std::strerror(errno));
    return -1;
  }
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
  askForBuffer(fd, bufferBytes);
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // The bound address is asked back from the kernel because it can differ from the text given:
  // port 0 makes the kernel pick a free one, and a host name has become an address.
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length) == 0)
    describe(bound, where);
  else
    std::snprintf(where, sizeof where, "%s", listen);
  return fd;
}

Received receiveDatagram(int fd, unsigned char *buffer, std::size_t capacity, Datagram &datagram) {
  // Room for the drop count, the only control message asked for.
  alignas(cmsghdr) std::array<unsigned char, CMSG_SPACE(sizeof(std::uint32_t))> control{};
  iovec data{buffer, capacity};
  msghdr message{};
  message.msg_name = &datagram.from;
  message.msg_namelen = sizeof datagram.from;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  const ssize_t got = recvmsg(fd, &message, 0);
  // An interrupted call counts as nothing received, so the caller simply tries again later. A
  // result of 0 is no end of input: it is an empty datagram, returned with length 0.
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Received::None : Received::Failed;
  // A datagram longer than the buffer is cut (MSG_TRUNC): framed on its own,
  // the report it holds is then dropped and never runs into the next one.
  datagram.length = static_cast<std::size_t>(got) < capacity ? static_cast<std::size_t>(got) : capacity;
  // Cleared for each datagram because the caller may pass the same object again. Without a control
  // message dropCount keeps its earlier value, so it may be read only when this flag is true.
  datagram.dropCountKnown = false;
  for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
      // Copied as bytes, since CMSG_DATA does not promise alignment for the type stored there.
      std::memcpy(&datagram.dropCount, CMSG_DATA(c), sizeof datagram.dropCount);
      datagram.dropCountKnown = true;
    }
  return Received::Datagram;
}

bool kernelDropCount(int fd, std::uint32_t &count) {
  std::array<std::uint32_t, SK_MEMINFO_VARS> info{};
  socklen_t length = sizeof info;
  // getsockopt sets length to the bytes it filled in. A kernel whose array stops before the drops
  // entry would leave the initial 0 there, which must not pass for a real count; count is left
  // untouched then.
  if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info.data(), &length) != 0 ||
      length < (SK_MEMINFO_DROPS + 1) * sizeof(std::uint32_t))
    return false;
  count = info[SK_MEMINFO_DROPS];
  return true;
}
