// Times of day: the wall clock, calendar dates worked out in 64 bits, and a
// trace's time stamp in each form, the date of a second worked out once.
#include "core/clock.h"

#include <time.h>

#include <cstring>
#include <ctime>
#include <limits>

#include "core/settings.h"

namespace {

constexpr std::int64_t SecondsPerDay = 86400;
constexpr std::int64_t SecondsPerHour = 3600;
constexpr std::int64_t SecondsPerMinute = 60;
constexpr std::int32_t MillisecondsPerSecond = 1000;
constexpr long NanosecondsPerMillisecond = 1000000;

// The days since 1970-01-01 as a proleptic Gregorian date, exact for every
// day a 64-bit count of seconds can reach: the calendar repeats every 400
// years (146097 days), and a year counted from March puts the leap day last.
void civilFromDays(std::int64_t days, CivilTime &civil) {
  constexpr std::int64_t DaysPerEra = 146097;
  constexpr std::int64_t EpochFromMarch0000 = 719468;  // 1970-01-01 counted from 0000-03-01
  const std::int64_t z = days + EpochFromMarch0000;
  const std::int64_t era = (z >= 0 ? z : z - (DaysPerEra - 1)) / DaysPerEra;
  const std::int64_t dayOfEra = z - era * DaysPerEra;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  civil.day = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  civil.month = static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  civil.year = yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0);
}

CivilTime inUtc(std::int64_t seconds) {
  std::int64_t days = seconds / SecondsPerDay;
  std::int64_t ofDay = seconds % SecondsPerDay;
  if (ofDay < 0) {  // before 1970: the day before, from its midnight
    ofDay += SecondsPerDay;
    days -= 1;
  }
  CivilTime civil{};
  civilFromDays(days, civil);
  civil.hour = static_cast<unsigned>(ofDay / SecondsPerHour);
  civil.minute = static_cast<unsigned>(ofDay / SecondsPerMinute % SecondsPerMinute);
  civil.second = static_cast<unsigned>(ofDay % SecondsPerMinute);
  return civil;
}

// Digits are written backwards into the end of a small buffer.
constexpr std::size_t NumberRoom = 24;

char *putUnsigned(char *out, std::uint64_t value, std::size_t atLeast) {
  std::array<char, NumberRoom> digits{};
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < atLeast) digits[n++] = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

