// Payload text: a DATA frame's info field or a NET/ROM payload, written as
// one line (the default), one line per line of the text, or in hex.
#pragma once

#include <cstddef>

#include "core/trace_text.h"
#include "report/json.h"

// Writes `lead` (the text before the payload, ending in the margin that
// starts its line), then the payload as --text asks: at most `capacity`
// characters of the value as a copy of it would hold them. Control bytes
// never reach the trace: shown as '.', or as hex.
void writePayload(TraceText &line, const ShortText &lead, const FoundValue &value, std::size_t capacity);
