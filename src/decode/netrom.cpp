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

// L3RTT frames measure round-trip time between nodes; their body is text.
void trace_l3rtt(const char *text) {
  Field<8> paylen{};
  Field<511> payload{};
  if (json_getValue(text, "paylen", paylen) != nullptr) uprintf(" ilen=%s", paylen.data());
  if (traceOn(TRACE_L3RTT) && json_getValue(text, "payload", payload) != nullptr)
    uprintf(":%s%s", Margin, payload.data());
}

constexpr std::size_t CallCapacity = 10;  // origin and destination
constexpr std::size_t TtlCapacity = 8;

// The network header. One buffer serves all three keys, so the L3RTT test
// sees the destination, or the origin when the destination is absent.
void trace_netromL3(const char *text) {
  Field<CallCapacity> value{};
  if (json_getValue(text, "l3src", value) != nullptr) uprintf("%sNTRM: %s", Margin, value.data());
  if (json_getValue(text, "l3dst", value) != nullptr) uprintf(" to %s", value.data());
  const bool l3rtt = equals(value.data(), "L3RTT");
  if (json_getValue(text, "ttl", value.data(), TtlCapacity) != nullptr) uprintf(" ttl=%s", value.data());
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
