// NET/ROM transport layer: circuits, connects, information and flags.
#pragma once

class TraceText;

// Adds the transport header of a NET/ROM datagram to `line`.
void trace_netromL4(TraceText &line, const char *text);
