// Times of day: the wall clock, seconds broken down in UTC or the zone of
// TZ, and the time stamp that begins a trace in each form --time offers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/settings.h"

// A moment as seconds since the Unix epoch, in 64 bits (a signed 32-bit
// count ends in January 2038), and the milliseconds within the second.
struct Moment {
  std::int64_t seconds;
  std::int32_t milliseconds;
};

// The system clock now.
Moment clockNow();

// Seconds broken down into a calendar date and a time of day.
struct CivilTime {
  std::int64_t year;  // proleptic Gregorian, so 0 is 1 BC
  unsigned month;     // 1 to 12
  unsigned day;       // 1 to 31
  unsigned hour;
  unsigned minute;
  unsigned second;
  std::int32_t offset;  // seconds east of UTC
  bool local;           // false: UTC
};

// In UTC, for every 64-bit count of seconds: Unix time counts each day as
// 86400 seconds. With `local`, in the zone of TZ, as the C library places
// it; a time the library cannot place (its year does not fit an int) is
// given in UTC, with `local` false.
CivilTime breakDown(std::int64_t seconds, bool local);

// The room a trace's time stamp takes at most, its terminator included: an
// ISO date of the largest year with an offset, or a delta of the widest.
inline constexpr std::size_t TimeStampRoom = 48;
using TimeStampText = std::array<char, TimeStampRoom>;

// Writes the time stamp of a trace at `when` in the form of TimeStampForm,
// in UTC or (LocalTime) the zone of TZ, with the space that follows it and
// a terminator; returns its length. The date and time of a second are
// worked out once, for the first trace in it. A delta counts from the
// moment of the trace before (the first trace's is 0.000).
std::size_t writeTimeStamp(TimeStampText &out, Moment when);

// Forgets the trace before, for the delta, and the second worked out (a
// start-up run again in one process, by tests and the fuzz target).
void resetTimeStamps();

// The end of the hour or day (--rotate) that `now` is in, in UTC or
// (`local`) the zone of TZ: the moment the next file begins.
std::int64_t periodEnd(std::int64_t now, RotateKind kind, bool local);
