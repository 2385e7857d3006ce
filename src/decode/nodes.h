// NODES broadcasts: the routes a NET/ROM node advertises.
#pragma once

#include "report/key.h"

void trace_nodes(const char *text);

// The keys of a route, looked up together; for the tests of key sets.
const KeySet &nodesRouteKeys();
