// NODES broadcasts: the routes a NET/ROM node advertises.
#pragma once

#include "report/key.h"

class TraceText;

// Adds the broadcast's sender and routes to `line`.
void trace_nodes(TraceText &line, const char *text);

// The keys of a route, looked up together; for the tests of key sets.
const KeySet &nodesRouteKeys();
