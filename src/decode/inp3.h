// INP3 routing unicasts: node records wrapped to the display width.
#pragma once

#include "report/key.h"

class TraceText;

// Adds the unicast's node records to `line`.
void trace_inp3(TraceText &line, const char *text);

// The keys of a node record, looked up together; for the tests of key sets.
const KeySet &inp3RecordKeys();
