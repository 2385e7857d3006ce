// NET/ROM network layer: sorts datagrams by layer-3 kind, writes the network
// header and the L3RTT body, and hands routing information to its decoder.
#include "decode/netrom.h"

#include "core/settings.h"
#include "core/sink.h"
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
void trace_l3rtt(const char *text) {
  TraceText line;  // each part a piece of its own
  if (const FoundValue paylen = json_findValue(text, "paylen"); paylen.value != nullptr) {
    line.add(" ilen=");
    addFoundValue(line, paylen, PaylenCapacity);
    line.write();
  }
  if (!traceOn(TRACE_L3RTT)) return;
  if (const FoundValue payload = json_findValue(text, "payload"); payload.value != nullptr) {
    line.addCharacter(':');
    line.add(MarginText);
    addFoundValue(line, payload, PayloadCapacity);
    line.write();
  }
}

constexpr std::size_t CallCapacity = 10;  // origin and destination
constexpr std::size_t TtlCapacity = 8;

// The network header, written as it stands in the report. The L3RTT test
// sees the destination, or the origin when the destination is absent.
void trace_netromL3(const char *text) {
  const FoundValue origin = json_findValue(text, "l3src");
  const FoundValue destination = json_findValue(text, "l3dst");
  TraceText line;  // each part a piece of its own
  if (origin.value != nullptr) {
    line.add(MarginText);
    line.add("NTRM: ");
    addFoundValue(line, origin, CallCapacity);
    line.write();
  }
  if (destination.value != nullptr) {
    line.add(" to ");
    addFoundValue(line, destination, CallCapacity);
    line.write();
  }
  const bool l3rtt = foundValueIs(destination.value != nullptr ? destination : origin, CallCapacity, "L3RTT");
  if (const FoundValue ttl = json_findValue(text, "ttl"); ttl.value != nullptr) {
    line.add(" ttl=");
    addFoundValue(line, ttl, TtlCapacity);
    line.write();
  }
  if (l3rtt)
    trace_l3rtt(text);
  else
    trace_netromL4(text);
}

void trace_netromRoutingInfo(const char *text) {
  Field<15> type{};
  if (json_getValue(text, "type", type) == nullptr) {
    if (traceOn(TRACE_WARN)) uprintf(" [missing 'type']");
    return;
  }
  if (equals(type.data(), "NODES"))
    trace_nodes(text);
  else if (equals(type.data(), "INP3"))
    trace_inp3(text);
  else if (traceOn(TRACE_WARN))
    // Deliberately without its closing ']': the warning's bytes are part of
    // the trace format, pinned by the golden tests.
    uprintf(" [unknown 'type' '%s'", type.data());
}

}  // namespace

void trace_netrom(const char *text) {
  if (!traceOn(TRACE_NETROM)) return;
  Field<79> l3Type{};
  if (json_getValue(text, "l3Type", l3Type) == nullptr) {
    if (traceOn(TRACE_WARN)) uprintf(" [missing 'l3Type']");
    return;
  }
  if (equals(l3Type.data(), "NetRom"))
    trace_netromL3(text);
  else if (equals(l3Type.data(), "Routing info"))
    trace_netromRoutingInfo(text);
  else if (equals(l3Type.data(), "Routing poll"))
    return;  // a poll asks the neighbours for their tables: the frame summary says all it carries
  else if (traceOn(TRACE_WARN))
    uprintf(" [unknown 'l3type': '%s'", l3Type.data());  // deliberately without ']', as the unknown 'type' above
}
