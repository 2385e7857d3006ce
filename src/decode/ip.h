// IP and ARP carried directly in AX.25 frames.
#pragma once

void trace_ip(const char *text);
void trace_arp(const char *text);
