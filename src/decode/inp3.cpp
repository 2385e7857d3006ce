#include "decode/inp3.h"

void trace_inp3(const char *) {}
