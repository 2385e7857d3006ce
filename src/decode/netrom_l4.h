// NET/ROM transport layer: circuits, connects, information and flags.
#pragma once

void trace_netromL4(const char *text);