std::uint64_t magnitude(std::int64_t value) {
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

char *putSigned(char *out, std::int64_t value, std::size_t atLeast) {
  if (value < 0) *out++ = '-';
  return putUnsigned(out, magnitude(value), atLeast);
}

// Each number of hours, minutes, seconds, days or months as two digits.
constexpr std::size_t TwoDigitNumbers = 100;
constexpr std::array<std::array<char, 2>, TwoDigitNumbers> TwoDigits = [] {
  std::array<std::array<char, 2>, TwoDigitNumbers> digits{};
  for (std::size_t n = 0; n < digits.size(); ++n)
    digits[n] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  return digits;
}();

char *putTwo(char *out, unsigned value) {
  std::memcpy(out, TwoDigits[value % TwoDigitNumbers].data(), 2);
  return out + 2;
}

char *putTimeOfDay(char *out, const CivilTime &civil) {
  out = putTwo(out, civil.hour);
  *out++ = ':';
  out = putTwo(out, civil.minute);
  *out++ = ':';
  return putTwo(out, civil.second);
}

// The ISO 8601 date, with at least four digits of year and a sign before
// year 0 (ISO's expanded form), then `between` and the time of day.
char *putDateTime(char *out, const CivilTime &civil, char between) {
  out = putSigned(out, civil.year, 4);
  *out++ = '-';
  out = putTwo(out, civil.month);
  *out++ = '-';
  out = putTwo(out, civil.day);
  *out++ = between;
  return putTimeOfDay(out, civil);
}

// "Z" for UTC; a local time gives its zone's offset, "+01:00".
char *putZone(char *out, const CivilTime &civil) {
  if (!civil.local) {
    *out++ = 'Z';
    return out;
  }
  *out++ = civil.offset < 0 ? '-' : '+';
  const std::uint64_t offset = magnitude(civil.offset);
  out = putTwo(out, static_cast<unsigned>(offset / SecondsPerHour));
  *out++ = ':';
  return putTwo(out, static_cast<unsigned>(offset / SecondsPerMinute % SecondsPerMinute));
}

// The difference between two moments, saturated at the 64-bit range, as
// seconds with three decimals.
char *putDelta(char *out, Moment now, Moment before) {
  std::int64_t seconds = 0;
  if (__builtin_sub_overflow(now.seconds, before.seconds, &seconds))
    seconds = now.seconds < before.seconds ? std::numeric_limits<std::int64_t>::min()
                                           : std::numeric_limits<std::int64_t>::max();
  std::int32_t milliseconds = now.milliseconds - before.milliseconds;
  if (milliseconds < 0 && seconds != std::numeric_limits<std::int64_t>::min()) {
    milliseconds += MillisecondsPerSecond;
    seconds -= 1;
  } else if (milliseconds < 0) {
    milliseconds = 0;
  }
  // A negative difference (a report older than the one before it) is
  // written as its magnitude after a minus sign: -1.500, never -2.500.
  std::uint64_t whole = magnitude(seconds);
  if (seconds < 0) {
    *out++ = '-';
    if (milliseconds > 0) {
      whole -= 1;
      milliseconds = MillisecondsPerSecond - milliseconds;
    }
  }
  out = putUnsigned(out, whole, 1);
  *out++ = '.';
  return putUnsigned(out, static_cast<std::uint64_t>(milliseconds), 3);
}

// The stamp of the last second worked out, with what it was worked out for,
// and where its time of day stands in it.
struct SecondStamp {
  bool valid;
  std::int64_t seconds;
  TimeForm form;
  bool local;
  TimeStampText text;
  std::size_t length;
  std::size_t timeOfDayAt;
};
SecondStamp lastSecond{};

bool haveBefore = false;
Moment before{};

// The stamps whose text depends on the second alone, written out whole.
void writeOfSecond(SecondStamp &stamp, std::int64_t seconds) {
  const CivilTime civil = breakDown(seconds, LocalTime);
  char *const start = stamp.text.data();
  char *end = start;
  if (TimeStampForm == TimeForm::Hms)
    end = putTimeOfDay(end, civil);
  else
    end = putDateTime(end, civil, TimeStampForm == TimeForm::Iso ? 'T' : ' ');
  stamp.timeOfDayAt = static_cast<std::size_t>(end - start) - std::size("hh:mm:ss") + 1;
  if (TimeStampForm == TimeForm::Iso) end = putZone(end, civil);
  *end++ = ' ';
  *end = '\0';
  stamp.length = static_cast<std::size_t>(end - start);
}

// The time of day in UTC, worked out directly: Unix time counts every day as
// 86400 seconds.
char *putUtcTimeOfDay(char *out, std::int64_t seconds) {
  std::int64_t ofDay = seconds % SecondsPerDay;
  if (ofDay < 0) ofDay += SecondsPerDay;  // before 1970
  const auto of = static_cast<unsigned>(ofDay);
  out = putTwo(out, of / 3600);
  *out++ = ':';
  out = putTwo(out, of / 60 % 60);
  *out++ = ':';
  return putTwo(out, of % 60);
}

std::int64_t dayOf(std::int64_t seconds) { return seconds / SecondsPerDay - (seconds % SecondsPerDay < 0 ? 1 : 0); }

}  // namespace

Moment clockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Moment{static_cast<std::int64_t>(now.tv_sec),
                static_cast<std::int32_t>(now.tv_nsec / NanosecondsPerMillisecond)};
}

