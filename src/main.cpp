// zelktrace: reads ZELK JSON trace reports on standard input and writes one
// readable AX.25 monitor trace per report.
#include <optional>

#include "run/startup.h"
#include "run/stream.h"

int main(int argc, char **argv) {
  if (const std::optional<int> status = startup(argc, argv)) return *status;
  runReportStream();
  return 0;
}
