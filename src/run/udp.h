// UDP input: the socket that reports arrive on as datagrams, the senders
// --udp-allow accepts, and the kernel's count of datagrams it dropped.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "core/settings.h"

// Reads "ADDR[/BITS]", an IPv4 or IPv6 address with an optional prefix
// length (all its bits without one). False when the text is neither.
bool parseSenderNetwork(const char *text, SenderNetwork &network);

// --udp-allow: adds the network to AllowedSenders; false when it cannot
// (said, with `hint` after the reason).
bool allowSender(const char *text, const char *hint);

// True when `from` lies in one of the first `count` networks. An IPv4
// sender that reaches an IPv6 socket (as ::ffff:a.b.c.d) is matched as the
// IPv4 address it is.
bool senderInNetworks(const sockaddr_storage &from, const SenderNetwork *networks, std::size_t count);

// Opens the socket for --udp's "[ADDR:]PORT" (ADDR an IPv4 address, an
// IPv6 one in brackets, or a host name; PORT alone listens on every address
// of both families), non-blocking, asking for a receive buffer of
// `bufferBytes` and for the kernel's drop count on every datagram. Says on
// standard error why it failed and returns -1, or says once when the kernel
// granted a smaller buffer than asked for. `where` receives the address and
// port it listens on, for the status line.
inline constexpr std::size_t ListenTextCapacity = 80;
int openUdpInput(const char *listen, std::int64_t bufferBytes, char (&where)[ListenTextCapacity]);

// The largest datagram UDP can carry.
inline constexpr std::size_t DatagramCapacity = 65536;

struct Datagram {
  std::size_t length = 0;
  sockaddr_storage from{};
  // The kernel's count of datagrams dropped on this socket when this one
  // was queued (it wraps at 2^32), when the kernel gave it.
  bool dropCountKnown = false;
  std::uint32_t dropCount = 0;
};

enum class Received { Datagram, None, Failed };

// Takes the next datagram waiting on `fd`, without waiting: None when there
// is none, Failed with errno set on an error.
Received receiveDatagram(int fd, unsigned char *buffer, std::size_t capacity, Datagram &datagram);

// The kernel's count of datagrams dropped on `fd` so far, now (those after
// the last datagram read, too). False when the kernel cannot say.
bool kernelDropCount(int fd, std::uint32_t &count);
