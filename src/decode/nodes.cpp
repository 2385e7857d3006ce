#include "decode/nodes.h"

void trace_nodes(const char *) {}
