// The senders --udp-allow accepts: networks read from their text, and
// senders of either family matched against them by their prefix.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/udp.h"

namespace {

// Builds the address a datagram would come from. A colon in the text picks IPv6, anything else
// IPv4; the zeroed storage leaves the port and other fields at 0.
sockaddr_storage sender(const std::string &address) {
  sockaddr_storage from{};
  if (address.find(':') == std::string::npos) {
    auto &four = reinterpret_cast<sockaddr_in &>(from);
    four.sin_family = AF_INET;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this function
    // must return one.
    EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &four.sin_addr), 1) << address;
  } else {
    auto &six = reinterpret_cast<sockaddr_in6 &>(from);
    six.sin6_family = AF_INET6;
    EXPECT_EQ(inet_pton(AF_INET6, address.c_str(), &six.sin6_addr), 1) << address;
  }
  return from;
}

TEST(UdpAllow, NetworksAreReadWithTheirPrefixOrAllTheirBits) {
  struct Case {
    std::string text;
    bool valid;
    int family;
    int bits;
  };
  // With no slash the prefix is the family's full width, 32 or 128. A prefix one past that width
  // is refused, as are an empty one and one with trailing characters.
  const std::vector<Case> cases{
      {"44.131.90.2", true, AF_INET, 32},
      {"44.131.0.0/16", true, AF_INET, 16},
      {"0.0.0.0/0", true, AF_INET, 0},
      {"fd00::/8", true, AF_INET6, 8},
      {"::1", true, AF_INET6, 128},
      {"44.131.0.0/33", false, 0, 0},
      {"fd00::/129", false, 0, 0},
      {"44.131.0.0/", false, 0, 0},
      {"44.131.0.0/1x", false, 0, 0},
      {"/8", false, 0, 0},
      {"", false, 0, 0},
      {"gb7wln.example", false, 0, 0},
      {"44.131.0", false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    SenderNetwork network;
    ASSERT_EQ(parseSenderNetwork(c.text.c_str(), network), c.valid);
    // After a refusal the network's fields are not looked at.
    if (!c.valid) continue;
    EXPECT_EQ(network.family, c.family);
    EXPECT_EQ(network.bits, c.bits);
  }
}

TEST(UdpAllow, SendersMatchByPrefixAndIpv4SeenAsIpv6MatchesAsIpv4) {
  std::vector<SenderNetwork> networks(3);
  ASSERT_TRUE(parseSenderNetwork("44.131.88.0/21", networks[0]));
  ASSERT_TRUE(parseSenderNetwork("fd00:44::/32", networks[1]));
  ASSERT_TRUE(parseSenderNetwork("192.0.2.7", networks[2]));
  struct Case {
    std::string from;
    bool allowed;
  };
  const std::vector<Case> cases{
      {"44.131.88.1", true},        {"44.131.95.255", true},     {"44.131.96.0", false},   {"44.131.87.255", false},
      {"192.0.2.7", true},          {"192.0.2.8", false},        {"fd00:44::1", true},     {"fd00:45::1", false},
      {"::ffff:44.131.90.2", true}, {"::ffff:192.0.2.8", false}, {"::44.131.90.2", false}, {"2001:db8::1", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(senderInNetworks(sender(c.from), networks.data(), networks.size()), c.allowed);
  }
  // The sender lies in the first network, but a count of 0 lets nobody in.
  EXPECT_FALSE(senderInNetworks(sender("44.131.88.1"), networks.data(), 0));
}

}  // namespace
