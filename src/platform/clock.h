// The host's clock and its local time.
//
// A run takes its own time once, and the period rules (rank/period.h) turn
// times into local dates and clock times and back. Both go through this
// seam, so that tests can set the time of a run and a time zone with
// daylight-saving changes of their own. The host only converts; every
// rule (a week's Monday, a local time that does not exist or occurs
// twice) is decided in portable code above it.
#ifndef BRIMLOW_PLATFORM_CLOCK_H
#define BRIMLOW_PLATFORM_CLOCK_H

#include <cstdint>
#include <memory>

namespace brimlow {

// A date and clock time of the proleptic Gregorian calendar, with no time
// zone of its own.
struct CivilTime {
  std::int32_t year = 1970;
  std::uint8_t month = 1;   // 1 to 12
  std::uint8_t day = 1;     // 1 to 31
  std::uint8_t hour = 0;    // 0 to 23
  std::uint8_t minute = 0;  // 0 to 59
  std::uint8_t second = 0;  // 0 to 59 (a leap second reads as 59)

  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // The time now, in seconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t now() = 0;

  // The host's local time at `instant` (seconds since the epoch) in its
  // own time zone, with the daylight-saving rules in force in that year.
  // False, with `local` unchanged, when the host cannot convert it (an
  // instant beyond the range of its time type).
  virtual bool localTime(std::int64_t instant, CivilTime& local) = 0;
};

// The clock of the host the program was built for: the system's time and
// its time zone (POSIX: TZ or the system's zone, read once, before the
// first local time; Windows: the zone set in the system).
std::unique_ptr<Clock> makeHostClock();

}  // namespace brimlow

#endif
