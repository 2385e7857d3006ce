// NET/ROM network layer: sorts datagrams by layer-3 kind, writes the network
// header and the L3RTT body, and hands routing information to its decoder.
#include "decode/netrom.h"

#include <array>

#include "core/settings.h"
#include "core/trace_text.h"
#include "decode/fields.h"
#include "decode/inp3.h"
#include "decode/netrom_l4.h"
#include "decode/nodes.h"
#include "report/json.h"

namespace {

constexpr std::size_t PaylenCapacity = 8;
constexpr std::size_t PayloadCapacity = 511;

// L3RTT frames measure round-trip time between nodes; their body is text.
void trace_l3rtt(TraceText &line, const char *text) {
  if (const FoundValue paylen = json_findValue(text, "paylen"); paylen.value != nullptr) {
    line.add(" ilen=");
    addFoundValue(line, paylen, PaylenCapacity);
  }
  if (!traceOn(TRACE_L3RTT)) return;
  if (const FoundValue payload = json_findValue(text, "payload"); payload.value != nullptr) {
    line.addCharacter(':');
    line.add(MarginText);
    addFoundValue(line, payload, PayloadCapacity);
  }
}

constexpr std::size_t CallCapacity = 10;  // origin and destination
constexpr std::size_t TtlCapacity = 8;

// The network layer's own fields, all looked up from the report's start and
// so together: the layer-3 type, then the network header's.
enum NetworkKey : std::size_t { L3Type, Origin, Destination, Ttl };
constexpr std::array networkKeyList{SearchKey{"l3Type"}, SearchKey{"l3src"}, SearchKey{"l3dst"}, SearchKey{"ttl"}};
constexpr KeySet networkKeys = keySetOf<networkKeyList>();
using NetworkValues = std::array<FoundValue, networkKeyList.size()>;

// The network header, written as it stands in the report. The L3RTT test
// sees the destination, or the origin when the destination is absent.
void trace_netromL3(TraceText &line, const char *text, const NetworkValues &found) {
  const FoundValue &origin = found[Origin];
  const FoundValue &destination = found[Destination];
  if (origin.value != nullptr) {
    line.add(MarginText);
    line.add("NTRM: ");
    addFoundValue(line, origin, CallCapacity);
  }
  if (destination.value != nullptr) {
    line.add(" to ");
    addFoundValue(line, destination, CallCapacity);
  }
  const bool l3rtt = foundValueIsName(destination.value != nullptr ? destination : origin, CallCapacity, "L3RTT");
  if (found[Ttl].value != nullptr) {
    line.add(" ttl=");
    addFoundValue(line, found[Ttl], TtlCapacity);
  }
  if (l3rtt)
    trace_l3rtt(line, text);
  else
    trace_netromL4(line, text);
}

constexpr std::size_t RoutingTypeCapacity = 15;

void trace_netromRoutingInfo(TraceText &line, const char *text) {
  const FoundValue type = json_findValue(text, "type");
  if (type.value == nullptr) {
    if (traceOn(TRACE_WARN)) line.add(" [missing 'type']");
    return;
  }
  if (foundValueIsName(type, RoutingTypeCapacity, "NODES")) {
    trace_nodes(line, text);
  } else if (foundValueIsName(type, RoutingTypeCapacity, "INP3")) {
    trace_inp3(line, text);
  } else if (traceOn(TRACE_WARN)) {
    // Deliberately without its closing ']': the warning's bytes are part of
    // the trace format, pinned by the golden tests.
    line.add(" [unknown 'type' '");
    addFoundValue(line, type, RoutingTypeCapacity);
    line.addCharacter('\'');
  }
}

constexpr std::size_t L3TypeCapacity = 79;

}  // namespace

void trace_netrom(TraceText &line, const char *text) {
  if (!traceOn(TRACE_NETROM)) return;
  NetworkValues found;
  json_findValues(text, networkKeys, found);
  const FoundValue &l3Type = found[L3Type];
  if (l3Type.value == nullptr) {
    if (traceOn(TRACE_WARN)) line.add(" [missing 'l3Type']");
    return;
  }
  if (foundValueIsName(l3Type, L3TypeCapacity, "NetRom")) {
    trace_netromL3(line, text, found);
  } else if (foundValueIsName(l3Type, L3TypeCapacity, "Routing info")) {
    trace_netromRoutingInfo(line, text);
  } else if (foundValueIsName(l3Type, L3TypeCapacity, "Routing poll")) {
    return;  // a poll asks the neighbours for their tables: the frame summary says all it carries
  } else if (traceOn(TRACE_WARN)) {
    // Deliberately without ']', as the unknown 'type' above.
    line.add(" [unknown 'l3type': '");
    addFoundValue(line, l3Type, L3TypeCapacity);
    line.addCharacter('\'');
  }
}
