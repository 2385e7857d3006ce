// NODES broadcasts: the routes a NET/ROM node advertises.
#pragma once

void trace_nodes(const char *text);
