// Live messages: one datagram's or message's reports decoded on their own,
// the losses the input counted said in the trace, and the summary and the
// tables of a live run; shared by the UDP and the MQTT input.
#include "run/live_message.h"

#include <cstdint>

#include "core/settings.h"
#include "core/sink.h"
#include "core/stop.h"
#include "core/tally.h"
#include "report/framing.h"
#include "run/stream.h"
#include "tables/record.h"
#include "tables/tables.h"

namespace {

ReportAssembler assembler;

// The kernel's drop count as last seen (it wraps at 2^32), and the losses
// counted but not yet said in the trace.
std::uint32_t dropsSeen = 0;
std::uint64_t lossesToSay = 0;

}  // namespace

// A newer count from the kernel: its growth since the last one is lost. A
// datagram read after a look at the socket's own count may carry an older
// count, queued before that look; it is not newer.
void noteDropCount(std::uint32_t count) {
  const auto grown = static_cast<std::int32_t>(count - dropsSeen);
  if (grown <= 0) return;
  dropsSeen = count;
  tallyLost(static_cast<std::uint64_t>(grown));
  lossesToSay += static_cast<std::uint64_t>(grown);
}

// The hole in the trace, in the capture as on the screen: where it is, and
// how many reports fell into it.
void sayLosses() {
  if (lossesToSay == 0) return;
  uprintf("[%llu reports lost before zelktrace could read them]\n", static_cast<unsigned long long>(lossesToSay));
  endTrace();
  lossesToSay = 0;
}

void writeLiveSummary() {
  if (keepingTables()) writeTables();
  writeTally();
}

void writeTablesWhenDue() {
  if (TablesEvery > 0 && tablesDue(tablesClockMs())) writeTables();
}

long long msUntilTablesWanted() { return TablesEvery > 0 ? msUntilTablesDue(tablesClockMs()) : -1; }

bool liveRunGoesOn() { return stopSignal() == 0 && outputsRemain() && !traceLimitReached(); }

void takeLiveMessage(const unsigned char *data, std::size_t size) {
  sayLosses();
  tallyInput(size);
  feedReports(assembler, data, size);
  // A report the message leaves open was cut short (a truncated datagram):
  // dropped and counted as incomplete, and the reports after its opening
  // brace framed again, as at the end of standard input.
  while (liveRunGoesOn() && endStream(assembler)) {
    tallyReport(ReportOutcome::NotATrace);
    feedReports(assembler, nullptr, 0);
  }
}
