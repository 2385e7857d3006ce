// The routes heard, for --routes and --route-changes: per reporting node,
// destination and broadcaster, what NODES broadcasts and INP3 records say.
#pragma once

#include <cstddef>

#include "tables/key_text.h"
#include "tables/record.h"

class TableOut;

// The routes the table holds at most; when it is full, the route heard least
// recently makes way for a new one, and the table counts it dropped.
inline constexpr std::size_t RouteCapacity = 4096;

// The frame whose routes come next, with its node and source call as keys
// hold them.
void beginRoutes(const HeardFrame &frame, KeyWords node, KeyWords call);
void writeRoutes(TableOut &out);
void resetRoutes();
