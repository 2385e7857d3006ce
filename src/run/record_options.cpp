// The record's options: the time stamp's form and zone, the rotation of the
// record files, how many are kept, and the saved reports.
#include "run/record_options.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/messages.h"
#include "core/settings.h"
#include "report/ascii.h"
#include "run/option_table.h"

namespace {

struct TimeWord {
  const char *word;
  TimeForm form;
};
constexpr std::array timeWords{TimeWord{"hms", TimeForm::Hms}, TimeWord{"date", TimeForm::Date},
                               TimeWord{"iso", TimeForm::Iso}, TimeWord{"epoch", TimeForm::Epoch},
                               TimeWord{"delta", TimeForm::Delta}};

// A size for --rotate: digits, then K, M, G or T for KiB, MiB, GiB or TiB
// (as logrotate reads them), from one byte up.
struct SizeUnit {
  char letter;
  unsigned shift;
};
constexpr std::array sizeUnits{SizeUnit{'K', 10}, SizeUnit{'M', 20}, SizeUnit{'G', 30}, SizeUnit{'T', 40}};

// Leading decimal digits, at least one, into `value` without overflow;
// returns where they end, or nullptr.
const char *readDigits(const char *p, std::uint64_t &value) {
  const char *const start = p;
  value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const auto digit = static_cast<std::uint64_t>(*p - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return nullptr;
    value = value * 10 + digit;
  }
  return p == start ? nullptr : p;
}

// Digits only.
bool readNumber(const char *text, std::uint64_t &value) {
  const char *end = readDigits(text, value);
  return end != nullptr && *end == '\0';
}

bool readSize(const char *text, std::uint64_t &bytes) {
  std::uint64_t value = 0;
  const char *p = readDigits(text, value);
  if (p == nullptr || value == 0) return false;
  unsigned shift = 0;
  if (*p != '\0') {
    const auto upper = static_cast<char>(upperAscii(static_cast<unsigned char>(*p)));
    const SizeUnit *unit = nullptr;
    for (const SizeUnit &u : sizeUnits)
      if (u.letter == upper) unit = &u;
    if (unit == nullptr || p[1] != '\0') return false;
    shift = unit->shift;
  }
  if (value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return false;
  bytes = value << shift;
  return true;
}

}  // namespace

bool readRecordOption(Action action, const char *argument) {
  switch (action) {
    case Action::Time:
      if (const TimeWord *found = findWord(timeWords, argument); found != nullptr) {
        TimeStampForm = found->form;
        return true;
      }
      say("invalid argument '%s' for '--time': hms, date, iso, epoch or delta; %s", argument, TryHelp);
      return false;
    case Action::Local:
      LocalTime = true;
      return true;
    case Action::Rotate:
      if (std::strcmp(argument, "hourly") == 0) {
        Rotation = RotateKind::Hourly;
      } else if (std::strcmp(argument, "daily") == 0) {
        Rotation = RotateKind::Daily;
      } else if (readSize(argument, RotateBytes)) {
        Rotation = RotateKind::Size;
      } else {
        say("invalid argument '%s' for '--rotate': hourly, daily or a size such as 100M; %s", argument, TryHelp);
        return false;
      }
      return true;
    case Action::Keep: {
      std::uint64_t keep = 0;
      if (!readNumber(argument, keep) || keep == 0 || keep > MaxKeepFiles) {
        say("invalid argument '%s' for '--keep': a number of files from 1 to %u; %s", argument, MaxKeepFiles, TryHelp);
        return false;
      }
      KeepFiles = static_cast<std::uint32_t>(keep);
      return true;
    }
    case Action::Reports:
      SavedReportsFile = argument;  // used exactly as given, as the capture's name is
      return true;
    default:
      return true;
  }
}

bool recordOptionsUsable() {
  if (KeepFiles != 0 && Rotation == RotateKind::None) {
    say("--keep needs --rotate: only the files of a rotation are removed; %s", TryHelp);
    return false;
  }
  return true;
}
