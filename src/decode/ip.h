// IP and ARP carried directly in AX.25 frames.
#pragma once

class TraceText;

// Each adds its header's text to `line`.
void trace_ip(TraceText &line, const char *text);
void trace_arp(TraceText &line, const char *text);
