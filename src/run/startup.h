// Start-up: banner, command-line options, capture file and status lines.
#pragma once

#include <optional>

// Returns nothing when the run goes on, otherwise the exit status to end it
// with (0 after the help text, 255 when the capture file cannot be opened).
std::optional<int> startup(int argc, char **argv);
