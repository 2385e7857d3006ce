// The tables of what is heard: each frame handed on to the tables asked for,
// and the times they are written.
#include "tables/tables.h"

#include <time.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "core/sink.h"
#include "tables/heard.h"
#include "tables/key_text.h"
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
  // The node and the source call are parts of the keys of both tables.
  const KeyWords node = keyWords(FilterCapacity, frame.node);
  const KeyWords call = keyWords(FilterCapacity, frame.call);
  if ((TableFlags & TABLE_HEARD) != 0) noteHeard(frame, node, call);
  if (foldingRoutes()) beginRoutes(frame, node, call);
}

namespace {

bool writeEach(bool fileOnly) {
  const bool heard = (TableFlags & TABLE_HEARD) != 0 && (!fileOnly || *HeardFile != '\0');
  const bool routes = (TableFlags & TABLE_ROUTES) != 0 && (!fileOnly || *RoutesFile != '\0');
  // Both tables named into one file go into it together, the list first,
  // rather than the second replacing the first.
  if (heard && routes && *HeardFile != '\0' && std::strcmp(HeardFile, RoutesFile) == 0) {
    TableOut out(HeardFile, "can't write the heard list and the routes");
    writeHeard(out);
    writeRoutes(out);
    return out.finish();
  }
  bool written = true;
  if (heard) {
    TableOut out(HeardFile, "can't write the heard list");
    writeHeard(out);
    written = out.finish() && written;
  }
  if (routes) {
    TableOut out(RoutesFile, "can't write the routes");
    writeRoutes(out);
    written = out.finish() && written;
  }
  return written;
}

}  // namespace

bool writeTables() { return writeEach(false); }

bool tablesOnStandardError() {
  return ((TableFlags & TABLE_HEARD) != 0 && *HeardFile == '\0') ||
         ((TableFlags & TABLE_ROUTES) != 0 && *RoutesFile == '\0');
}

namespace {

// A table's status line: where it goes and when.
void writeStatusLine(std::uint32_t table, const char *what, const char *file) {
  if ((TableFlags & table) == 0) return;
  std::array<char, 64> every{};
  if (TablesEvery > 0)
    std::snprintf(every.data(), every.size(), " and every %d seconds", static_cast<int>(TablesEvery));
  if (*file != '\0')
    uprintf("Writing the %s into '%s' at the end, on SIGUSR1%s\n", what, file, every.data());
  else
    uprintf("Writing the %s on standard error at the end, on SIGUSR1%s\n", what, every.data());
}

}  // namespace

void writeTableStatusLines() {
  writeStatusLine(TABLE_HEARD, "stations heard", HeardFile);
  writeStatusLine(TABLE_ROUTES, "routes heard", RoutesFile);
  if ((TableFlags & TABLE_ROUTE_CHANGES) != 0) uprintf("Tracing the changes of the routes heard\n");
}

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
