// Tally of the run: counts of bytes and reports by what became of them, and
// the one summary line that reports them.
#include "core/tally.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "core/messages.h"
#include "core/settings.h"

namespace {

std::uint64_t bytesRead = 0;
std::uint64_t traced = 0;
std::uint64_t filteredOut = 0;
std::uint64_t notATrace = 0;
std::uint64_t tooLong = 0;
std::uint64_t bytesCaptured = 0;

// Seven counts of at most twenty digits and the words between them.
constexpr std::size_t SummaryCapacity = 320;

}  // namespace

void tallyInput(std::size_t bytes) { bytesRead += bytes; }

void tallyReport(ReportOutcome outcome) {
  switch (outcome) {
    case ReportOutcome::Traced:
      ++traced;
      break;
    case ReportOutcome::FilteredOut:
      ++filteredOut;
      break;
    case ReportOutcome::NotATrace:
      ++notATrace;
      break;
  }
}

void tallyTooLong() { ++tooLong; }

void tallyCaptured(std::size_t bytes) { bytesCaptured += bytes; }

bool traceLimitReached() { return TraceLimit > 0 && traced >= static_cast<std::uint64_t>(TraceLimit); }

bool nothingTraced() { return bytesRead > 0 && traced == 0; }

// Every report read is counted once: traced + filtered out + not a trace +
// too long = reports.
void writeTally() {
  std::array<char, SummaryCapacity> line{};
  const int length =
      std::snprintf(line.data(), line.size(),
                    "zelktrace: read %llu bytes, %llu reports: %llu traced, %llu filtered out, "
                    "%llu not L2 trace reports or incomplete, %llu too long; captured %llu bytes\n",
                    static_cast<unsigned long long>(bytesRead),
                    static_cast<unsigned long long>(traced + filteredOut + notATrace + tooLong),
                    static_cast<unsigned long long>(traced), static_cast<unsigned long long>(filteredOut),
                    static_cast<unsigned long long>(notATrace), static_cast<unsigned long long>(tooLong),
                    static_cast<unsigned long long>(bytesCaptured));
  // The whole line in one call, so that other output does not split it.
  if (length > 0) writeMessageLine(line.data(), std::min(static_cast<std::size_t>(length), line.size() - 1));
}

void resetTally() { bytesRead = traced = filteredOut = notATrace = tooLong = bytesCaptured = 0; }
