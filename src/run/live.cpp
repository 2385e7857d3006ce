// Live input: the loops that read reports from a UDP socket or an MQTT
// broker, say every loss in the trace and in the summary, and end the run.
#include "run/live.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/messages.h"
#include "core/settings.h"
#include "core/sink.h"
#include "core/stop.h"
#include "core/tally.h"
#include "report/framing.h"
#include "run/mqtt.h"
#include "run/stream.h"
#include "run/udp.h"
#include "tables/record.h"
#include "tables/tables.h"

namespace {

ReportAssembler assembler;
int udpFd = -1;

// The kernel's drop count as last seen (it wraps at 2^32), and the losses
// counted but not yet said in the trace.
std::uint32_t dropsSeen = 0;
std::uint64_t lossesToSay = 0;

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

// The socket's count now: the datagrams dropped since the last one read.
void lookAtDrops() {
  std::uint32_t count = 0;
  if (udpFd >= 0 && kernelDropCount(udpFd, count)) noteDropCount(count);
}

// The hole in the trace, in the capture as on the screen: where it is, and
// how many reports fell into it.
void sayLosses() {
  if (lossesToSay == 0) return;
  uprintf("[%llu reports lost before zelktrace could read them]\n", static_cast<unsigned long long>(lossesToSay));
  endTrace();
  lossesToSay = 0;
}

// A stop signal interrupts the wait at once; so does a summary request,
// whose line is then written.
void readUdp() {
  static std::array<unsigned char, DatagramCapacity> block;
  while (liveRunGoesOn()) {
    if (takeSummaryRequest()) {
      lookAtDrops();
      writeLiveSummary();
    }
    writeTablesWhenDue();
    Datagram datagram;
    const Received got = receiveDatagram(udpFd, block.data(), block.size(), datagram);
    if (got == Received::Failed) {
      reportFailure("receiving UDP", UdpListen, std::strerror(errno));
      return;
    }
    if (got == Received::None) {
      // About to wait: the kernel's count now says what was dropped since
      // the last datagram, and what has been traced is let out.
      lookAtDrops();
      sayLosses();
      flushOutputs();
      waitUntilReady(udpFd, POLLIN, -1, msUntilTablesWanted());
      continue;
    }
    if (AllowedSenderCount > 0 && !senderInNetworks(datagram.from, AllowedSenders.data(), AllowedSenderCount)) {
      tallyRefused();
      continue;
    }
    if (datagram.dropCountKnown) noteDropCount(datagram.dropCount);
    tallyReceived();
    takeLiveMessage(block.data(), datagram.length);
  }
}

}  // namespace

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

bool openLiveInput() {
  if (UdpListen[0] != '\0') {
    char where[ListenTextCapacity] = "";
    udpFd = openUdpInput(UdpListen, UdpBufferBytes, where);
    if (udpFd < 0) return false;
    tallyLiveInput(LiveCounts::Datagrams);
    uprintf("Receiving reports as UDP datagrams on %s\n", where);
    if (AllowedSenderCount == 0) uprintf("Accepting datagrams from any sender (--udp-allow restricts them)\n");
  } else if (MqttUrl[0] != '\0') {
    if (!openMqttInput()) return false;
    tallyLiveInput(LiveCounts::Messages);
  }
  // From here on a stalled screen costs screen lines, never a datagram.
  useScreenQueue();
  return true;
}

int runLiveInput() {
  if (udpFd >= 0)
    readUdp();
  else
    readMqtt();
  // What the kernel dropped after the last datagram is said at the end.
  lookAtDrops();
  sayLosses();
  endOutputs();
  closeMqttInput();
  if (keepingTables()) writeTables();
  if (ShowStats || (nothingTraced() && isatty(STDERR_FILENO) == 1)) writeTally();
  endByStopSignal();
  return failureReported() ? 1 : 0;
}
