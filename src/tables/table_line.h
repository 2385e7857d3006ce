// One line of a table put together column by column, without printf: a
// table of four thousand routes is written often, and each of its lines
// costs a tenth of what a printf of a dozen columns costs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "shown.h"

class TableLine {
 public:
  // Room for a line: a dozen columns of at most twenty characters.
  static constexpr std::size_t Capacity = 512;

  // `text` as shown (control bytes as '.'), then spaces up to `width`
  // columns (a longer text takes its room), then `gap` spaces.
  void text(const char *value, std::size_t width, std::size_t gap = 1) {
    const std::size_t start = used_;
    for (; *value != '\0' && used_ < Room; ++value) line_[used_++] = shownCharacter(*value);
    pad(start + width);
    pad(used_ + gap);
  }

  // A count right-aligned in `width` columns, then `gap` spaces.
  void number(std::uint64_t value, std::size_t width, std::size_t gap = 1) {
    std::array<char, 20> digits{};
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    pad(used_ + (width > n ? width - n : 0));
    while (n > 0 && used_ < Room) line_[used_++] = digits[--n];
    pad(used_ + gap);
  }

  // A number, or "-" for one not known (negative), right-aligned.
  void numberOrDash(std::int32_t value, std::size_t width, std::size_t gap = 1) {
    if (value >= 0) {
      number(static_cast<std::uint64_t>(value), width, gap);
      return;
    }
    pad(used_ + (width > 1 ? width - 1 : 0));
    text("-", 0, gap);
  }

  // Seconds since the epoch as "YYYY-MM-DD hh:mm:ss" in UTC, as the trace's
  // time stamps are; the number itself outside the years 0 to 9999.
  void time(std::int64_t seconds, std::size_t gap = 1) {
    constexpr std::int64_t SecondsPerDay = 86400;
    std::int64_t days = seconds / SecondsPerDay;
    std::int64_t ofDay = seconds % SecondsPerDay;
    if (ofDay < 0) {
      ofDay += SecondsPerDay;
      --days;
    }
    // The civil date of a day count (days from 1970-01-01), in 400-year eras
    // that begin on 1 March, so that the leap day ends each year.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 0 || year > 9999) {
      if (seconds < 0) text("-", 0, 0);
      number(seconds < 0 ? static_cast<std::uint64_t>(-(seconds + 1)) + 1 : static_cast<std::uint64_t>(seconds), 0,
             gap);
      return;
    }
    digits(year, 4, '-');
    digits(month, 2, '-');
    digits(day, 2, ' ');
    digits(ofDay / 3600, 2, ':');
    digits(ofDay / 60 % 60, 2, ':');
    digits(ofDay % 60, 2, '\0');
    pad(used_ + gap);
  }

  // A span of seconds as "45s", "12m05s", "3h07m" or "2d04h", then `gap`
  // spaces.
  void age(std::int64_t seconds, std::size_t gap = 0) {
    constexpr std::int64_t Minute = 60;
    constexpr std::int64_t Hour = 60 * Minute;
    constexpr std::int64_t Day = 24 * Hour;
    if (seconds < 0) seconds = 0;  // heard after the newest report's time: a clock out of step
    const auto two = [&](std::int64_t big, char bigUnit, std::int64_t small, char smallUnit) {
      number(static_cast<std::uint64_t>(big), 0, 0);
      text(std::array<char, 2>{bigUnit, '\0'}.data(), 0, 0);
      digits(small, 2, smallUnit);
    };
    if (seconds < Minute) {
      number(static_cast<std::uint64_t>(seconds), 0, 0);
      text("s", 0, 0);
    } else if (seconds < Hour) {
      two(seconds / Minute, 'm', seconds % Minute, 's');
    } else if (seconds < Day) {
      two(seconds / Hour, 'h', seconds % Hour / Minute, 'm');
    } else {
      two(seconds / Day, 'd', seconds % Day / Hour, 'h');
    }
    pad(used_ + gap);
  }

  // The line's text, its trailing spaces taken off and its newline added.
  const char *end(std::size_t &length) {
    while (used_ > 0 && line_[used_ - 1] == ' ') --used_;
    line_[used_++] = '\n';
    length = used_;
    return line_.data();
  }

 private:
  // The room for the text, with the newline's place kept.
  static constexpr std::size_t Room = Capacity - 1;

  void pad(std::size_t to) {
    while (used_ < to && used_ < Room) line_[used_++] = ' ';
  }

  // `value` in `count` digits with leading zeros, then `after` (none: '\0').
  void digits(std::int64_t value, std::size_t count, char after) {
    if (used_ + count + 1 > Room) return;
    for (std::size_t i = count; i > 0; --i) {
      line_[used_ + i - 1] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    used_ += count;
    if (after != '\0') line_[used_++] = after;
  }

  std::array<char, Capacity> line_{};
  std::size_t used_ = 0;
};

// A time as TableLine::time writes it, terminated, for a table's title.
inline constexpr std::size_t TimeTextCapacity = 32;
inline std::array<char, TimeTextCapacity> timeText(std::int64_t seconds) {
  TableLine line;
  line.time(seconds, 0);
  std::size_t length = 0;
  const char *text = line.end(length);
  std::array<char, TimeTextCapacity> out{};
  for (std::size_t i = 0; i + 1 < length && i + 1 < out.size(); ++i) out[i] = text[i];
  return out;
}
