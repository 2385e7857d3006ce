#include "decode/netrom_l4.h"

void trace_netromL4(const char *) {}
