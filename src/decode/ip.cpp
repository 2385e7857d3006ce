// IP and ARP carried directly in AX.25 frames: the IP header fields and the
// ARP operation with its hardware and protocol addresses.
#include "decode/ip.h"

#include <array>

#include "report/json.h"
#include "zelktrace.h"

namespace {

// An optional header field: written as prefix and value when present.
struct HeaderField {
  const char *key;
  std::size_t capacity;
  const char *prefix;
  bool newLine = false;  // starts a continuation line before the prefix
};

constexpr std::size_t AddressCapacity = 15;  // dotted quad
constexpr std::array ipFields{
    HeaderField{"ipLen", 6, " iplen="}, HeaderField{"ipTTL", 3, " ttl="},
    HeaderField{"ipID", 6, " id="},     HeaderField{"ipPtcl", 6, " ptcl="},
    HeaderField{"ipProto", 8, " "},
};

constexpr std::size_t ArpCapacity = 79;
constexpr std::array arpProtocolFields{
    HeaderField{"arpHwType", ArpCapacity, " hwtype="},
    HeaderField{"arpHwLen", ArpCapacity, " hwlen="},
    HeaderField{"arpPtcl", ArpCapacity, " prot="},
};
// The sender's address starts a new line; the rest follow it on that line.
constexpr std::array arpAddressFields{
    HeaderField{"arpSndAddr", ArpCapacity, "snd=", true},
    HeaderField{"arpTgtAddr", ArpCapacity, " tgt="},
    HeaderField{"arpSndHw", ArpCapacity, " snd_hw="},
    HeaderField{"arpTgtHw", ArpCapacity, " tgt_hw="},
};

void writeFields(const char *text, const auto &fields) {
  Field<ArpCapacity> value{};
  for (const HeaderField &field : fields)
    if (json_getValue(text, field.key, value.data(), field.capacity) != nullptr)
      uprintf("%s%s%s", field.newLine ? Margin : "", field.prefix, value.data());
}

}  // namespace

void trace_ip(const char *text) {
  if (!traceOn(TRACE_IP)) return;
  Field<AddressCapacity> from{}, to{};
  if (json_getValue(text, "ipFrom", from) == nullptr || json_getValue(text, "ipTo", to) == nullptr)
    return;
  uprintf("%sIP: %s > %s", Margin, from.data(), to.data());
  writeFields(text, ipFields);
}

void trace_arp(const char *text) {
  if (!traceOn(TRACE_ARP)) return;
  Field<ArpCapacity> operation{};
  if (json_getValue(text, "arpOp", operation) == nullptr) return;
  uprintf("%sARP %s", Margin, operation.data());
  writeFields(text, arpProtocolFields);
  writeFields(text, arpAddressFields);
}
