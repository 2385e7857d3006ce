// NET/ROM transport layer: the datagram kind with its circuits, connecting
// user, sequence numbers, payload and flow-control flags.
#include "decode/netrom_l4.h"

#include <array>
#include <span>

#include "core/settings.h"
#include "core/trace_text.h"
#include "decode/fields.h"
#include "report/json.h"

namespace {

constexpr std::size_t LongCapacity = OptionalFieldCapacity;  // routes and payloads
constexpr std::size_t TextCapacity = 80;                     // protocol names and identifiers
constexpr std::size_t ShortCapacity = 8;                     // numbers and small words
constexpr std::size_t CallCapacity = 9;                      // call sign with SSID
constexpr std::size_t KindCapacity = 15;                     // the l4type as compared

// Circuit datagrams open with the circuit at the receiving end.
constexpr std::array circuitFields{OptionalField{"toCct", ShortCapacity, " cct="}};
constexpr OptionalField fromCircuit{"fromCct", ShortCapacity, " myCct="};
constexpr OptionalField window{"window", ShortCapacity, " w="};
constexpr OptionalField rxSequence{"rxSeq", ShortCapacity, " R"};

constexpr std::array protocolExtensionFields{
    OptionalField{"l4Family", TextCapacity, " pf="},
    OptionalField{"l4Proto", TextCapacity, " prot="},
};
// Route record request and reply: the route collected so far goes on its own line.
constexpr std::array routeRecordFields{
    OptionalField{"nrrId", TextCapacity, " id="},
    OptionalField{"nrrRoute", LongCapacity, "", true, "Route: "},
};
// A connect request names the calling user on a line of its own, and the
// rest of the user's details only when that user is named.
constexpr std::array connectRequestFields{
    window,
    OptionalField{"srcUser", CallCapacity, "\n          "},
    OptionalField{"srcNode", CallCapacity, " at ", false, "", "srcUser"},
    OptionalField{"service", ShortCapacity, " svc=", false, "", "srcUser"},
    OptionalField{"l4t1", ShortCapacity, " t/o=", false, "", "srcUser"},
    OptionalField{"bpqSpy", ShortCapacity, " bpqSpy=", false, "", "srcUser"},
};
constexpr std::array connectAckFields{window, fromCircuit};
constexpr std::array resetFields{fromCircuit};
constexpr std::array infoSequenceFields{OptionalField{"txSeq", ShortCapacity, " S"}, rxSequence};
constexpr std::array infoDataFields{
    OptionalField{"paylen", ShortCapacity, " ilen="},
    OptionalField{"payload", LongCapacity, ":", true, "", {}, true},
};
constexpr std::array infoAckSequenceFields{rxSequence};

// Flow-control flags: the key's presence raises the flag, whatever its value.
struct L4Flag {
  SearchKey key;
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
  ValueName name;
  bool circuit;  // a circuit datagram: "toCct" precedes the kind
  std::span<const OptionalField> inside = {};
  std::span<const OptionalField> after = {};
  bool flags = false;
  // The keys of the fields, inside then after, when they are looked up
  // together (see withFieldSet); nullptr: one at a time.
  const KeySet *fieldKeys = nullptr;
};

// The most fields a kind looks up together.
constexpr std::size_t KindFieldsCapacity = 4;

// A kind's fields are all looked up from the report's start, so those of
// a kind whose fields need no other key are looked up together.
template <const auto &Inside, const auto &After>
constexpr std::array<SearchKey, Inside.size() + After.size()> kindFieldKeyList = [] {
  static_assert(Inside.size() + After.size() <= KindFieldsCapacity);
  static_assert(noneNeedsAKey(Inside) && noneNeedsAKey(After), "written by writeFoundFields");
  return joinedKeys(keysOf(Inside), keysOf(After));
}();
template <const auto &Inside, const auto &After>
constexpr KeySet kindFieldKeys = keySetOf<kindFieldKeyList<Inside, After>>();

constexpr std::array<OptionalField, 0> noFields{};

// A kind whose fields are looked up together.
template <const auto &Inside, const auto &After>
consteval L4Kind withFieldSet(ValueName name, bool circuit, bool withFlags = false) {
  return L4Kind{name, circuit, Inside, After, withFlags, &kindFieldKeys<Inside, After>};
}

// Kinds are matched exactly, letter case counting. The connect kinds really
// are spelled differently: a space in one, an underscore in the other.
constexpr std::array kinds{
    withFieldSet<noFields, protocolExtensionFields>("PROT EXT", false),
    L4Kind{"IP", false},
    L4Kind{"NCMP", false},
    L4Kind{"NDP", false},
    L4Kind{"GNET", false},
    withFieldSet<noFields, routeRecordFields>("NRR Request", false),
    withFieldSet<noFields, routeRecordFields>("NRR Reply", false),
    L4Kind{"CONN REQ", true, {}, connectRequestFields},
    L4Kind{"CONN_REQX", true, {}, connectRequestFields},
    withFieldSet<noFields, connectAckFields>("CONN ACK", true),
    L4Kind{"CONN NAK", true},
    L4Kind{"DREQ", true},
    L4Kind{"DACK", true},
    withFieldSet<noFields, resetFields>("RSET", true),
    withFieldSet<infoSequenceFields, infoDataFields>("INFO", true, true),
    withFieldSet<infoAckSequenceFields, noFields>("INFO ACK", true, true),
};

// The fields every circuit datagram may write, all looked up from the
// report's start and so together: the kind, the circuit, then the flags.
enum TransportKey : std::size_t { L4Type, Circuit, Flags = Circuit + circuitFields.size() };
constexpr auto transportKeyList =
    joinedKeys(std::array<SearchKey, Circuit>{"l4type"}, keysOf(circuitFields), keysOf(flags));
constexpr KeySet transportKeys = keySetOf<transportKeyList>();
static_assert(noneNeedsAKey(circuitFields), "written by writeFoundFields");
using TransportValues = std::array<FoundValue, transportKeyList.size()>;

void writeFlags(TraceText &line, const TransportValues &found) {
  for (std::size_t i = 0; i < flags.size(); ++i)
    if (found[Flags + i].value != nullptr) line.add(flags[i].marker);
}

void writeCircuit(TraceText &line, const TransportValues &found) {
  writeFoundFields(line, circuitFields, std::span(found).subspan<Circuit, circuitFields.size()>());
}

// The kind named by the report's l4type (as its copy would hold it), or
// nullptr.
const L4Kind *findKind(const FoundValue &type) {
  // Most names differ from a kind's at the first letter, which is tested
  // before the rest is compared.
  const char first = foundValueFirst(type, KindCapacity);
  for (const L4Kind &kind : kinds)
    if (kind.name.text[0] == first && foundValueIsName(type, KindCapacity, kind.name)) return &kind;
  return nullptr;
}

}  // namespace