CivilTime breakDown(std::int64_t seconds, bool local) {
  if (local && seconds >= std::numeric_limits<std::time_t>::min() &&
      seconds <= std::numeric_limits<std::time_t>::max()) {
    const auto when = static_cast<std::time_t>(seconds);
    std::tm zoned{};
    if (localtime_r(&when, &zoned) != nullptr)
      return CivilTime{.year = std::int64_t{zoned.tm_year} + 1900,
                       .month = static_cast<unsigned>(zoned.tm_mon + 1),
                       .day = static_cast<unsigned>(zoned.tm_mday),
                       .hour = static_cast<unsigned>(zoned.tm_hour),
                       .minute = static_cast<unsigned>(zoned.tm_min),
                       .second = static_cast<unsigned>(zoned.tm_sec),
                       .offset = static_cast<std::int32_t>(zoned.tm_gmtoff),
                       .local = true};
  }
  return inUtc(seconds);
}

std::size_t writeTimeStamp(TimeStampText &out, Moment when) {
  char *end = out.data();
  switch (TimeStampForm) {
    case TimeForm::Epoch:
      end = putSigned(end, when.seconds, 1);
      break;
    case TimeForm::Delta:
      end = putDelta(end, when, haveBefore ? before : when);
      haveBefore = true;
      before = when;
      break;
    case TimeForm::Hms:
      if (!LocalTime) {  // the stamp of most runs
        end = putUtcTimeOfDay(end, when.seconds);
        break;
      }
      [[fallthrough]];
    case TimeForm::Date:
    case TimeForm::Iso:
      // Reports come many to a second: the date and time of one are worked
      // out for its first trace and copied for the rest; in UTC a new second
      // of the same day only has its time of day written. (A zone's offset
      // may change within a day, so a local stamp is worked out afresh.)
      if (!lastSecond.valid || lastSecond.form != TimeStampForm || lastSecond.local != LocalTime ||
          (lastSecond.seconds != when.seconds && (LocalTime || dayOf(lastSecond.seconds) != dayOf(when.seconds))))
        writeOfSecond(lastSecond, when.seconds);
      else if (lastSecond.seconds != when.seconds)
        putUtcTimeOfDay(lastSecond.text.data() + lastSecond.timeOfDayAt, when.seconds);
      lastSecond.valid = true;
      lastSecond.seconds = when.seconds;
      lastSecond.form = TimeStampForm;
      lastSecond.local = LocalTime;
      std::memcpy(out.data(), lastSecond.text.data(), lastSecond.length + 1);
      return lastSecond.length;
  }
  *end++ = ' ';
  *end = '\0';
  return static_cast<std::size_t>(end - out.data());
}

void resetTimeStamps() {
  lastSecond.valid = false;
  haveBefore = false;
}

std::int64_t periodEnd(std::int64_t now, RotateKind kind, bool local) {
  constexpr std::int64_t Hour = 3600;
  constexpr std::int64_t Day = 86400;
  const std::int64_t length = kind == RotateKind::Daily ? Day : Hour;
  const auto floorMod = [](std::int64_t a, std::int64_t b) { return (a % b + b) % b; };
  if (!local) return now - floorMod(now, length) + length;
  const auto when = static_cast<std::time_t>(now);
  std::tm zoned{};
  if (localtime_r(&when, &zoned) == nullptr) return now - floorMod(now, length) + length;
  if (kind == RotateKind::Hourly) {
    // Zones differ from UTC by whole hours or by half or quarter hours, and
    // a change of summer time moves them by whole hours: the local hour
    // ends where the time plus its offset is a whole hour.
    return now - floorMod(now + zoned.tm_gmtoff, Hour) + Hour;
  }
  // The next local midnight, as the C library finds it across a change of
  // summer time (a day of 23 or 25 hours).
  zoned.tm_mday += 1;
  zoned.tm_hour = 0;
  zoned.tm_min = 0;
  zoned.tm_sec = 0;
  zoned.tm_isdst = -1;
  const std::time_t midnight = std::mktime(&zoned);
  return midnight > when ? static_cast<std::int64_t>(midnight) : now - floorMod(now, Day) + Day;
}
