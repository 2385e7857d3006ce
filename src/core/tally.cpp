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
LiveCounts liveKind = LiveCounts::None;
std::uint64_t received = 0;
std::uint64_t lost = 0;
std::uint64_t refused = 0;

// Ten counts of at most twenty digits and the words between them.
constexpr std::size_t SummaryCapacity = 512;
// The live input's part of the summary.
constexpr std::size_t LivePartCapacity = 192;

// "1 byte", "2 bytes": the counts read as the words say.
const char *bytesWord(std::uint64_t count) { return count == 1 ? "byte" : "bytes"; }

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

void tallyLiveInput(LiveCounts kind) { liveKind = kind; }
void tallyReceived() { ++received; }
void tallyLost(std::uint64_t datagrams) { lost += datagrams; }
void tallyRefused() { ++refused; }

bool traceLimitReached() { return TraceLimit > 0 && traced >= static_cast<std::uint64_t>(TraceLimit); }

bool nothingTraced() { return bytesRead > 0 && traced == 0; }

// Every report read is counted once: traced + filtered out + not a trace +
// too long = reports.
void writeTally() {
  // A live input adds what it took in and what never reached the decoder:
  // sent = received + lost + refused, for a datagram input.
  std::array<char, LivePartCapacity> live{};
  if (liveKind == LiveCounts::Datagrams)
    std::snprintf(live.data(), live.size(),
                  "; %llu datagrams received, %llu lost by the kernel, %llu refused by --udp-allow",
                  static_cast<unsigned long long>(received), static_cast<unsigned long long>(lost),
                  static_cast<unsigned long long>(refused));
  else if (liveKind == LiveCounts::Messages)
    std::snprintf(live.data(), live.size(), "; %llu MQTT %s received", static_cast<unsigned long long>(received),
                  received == 1 ? "message" : "messages");
  std::array<char, SummaryCapacity> line{};
  const std::uint64_t reports = traced + filteredOut + notATrace + tooLong;
  const int length = std::snprintf(
      line.data(), line.size(),
      "zelktrace: read %llu %s, %llu %s: %llu traced, %llu filtered out, "
      "%llu %s, %llu too long; captured %llu %s%s\n",
      static_cast<unsigned long long>(bytesRead), bytesWord(bytesRead), static_cast<unsigned long long>(reports),
      reports == 1 ? "report" : "reports", static_cast<unsigned long long>(traced),
      static_cast<unsigned long long>(filteredOut), static_cast<unsigned long long>(notATrace),
      notATrace == 1 ? "not an L2 trace report or incomplete" : "not L2 trace reports or incomplete",
      static_cast<unsigned long long>(tooLong), static_cast<unsigned long long>(bytesCaptured),
      bytesWord(bytesCaptured), live.data());
  // The whole line in one call, so that other output does not split it.
  if (length > 0) writeMessageLine(line.data(), std::min(static_cast<std::size_t>(length), line.size() - 1));
}

void resetTally() {
  bytesRead = traced = filteredOut = notATrace = tooLong = bytesCaptured = received = lost = refused = 0;
  liveKind = LiveCounts::None;
}
