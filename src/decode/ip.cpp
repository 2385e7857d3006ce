// IP and ARP carried directly in AX.25 frames: the IP header fields and the
// ARP operation with its hardware and protocol addresses.
#include "decode/ip.h"

#include <array>

#include "core/settings.h"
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

void trace_ip(TraceText &line, const char *text) {
  if (!traceOn(TRACE_IP)) return;
  const FoundValue from = json_findValue(text, "ipFrom");
  if (from.value == nullptr) return;
  const FoundValue to = json_findValue(text, "ipTo");
  if (to.value == nullptr) return;
  line.add(MarginText);
  line.add("IP: ");
  addFoundValue(line, from, AddressCapacity);
  line.add(" > ");
  addFoundValue(line, to, AddressCapacity);
  writeOptionalFields(line, text, ipFields);
}

void trace_arp(TraceText &line, const char *text) {
  if (!traceOn(TRACE_ARP)) return;
  const FoundValue operation = json_findValue(text, "arpOp");
  if (operation.value == nullptr) return;
  line.add(MarginText);
  line.add("ARP ");
  addFoundValue(line, operation, ArpCapacity);
  writeOptionalFields(line, text, arpProtocolFields);
  writeOptionalFields(line, text, arpAddressFields);
}
