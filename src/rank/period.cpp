#include "rank/period.h"

#include <string>

namespace brimlow {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days are floored: -1 is 1969-12-31, whatever the sign of a division.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Local time minus UTC at `instant`, in seconds; false when the clock
// cannot tell.
bool offsetAt(Clock& clock, std::int64_t instant, std::int64_t& offset) {
  CivilTime local;
  if (!clock.localTime(instant, local)) return false;
  offset = secondsAsUtc(local) - instant;
  return true;
}

// The instant at which the local time reads `wanted` (as UTC seconds) if
// the offset there is `offset`; false when the offset there is another.
bool readsAt(Clock& clock, std::int64_t wanted, std::int64_t offset,
             std::int64_t& instant) {
  std::int64_t there = 0;
  if (!offsetAt(clock, wanted - offset, there)) return false;
  if (there != offset) return false;
  instant = wanted - offset;
  return true;
}

std::string twoDigits(unsigned value) {
  return std::string(1, static_cast<char>('0' + value / 10)) +
         static_cast<char>('0' + value % 10);
}

}  // namespace

std::int64_t daysFromCivil(std::int32_t year, unsigned month, unsigned day) {
  // The year is counted from March, so that a leap day ends it.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = floorDivide(y, 400);
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
  const std::int64_t dayOfEra =
      yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CivilTime civilFromDays(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = floorDivide(z, 146097);
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear =
      dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  CivilTime date;
  date.day = static_cast<std::uint8_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  date.month = static_cast<std::uint8_t>(
      monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  date.year = static_cast<std::int32_t>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

bool isValidDate(std::int32_t year, unsigned month, unsigned day) {
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30,
                                         31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::int64_t secondsAsUtc(const CivilTime& time) {
  return daysFromCivil(time.year, time.month, time.day) * kSecondsPerDay +
         time.hour * 3600 + time.minute * 60 + time.second;
}

CivilTime civilFromSeconds(std::int64_t seconds) {
  const std::int64_t days = floorDivide(seconds, kSecondsPerDay);
  const std::int64_t rest = seconds - days * kSecondsPerDay;
  CivilTime time = civilFromDays(days);
  time.hour = static_cast<std::uint8_t>(rest / 3600);
  time.minute = static_cast<std::uint8_t>(rest / 60 % 60);
  time.second = static_cast<std::uint8_t>(rest % 60);
  return time;
}

bool instantOfLocalTime(Clock& clock, const CivilTime& local,
                        std::int64_t& instant) {
  const std::int64_t wanted = secondsAsUtc(local);
  // No zone is more than a day from UTC, and zones change their offset
  // months apart: two days on either side give the offset before and the
  // one after any change near the wanted time.
  std::int64_t before = 0;
  std::int64_t after = 0;
  if (!offsetAt(clock, wanted - 2 * kSecondsPerDay, before) ||
      !offsetAt(clock, wanted + 2 * kSecondsPerDay, after)) {
    return false;
  }
  std::int64_t first = 0;
  std::int64_t second = 0;
  const bool readsBefore = readsAt(clock, wanted, before, first);
  const bool readsAfter = readsAt(clock, wanted, after, second);
  if (readsBefore && readsAfter) {
    instant = first < second ? first : second;
    return true;
  }
  if (readsBefore || readsAfter) {
    instant = readsBefore ? first : second;
    return true;
  }
  if (after <= before) return false;  // neither a gap nor a repeat: no such zone
  // The gap: the clocks went forward over the wanted time. The change lies
  // between the two readings; its first second is the first moment after.
  std::int64_t low = wanted - after;    // still at the old offset
  std::int64_t high = wanted - before;  // at the new one
  while (high - low > 1) {
    const std::int64_t middle = low + (high - low) / 2;
    std::int64_t offset = 0;
    if (!offsetAt(clock, middle, offset)) return false;
    (offset == after ? high : low) = middle;
  }
  instant = high;
  return true;
}

bool periodStart(const Period& period, std::int64_t now, Clock& clock,
                 PeriodStart& start) {
  CivilTime local;
  if (!clock.localTime(now, local)) return false;
  const std::int64_t today = daysFromCivil(local.year, local.month, local.day);
  CivilTime begins;
  std::int64_t day = today;
  switch (period.kind) {
    case Period::Kind::Week:
      // 1970-01-01 was a Thursday, day 3 of a week that begins on Monday.
      day = today - (today + 3 - floorDivide(today + 3, 7) * 7);
      begins = civilFromDays(day);
      break;
    case Period::Kind::Month:
      day = daysFromCivil(local.year, local.month, 1);
      begins = civilFromDays(day);
      break;
    case Period::Kind::Days:
      day = today - period.days;
      begins = civilFromDays(day);
      begins.hour = local.hour;
      begins.minute = local.minute;
      begins.second = local.second;
      break;
  }
  std::int64_t instant = 0;
  if (!instantOfLocalTime(clock, begins, instant)) return false;
  start.instant = instant < now ? instant : now;
  start.localDay = day;
  return true;
}

std::string periodWords(const Period& period) {
  switch (period.kind) {
    case Period::Kind::Week:
      return "this week";
    case Period::Kind::Month:
      return "this month";
    case Period::Kind::Days:
      break;
  }
  if (period.days == 1) return "the last day";
  return "the last " + std::to_string(period.days) + " days";
}

std::string localDateText(Clock& clock, std::int64_t instant) {
  CivilTime date;
  if (!clock.localTime(instant, date)) date = civilFromSeconds(instant);
  std::string year = std::to_string(date.year < 0 ? -static_cast<std::int64_t>(date.year)
                                                  : date.year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  if (date.year < 0) year.insert(0, 1, '-');
  return year + "-" + twoDigits(date.month) + "-" + twoDigits(date.day);
}

}  // namespace brimlow
