// NET/ROM network layer: header, L3RTT and the routing-information dispatch.
#pragma once

void trace_netrom(const char *text);
