// The options of the tables of what is heard: a switch sets its table's bit,
// a file option names the file and sets it too, --heard-every the interval.
#include "run/table_options.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "core/messages.h"
#include "core/settings.h"
#include "run/option_table.h"

namespace {

// --heard-every's number: digits only, from 1 to the largest 32-bit number.
bool readSeconds(const char *text, std::int32_t &seconds) {
  std::int64_t value = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return false;
  }
  if (*text == '\0' || value == 0) return false;
  seconds = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

bool readTableOption(const Option &option, const char *argument, const char *tryHelp) {
  const auto table = static_cast<std::uint32_t>(option.flag);
  if (option.argument == nullptr) {
    TableFlags |= table;
    return true;
  }
  if (std::strcmp(option.name, "heard-every") == 0) {
    if (!readSeconds(argument, TablesEvery)) {
      say("invalid interval '%s' for '--heard-every': a whole number of seconds from 1 up; %s", argument, tryHelp);
      return false;
    }
    TableFlags |= table;
    return true;
  }
  if (*argument == '\0') {
    say("invalid file name '' for '--%s'; %s", option.name, tryHelp);
    return false;
  }
  TableFlags |= table;
  (table == TABLE_HEARD ? HeardFile : RoutesFile) = argument;  // used exactly as given, never cut
  return true;
}