void trace_netromL4(TraceText &line, const char *text) {
  if (!traceOn(TRACE_L4)) return;
  TransportValues found;
  json_findValues(text, transportKeys, found);
  const FoundValue &type = found[L4Type];
  if (type.value == nullptr) {
    if (traceOn(TRACE_WARN)) line.add(" [missing l4type]\n");
    return;
  }
  if (foundValueIsName(type, KindCapacity, "unknown")) {
    if (traceOn(TRACE_WARN)) line.add(" [unknown l4type]\n");
    return;
  }

  const L4Kind *kind = findKind(type);
  if (kind == nullptr || kind->circuit) writeCircuit(line, found);
  if (kind == nullptr) {
    // An unnamed kind is not reported; it shows its circuit and flags only.
    writeFlags(line, found);
    return;
  }
  line.add(" <");
  line.add(kind->name.text);
  if (kind->fieldKeys != nullptr) {
    std::array<FoundValue, KindFieldsCapacity> fields;
    json_findValues(text, *kind->fieldKeys, fields);
    const std::span<const FoundValue> values(fields);
    writeFoundFields(line, kind->inside, values.first(kind->inside.size()));
    line.addCharacter('>');
    writeFoundFields(line, kind->after, values.subspan(kind->inside.size(), kind->after.size()));
  } else {
    writeOptionalFields(line, text, kind->inside);
    line.addCharacter('>');
    writeOptionalFields(line, text, kind->after);
  }
  if (kind->flags) writeFlags(line, found);
}
