// INP3 routing unicasts: node records wrapped to the display width.
#pragma once

void trace_inp3(const char *text);
