#include "decode/netrom.h"

void trace_netrom(const char *) {}
