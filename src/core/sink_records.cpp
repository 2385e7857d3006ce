// The sink's side of the record files: the status lines each new capture
// file begins with, the switch to the next file and the saved reports.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/clock.h"
#include "core/record.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/sink.h"
#include "core/sink_outputs.h"
#include "core/stop.h"

using sink::capture;
using sink::Output;
using sink::recordGoesOn;
using sink::reports;

namespace {

// The status lines a capture begins with, for each new file of a rotation.
constexpr std::size_t HeaderCapacity = 4096;
std::array<char, HeaderCapacity> header;
std::size_t headerLength = 0;

// Switches a record to its next file when that is due, or opens it again by
// name (`reopen`), after its last whole trace: the old file gets everything
// up to here, and a new capture file begins with the status lines.
void moveRecordOn(Output &out, bool reopen, std::int64_t now) {
  const RecordKind kind = sink::kindOf(out);
  if (!recordInUse(kind)) return;
  if (!reopen && !(recordGoesOn(out) && recordDue(kind, out.used, now))) return;
  sink::writeRecord(out);
  bool fresh = false;
  out.fd = switchRecord(kind, out.fd, reopen, recordsFollowClock() ? now : clockNow().seconds, fresh);
  out.used = 0;
  if (out.fd < 0) return;
  if (&out == &capture && fresh) {
    std::memcpy(capture.buffer.data(), header.data(), headerLength);
    capture.used = headerLength;
  }
  recordWhole(kind, out.used);
}

}  // namespace

void sink::switchRecords() {
  const bool reopen = takeReopenRequest();
  const std::int64_t now = recordsFollowClock() ? clockNow().seconds : 0;
  moveRecordOn(capture, reopen, now);
  moveRecordOn(reports, reopen, now);
}

void sink::forgetHeader() { headerLength = 0; }

void captureBegun() {
  headerLength = std::min(capture.used, header.size());
  std::memcpy(header.data(), capture.buffer.data(), headerLength);
  if (capture.fd >= 0) recordWhole(RecordKind::Capture, capture.used);
}

void useSavedReports(int fd, const char *name) {
  reports.fd = fd;
  reports.name = name;
  reports.used = 0;
  screenMissesCaptured(capturing());
  sink::queueScreenNow();
}

void saveReport(const char *text, std::size_t length) {
  if (SavedReportsFile[0] == '\0' || !recordGoesOn(reports)) return;
  sink::addToRecord(reports, "{", 1);
  sink::addToRecord(reports, text, length);
  sink::addToRecord(reports, "}\n", 2);
  if (reports.fd >= 0) recordWhole(RecordKind::Reports, reports.used);
}

void beginTrace() {
  if (Rotation == RotateKind::None && !reopenRequested()) return;
  if (reopenRequested() || recordsDue(capture.used, reports.used)) sink::switchRecords();
}
