// IP and ARP carried directly in AX.25 frames: the IP header fields and the
// ARP operation with its hardware and protocol addresses.
#include "decode/ip.h"

#include <array>

#include "core/settings.h"
#include "core/sink.h"
#include "core/trace_text.h"
#include "decode/fields.h"
#include "report/json.h"

namespace {

constexpr std::size_t AddressCapacity = 15;  // dotted quad
constexpr std::array ipFields{
    OptionalField{"ipLen", 6, " iplen="}, OptionalField{"ipTTL", 3, " ttl="}, OptionalField{"ipID", 6, " id="},
    OptionalField{"ipPtcl", 6, " ptcl="}, OptionalField{"ipProto", 8, " "},
};

constexpr std::size_t ArpCapacity = 79;
constexpr std::array arpProtocolFields{
    OptionalField{"arpHwType", ArpCapacity, " hwtype="},
    OptionalField{"arpHwLen", ArpCapacity, " hwlen="},
    OptionalField{"arpPtcl", ArpCapacity, " prot="},
};
// The sender's address starts a new line; the rest follow it on that line.
constexpr std::array arpAddressFields{
    OptionalField{"arpSndAddr", ArpCapacity, "", true, "snd="},
    OptionalField{"arpTgtAddr", ArpCapacity, " tgt="},
    OptionalField{"arpSndHw", ArpCapacity, " snd_hw="},
    OptionalField{"arpTgtHw", ArpCapacity, " tgt_hw="},
};

}  // namespace

void trace_ip(const char *text) {
  if (!traceOn(TRACE_IP)) return;
  Field<AddressCapacity> from{}, to{};
  if (json_getValue(text, "ipFrom", from) == nullptr || json_getValue(text, "ipTo", to) == nullptr) return;
  uprintf("%sIP: %s > %s", Margin, from.data(), to.data());
  writeOptionalFields(text, ipFields);
}

void trace_arp(const char *text) {
  if (!traceOn(TRACE_ARP)) return;
  Field<ArpCapacity> operation{};
  if (json_getValue(text, "arpOp", operation) == nullptr) return;
  uprintf("%sARP %s", Margin, operation.data());
  writeOptionalFields(text, arpProtocolFields);
  writeOptionalFields(text, arpAddressFields);
}
