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
#include "run/live_message.h"
#include "run/mqtt.h"
#include "run/stream.h"
#include "run/udp.h"
#include "tables/record.h"
#include "tables/tables.h"

namespace {

int udpFd = -1;

// The socket's count now: the datagrams dropped since the last one read.
void lookAtDrops() {
  std::uint32_t count = 0;
  if (udpFd >= 0 && kernelDropCount(udpFd, count)) noteDropCount(count);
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
