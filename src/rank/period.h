// The periods a ranking may cover, and when each begins.
//
//   WEEK     Monday at 00:00 local time
//   MONTH    the first of the month at 00:00 local time
//   DAYS n   the same local clock time n calendar days back (n 1 to 366)
//
// A local time that does not exist (the hour skipped when the clocks go
// forward) stands for the first moment after the gap; one that occurs
// twice (the hour repeated when they go back) for its first occurrence.
// The calendar arithmetic here is plain code for every host; only the
// conversion of an instant into the host's local time is the host's
// (platform/clock.h).
#ifndef BRIMLOW_RANK_PERIOD_H
#define BRIMLOW_RANK_PERIOD_H

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace brimlow {

struct Period {
  enum class Kind : std::uint8_t { Week, Month, Days };
  Kind kind = Kind::Week;
  std::uint16_t days = 0;  // DAYS n only: 1 to kMaxPeriodDays

  friend bool operator==(const Period&, const Period&) = default;
};

inline constexpr std::uint16_t kMaxPeriodDays = 366;

// Days from 1970-01-01 to the date (proleptic Gregorian; earlier dates are
// negative), and the date of such a day number.
std::int64_t daysFromCivil(std::int32_t year, unsigned month, unsigned day);
CivilTime civilFromDays(std::int64_t days);  // at 00:00:00

// True when the date exists: month 1 to 12, day 1 to the month's last.
bool isValidDate(std::int32_t year, unsigned month, unsigned day);

// The seconds from 1970-01-01 00:00:00 to the civil time read as UTC, and
// the civil time of such a count.
std::int64_t secondsAsUtc(const CivilTime& time);
CivilTime civilFromSeconds(std::int64_t seconds);

// The instant at which the clock's local time reads `local`: its first
// occurrence when it reads so twice, the first moment after the gap when
// it never does. False when the clock cannot convert the instants around
// it.
bool instantOfLocalTime(Clock& clock, const CivilTime& local,
                        std::int64_t& instant);

// When a period that is running at `now` began.
struct PeriodStart {
  std::int64_t instant = 0;   // seconds since the epoch; never after `now`
  std::int64_t localDay = 0;  // its local date, as daysFromCivil counts
};

// False when the clock cannot convert `now` or the start.
bool periodStart(const Period& period, std::int64_t now, Clock& clock,
                 PeriodStart& start);

// The period in words, as the page's heading and @PERIOD@ show it: "this
// week", "this month", "the last n days", and "the last day" for DAYS 1.
std::string periodWords(const Period& period);

// The local date of `instant` as YYYY-MM-DD, the date in UTC where the
// clock cannot convert it; a year before 0 or beyond 9999 takes its sign
// and as many digits as it needs.
std::string localDateText(Clock& clock, std::int64_t instant);

}  // namespace brimlow

#endif
