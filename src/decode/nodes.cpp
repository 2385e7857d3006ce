// NODES broadcasts: the sender's alias, then one line per advertised route
// (destination call and alias, the neighbour to go via, the route quality).
#include "decode/nodes.h"

#include <array>
#include <cstring>

#include "report/json.h"
#include "zelktrace.h"

namespace {

// One field of a route, written as prefix and value when found.
struct RouteField {
  const char *key;
  std::size_t capacity;
  const char *prefix;
};

// The call starts each route on a continuation line of its own.
constexpr std::array routeFields{
    RouteField{"call", 9, Margin},
    RouteField{"alias", 6, ":"},
    RouteField{"via", 9, " via "},
    RouteField{"qual", 3, " qlty="},
};
constexpr std::size_t RouteValueCapacity = 9;  // the largest capacity above

// Just past the next '}' from `position`, or the end of the text.
const char *pastNextClose(const char *position) {
  const char *close = std::strchr(position, '}');
  return close != nullptr ? close + 1 : position + std::strlen(position);
}

}  // namespace

void trace_nodes(const char *text) {
  if (!traceOn(TRACE_NODES)) {
    uprintf(" NODES Broadcast");
    return;
  }
  Field<6> fromAlias{};
  const char *afterAlias = json_getValue(text, "fromAlias", fromAlias);
  if (afterAlias == nullptr) {
    if (traceOn(TRACE_WARN)) uprintf(" [missing 'fromAlias']");
    return;
  }
  uprintf("%sNODES Broadcast from %s:", Margin, fromAlias.data());

  // The routes follow the sender's alias in a broadcast, so the array is
  // looked for from there on.
  const char *position = json_findArray(afterAlias, "nodes");
  if (position == nullptr) {
    if (traceOn(TRACE_WARN)) uprintf(" [missing 'nodes' array]");
    return;
  }

  // Each route's fields are looked up from the start of that route to the
  // end of the report, not within the route's own braces: a field that one
  // route lacks is taken from a later route (or from a key after the array).
  Field<RouteValueCapacity> value{};
  while (*position != '\0') {
    for (const RouteField &field : routeFields)
      if (json_getValue(position, field.key, value.data(), field.capacity) != nullptr)
        uprintf("%s%s", field.prefix, value.data());
    position = pastNextClose(position);
  }
}
