// NET/ROM transport layer: the datagram kind with its circuits, connecting
// user, sequence numbers, payload and flow-control flags.
#include "decode/netrom_l4.h"

#include <array>
#include <cstring>
#include <span>

#include "report/json.h"
#include "zelktrace.h"

namespace {

bool equals(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

bool present(const char *text, const char *key) { return json_findObject(text, key) != nullptr; }

// An optional transport field: written when its key is present, as prefix,
// then (for fields that stand on a line of their own) the margin, then the
// label and the value.
struct L4Field {
  const char *key;
  std::size_t capacity;
  const char *prefix;
  bool newLine = false;
  const char *label = "";
  // Another key the field depends on: without it the field is not shown.
  const char *needs = nullptr;
};

constexpr std::size_t LongCapacity = 2047;  // routes and payloads
constexpr std::size_t TextCapacity = 80;     // protocol names and identifiers
constexpr std::size_t ShortCapacity = 8;     // numbers and small words
constexpr std::size_t CallCapacity = 9;      // call sign with SSID

// Circuit datagrams open with the circuit at the receiving end.
constexpr std::array circuitFields{L4Field{"toCct", ShortCapacity, " cct="}};
constexpr L4Field fromCircuit{"fromCct", ShortCapacity, " myCct="};
constexpr L4Field window{"window", ShortCapacity, " w="};
constexpr L4Field rxSequence{"rxSeq", ShortCapacity, " R"};

constexpr std::array protocolExtensionFields{
    L4Field{"l4Family", TextCapacity, " pf="},
    L4Field{"l4Proto", TextCapacity, " prot="},
};
// Route record request and reply: the route collected so far goes on its own line.
constexpr std::array routeRecordFields{
    L4Field{"nrrId", TextCapacity, " id="},
    L4Field{"nrrRoute", LongCapacity, "", true, "Route: "},
};
// A connect request names the calling user on a line of its own, and the
// rest of the user's details only when that user is named.
constexpr std::array connectRequestFields{
    window,
    L4Field{"srcUser", CallCapacity, "\n          "},
    L4Field{"srcNode", CallCapacity, " at ", false, "", "srcUser"},
    L4Field{"service", ShortCapacity, " svc=", false, "", "srcUser"},
    L4Field{"l4t1", ShortCapacity, " t/o=", false, "", "srcUser"},
    L4Field{"bpqSpy", ShortCapacity, " bpqSpy=", false, "", "srcUser"},
};
constexpr std::array connectAckFields{window, fromCircuit};
constexpr std::array resetFields{fromCircuit};
constexpr std::array infoSequenceFields{L4Field{"txSeq", ShortCapacity, " S"}, rxSequence};
constexpr std::array infoDataFields{
    L4Field{"paylen", ShortCapacity, " ilen="},
    L4Field{"payload", LongCapacity, ":", true},
};
constexpr std::array infoAckSequenceFields{rxSequence};

// Flow-control flags: the key's presence raises the flag, whatever its value.
struct L4Flag {
  const char *key;
  const char *marker;
};
constexpr std::array flags{
    L4Flag{"chokeFlag", " <CHOKE>"},
    L4Flag{"nakFlag", " <NAK>"},
    L4Flag{"moreFlag", " <MORE>"},
};

// What a named kind writes: " <", the kind, the fields inside the brackets,
// ">", the fields after them, then the flags where the kind carries them.
struct L4Kind {
  const char *name;
  bool circuit;  // a circuit datagram: "toCct" precedes the kind
  std::span<const L4Field> inside = {};
  std::span<const L4Field> after = {};
  bool flags = false;
};

// Kinds are matched exactly, letter case counting. The connect kinds really
// are spelled differently: a space in one, an underscore in the other.
constexpr std::array kinds{
    L4Kind{"PROT EXT", false, {}, protocolExtensionFields},
    L4Kind{"IP", false},
    L4Kind{"NCMP", false},
    L4Kind{"NDP", false},
    L4Kind{"GNET", false},
    L4Kind{"NRR Request", false, {}, routeRecordFields},
    L4Kind{"NRR Reply", false, {}, routeRecordFields},
    L4Kind{"CONN REQ", true, {}, connectRequestFields},
    L4Kind{"CONN_REQX", true, {}, connectRequestFields},
    L4Kind{"CONN ACK", true, {}, connectAckFields},
    L4Kind{"CONN NAK", true},
    L4Kind{"DREQ", true},
    L4Kind{"DACK", true},
    L4Kind{"RSET", true, {}, resetFields},
    L4Kind{"INFO", true, infoSequenceFields, infoDataFields, true},
    L4Kind{"INFO ACK", true, infoAckSequenceFields, {}, true},
};

void writeFields(const char *text, std::span<const L4Field> fields) {
  Field<LongCapacity> value;  // terminated by every lookup that finds its key
  for (const L4Field &field : fields) {
    if (field.needs != nullptr && !present(text, field.needs)) continue;
    if (json_getValue(text, field.key, value.data(), field.capacity) != nullptr)
      uprintf("%s%s%s%s", field.prefix, field.newLine ? Margin : "", field.label, value.data());
  }
}

void writeFlags(const char *text) {
  for (const L4Flag &flag : flags)
    if (present(text, flag.key)) uprintf("%s", flag.marker);
}

const L4Kind *findKind(const char *name) {
  for (const L4Kind &kind : kinds)
    if (equals(kind.name, name)) return &kind;
  return nullptr;
}

}  // namespace

void trace_netromL4(const char *text) {
  if (!traceOn(TRACE_L4)) return;
  Field<15> type{};
  if (json_getValue(text, "l4type", type) == nullptr) {
    if (traceOn(TRACE_WARN)) uprintf(" [missing l4type]\n");
    return;
  }
  if (equals(type.data(), "unknown")) {
    if (traceOn(TRACE_WARN)) uprintf(" [unknown l4type]\n");
    return;
  }

  const L4Kind *kind = findKind(type.data());
  if (kind == nullptr || kind->circuit) writeFields(text, circuitFields);
  if (kind == nullptr) {
    // An unnamed kind is not reported; it shows its circuit and flags only.
    writeFlags(text);
    return;
  }
  uprintf(" <%s", kind->name);
  writeFields(text, kind->inside);
  uprintf(">");
  writeFields(text, kind->after);
  if (kind->flags) writeFlags(text);
}
