// The tables of what is heard: each frame handed on to the tables asked for,
// and the times they are written.
#include "tables/tables.h"

#include <time.h>

#include "core/settings.h"
#include "tables/heard.h"
#include "tables/record.h"
#include "tables/routes.h"
#include "tables/table_out.h"

namespace {

constexpr std::int64_t MsPerSecond = 1000;
constexpr std::int64_t NsPerMs = 1000000;

bool scheduled = false;
std::int64_t dueAtMs = 0;

}  // namespace

void noteFrame(const HeardFrame &frame) {
  if ((TableFlags & TABLE_HEARD) != 0) noteHeard(frame);
  if (foldingRoutes()) beginRoutes(frame);
}

namespace {

bool writeEach(bool fileOnly) {
  bool written = true;
  if ((TableFlags & TABLE_HEARD) != 0 && (!fileOnly || *HeardFile != '\0')) {
    TableOut out(HeardFile, "can't write the heard list");
    writeHeard(out);
    written = out.finish() && written;
  }
  if ((TableFlags & TABLE_ROUTES) != 0 && (!fileOnly || *RoutesFile != '\0')) {
    TableOut out(RoutesFile, "can't write the routes");
    writeRoutes(out);
    written = out.finish() && written;
  }
  return written;
}

}  // namespace

bool writeTables() { return writeEach(false); }

bool startTableFiles() {
  takeTableFileMode();
  return writeEach(true);
}

bool tablesDue(std::int64_t nowMs) {
  if (TablesEvery <= 0) return false;
  const std::int64_t every = TablesEvery * MsPerSecond;
  if (!scheduled) {
    scheduled = true;
    dueAtMs = nowMs + every;
    return false;
  }
  if (nowMs < dueAtMs) return false;
  // A run that was held up past several moments writes once, and the next
  // moment keeps to the beat.
  dueAtMs += (nowMs - dueAtMs) / every * every + every;
  return true;
}

std::int64_t msUntilTablesDue(std::int64_t nowMs) {
  if (TablesEvery <= 0) return -1;
  if (!scheduled) return TablesEvery * MsPerSecond;
  return dueAtMs > nowMs ? dueAtMs - nowMs : 0;
}

std::int64_t tablesClockMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * MsPerSecond + now.tv_nsec / NsPerMs;
}

void resetTables() {
  resetHeard();
  resetRoutes();
  scheduled = false;
  dueAtMs = 0;
}
