// NODES broadcasts: the sender's alias, then one line per advertised route
// (destination call and alias, the neighbour to go via, the route quality).
#include "decode/nodes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "core/settings.h"
#include "core/trace_text.h"
#include "decode/fields.h"
#include "report/json.h"
#include "report/key.h"
#include "tables/record.h"

namespace {

// The fields of a route; the call starts each route on a continuation line
// of its own.
constexpr std::array routeFields{
    OptionalField{"call", 9, "", true},
    OptionalField{"alias", 6, ":"},
    OptionalField{"via", 9, " via "},
    OptionalField{"qual", 3, " qlty="},
};

// Each route's fields are looked up together from the route's start, in
// one walk over the quotes that goes on from where the last route's walk
// found each key (see json_findValues).
constexpr auto routeKeyList = keysOf(routeFields);
constexpr KeySet routeKeys = keySetOf<routeKeyList>();

// Just past the next '}' from `position`, or the end of the text.
const char *pastNextClose(const char *position) {
  const char *close = json_findCharacter(position, '}');
  return close != nullptr ? close + 1 : position + std::strlen(position);
}

using RouteValues = std::array<FoundValue, routeFields.size()>;

static_assert(std::string_view(routeFields[0].key.text) == "call" &&
                  std::string_view(routeFields[1].key.text) == "alias" &&
                  std::string_view(routeFields[2].key.text) == "via" &&
                  std::string_view(routeFields[3].key.text) == "qual",
              "the route's fields in the order noteNodesRoute takes them");

// A route's fields for the tables of --routes and --route-changes.
void noteRoute(const RouteValues &found) {
  const auto text = [&](std::size_t i) {
    const ValueText value = json_valueText(found[i], routeFields[i].capacity);
    return TableText{value.text, value.length};
  };
  noteNodesRoute(text(0), text(1), text(2), text(3));
}

// The routes of a broadcast whose contents are not traced (-n), found as
// the trace finds them, for the tables alone.
void foldRoutes(const char *text) {
  Field<6> fromAlias{};
  const char *afterAlias = json_getValue(text, "fromAlias", fromAlias);
  const char *position = afterAlias != nullptr ? json_findArray(afterAlias, "nodes") : nullptr;
  if (position == nullptr) return;
  while (*position != '\0') {
    RouteValues found;
    json_findValues(position, routeKeys, found);
    if (std::all_of(found.begin(), found.end(), [](const FoundValue &v) { return v.value == nullptr; })) break;
    noteRoute(found);
    position = pastNextClose(position);
  }
}

}  // namespace

void trace_nodes(TraceText &line, const char *text) {
  if (!traceOn(TRACE_NODES)) {
    line.add(" NODES Broadcast");
    if (foldingRoutes()) foldRoutes(text);
    return;
  }
  Field<6> fromAlias{};
  const char *afterAlias = json_getValue(text, "fromAlias", fromAlias);
  if (afterAlias == nullptr) {
    if (traceOn(TRACE_WARN)) line.add(" [missing 'fromAlias']");
    return;
  }
  line.add(MarginText);
  line.add("NODES Broadcast from ");
  line.add(fromAlias.data());
  line.addCharacter(':');

  // The routes follow the sender's alias in a broadcast, so the array is
  // looked for from there on.
  const char *position = json_findArray(afterAlias, "nodes");
  if (position == nullptr) {
    if (traceOn(TRACE_WARN)) line.add(" [missing 'nodes' array]");
    return;
  }

  // Each route's fields are looked up from the start of that route to the
  // end of the report, not within the route's own braces: a field that one
  // route lacks is taken from a later route (or from a key after the array).
  // So once no field is found from a position, none is found from any
  // later one, and the walk can stop there: an array of a thousand "}"
  // costs one step instead of a thousand.
  const bool fold = foldingRoutes();  // looked at once, not for each route
  while (*position != '\0') {
    RouteValues found;
    json_findValues(position, routeKeys, found);
    if (!writeFoundShortFields<routeFields>(line, found)) break;
    if (fold) noteRoute(found);
    position = pastNextClose(position);
  }
}

const KeySet &nodesRouteKeys() { return routeKeys; }
