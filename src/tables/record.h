// What the decoders tell the tables of --heard, --routes and --route-changes:
// each frame the filters let through, and the routes its broadcast carries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/settings.h"

// A value as it stands in the report: not terminated, not yet shown. The
// tables read a value a word at a time: the TableTextReadable bytes from
// `text` on may be read whatever its length, so a value must stand in a
// text with that many readable bytes after its terminator (a report's
// padding does it, and the decoders' copies of array elements have it).
inline constexpr std::size_t TableTextReadable = 8;
struct TableText {
  const char *text = nullptr;  // nullptr: the report has no such value
  std::size_t length = 0;
};

// The frame a report describes, as far as the tables care.
struct HeardFrame {
  TableText node;       // reportFrom
  TableText port;       // port
  TableText call;       // srce: the station heard, and the broadcaster of a route
  TableText frameType;  // l2Type
  TableText protocol;   // ptcl
  std::int64_t time = 0;
};

// Whether any table is kept; without one the decoders note nothing.
inline bool keepingTables() { return TableFlags != 0; }
// Whether the routes are folded (for the table or for the change lines).
inline bool foldingRoutes() { return (TableFlags & (TABLE_ROUTES | TABLE_ROUTE_CHANGES)) != 0; }

// A frame the filters let through, before its layer-3 decode.
void noteFrame(const HeardFrame &frame);

// A route of the NODES broadcast in the frame noted last: destination call
// and alias, the neighbour it goes via, its quality.
void noteNodesRoute(TableText call, TableText alias, TableText via, TableText quality);

// A node record of the INP3 unicast in the frame noted last: its call and
// alias, hops and trip time.
void noteInp3Route(TableText call, TableText alias, TableText hops, TableText tripTime);

// After the trace of the frame noted last: the --route-changes lines its
// routes gave, through the trace sink.
void writeRouteChanges();
