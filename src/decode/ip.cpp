// IP and ARP carried directly in AX.25 frames: the IP header fields and the
// ARP operation with its hardware and protocol addresses.
#include "decode/ip.h"

#include <array>
#include <span>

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

static_assert(noneNeedsAKey(ipFields) && noneNeedsAKey(arpProtocolFields) && noneNeedsAKey(arpAddressFields),
              "written by writeFoundFields");

// Each layer's fields are all looked up from the report's start, so they
// are looked up together: the addresses (or the operation), then the
// optional fields in the order they are written.
enum IpKey : std::size_t { IpFrom, IpTo, IpOptional };
constexpr auto ipKeyList = joinedKeys(std::array<SearchKey, IpOptional>{"ipFrom", "ipTo"}, keysOf(ipFields));
constexpr KeySet ipKeys = keySetOf<ipKeyList>();

enum ArpKey : std::size_t { ArpOp, ArpProtocol, ArpAddress = ArpProtocol + arpProtocolFields.size() };
constexpr auto arpKeyList =
    joinedKeys(std::array<SearchKey, ArpProtocol>{"arpOp"}, keysOf(arpProtocolFields), keysOf(arpAddressFields));
constexpr KeySet arpKeys = keySetOf<arpKeyList>();

// The constant texts around the addresses, each added as one block.
constexpr ShortText ipLead = MarginText + "IP: ";
constexpr ShortText ipTo{" > "};
constexpr ShortText arpLead = MarginText + "ARP ";

}  // namespace

void trace_ip(TraceText &line, const char *text) {
  if (!traceOn(TRACE_IP)) return;
  std::array<FoundValue, ipKeyList.size()> found;
  json_findValues(text, ipKeys, found);
  if (found[IpFrom].value == nullptr || found[IpTo].value == nullptr) return;
  line.add(ipLead);
  addFoundValue(line, found[IpFrom], AddressCapacity);
  line.add(ipTo);
  addFoundValue(line, found[IpTo], AddressCapacity);
  writeFoundFields(line, ipFields, std::span(found).subspan<IpOptional>());
}

void trace_arp(TraceText &line, const char *text) {
  if (!traceOn(TRACE_ARP)) return;
  std::array<FoundValue, arpKeyList.size()> found;
  json_findValues(text, arpKeys, found);
  if (found[ArpOp].value == nullptr) return;
  line.add(arpLead);
  addFoundValue(line, found[ArpOp], ArpCapacity);
  writeFoundFields(line, arpProtocolFields, std::span(found).subspan<ArpProtocol, arpProtocolFields.size()>());
  writeFoundFields(line, arpAddressFields, std::span(found).subspan<ArpAddress>());
}
