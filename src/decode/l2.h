// L2 trace reports: record type, selection, decoration and the AX.25 frame summary.
#pragma once

#include "core/tally.h"

// Decodes one report's text (the object without its outer braces) into one
// trace, or nothing when the report is not traced; says which.
ReportOutcome process_json(const char *text);
