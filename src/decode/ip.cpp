#include "decode/ip.h"

void trace_ip(const char *) {}
void trace_arp(const char *) {}
