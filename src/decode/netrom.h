// NET/ROM network layer: header, L3RTT and the routing-information dispatch.
#pragma once

class TraceText;

// Adds the NET/ROM text of a report to `line`.
void trace_netrom(TraceText &line, const char *text);
