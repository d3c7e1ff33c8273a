// The periods' starts: the calendar arithmetic, a week's Monday and a
// month's first at their boundaries, n days back over a leap day, and both
// daylight-saving changes (a local time in the gap, a local time that
// occurs twice), on a clock whose zone the test sets and, on POSIX hosts,
// on the host's own clock in Europe/Berlin.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "rank/period.h"
#include "support/fake_clock.h"
#include "support/host_only.h"

#if !defined(_WIN32)
#include <time.h>
#endif

namespace brimlow::testing {
namespace {

CivilTime civil(std::int32_t year, unsigned month, unsigned day, unsigned hour = 0,
                unsigned minute = 0, unsigned second = 0) {
  CivilTime t;
  t.year = year;
  t.month = static_cast<std::uint8_t>(month);
  t.day = static_cast<std::uint8_t>(day);
  t.hour = static_cast<std::uint8_t>(hour);
  t.minute = static_cast<std::uint8_t>(minute);
  t.second = static_cast<std::uint8_t>(second);
  return t;
}

// The instant of a local time whose offset from UTC is `hours`.
std::int64_t at(const CivilTime& local, int hours) {
  return secondsAsUtc(local) - hours * 3600;
}

struct DayCase {
  std::int32_t year;
  unsigned month;
  unsigned day;
  std::int64_t days;  // since 1970-01-01
};

// Worked out from the calendar, not from the code.
const DayCase kDays[] = {
    {1970, 1, 1, 0},       {1969, 12, 31, -1},     {2000, 3, 1, 11017},
    {2024, 2, 29, 19782},  {1980, 1, 1, 3652},     {2079, 12, 31, 40176},
    {1, 1, 1, -719162},    {9999, 12, 31, 2932896},
};

TEST(Calendar, CountsDaysBothWays) {
  for (const DayCase& c : kDays) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), c.days);
    EXPECT_EQ(civilFromDays(c.days), civil(c.year, c.month, c.day));
  }
  for (std::int64_t d = -800; d < 800; ++d) {
    const CivilTime t = civilFromDays(d * 53);
    ASSERT_EQ(daysFromCivil(t.year, t.month, t.day), d * 53);
  }
  EXPECT_EQ(civilFromSeconds(-1), civil(1969, 12, 31, 23, 59, 59));
  EXPECT_EQ(secondsAsUtc(civil(2027, 1, 4, 0, 0, 1)), 1799020801);
}

TEST(Calendar, KnowsWhichDatesExist) {
  EXPECT_TRUE(isValidDate(2024, 2, 29));
  EXPECT_TRUE(isValidDate(2000, 2, 29));
  EXPECT_FALSE(isValidDate(1900, 2, 29));
  EXPECT_FALSE(isValidDate(2027, 2, 29));
  EXPECT_FALSE(isValidDate(2027, 4, 31));
  EXPECT_FALSE(isValidDate(2027, 13, 1));
  EXPECT_FALSE(isValidDate(2027, 0, 1));
  EXPECT_FALSE(isValidDate(2027, 1, 0));
  EXPECT_TRUE(isValidDate(2027, 12, 31));
}

struct StartCase {
  const char* name;
  Period period;
  CivilTime now;  // Berlin's local time of the run
  int nowOffset;  // its offset from UTC in hours
  CivilTime start;  // the start's local time
  int startOffset;
};

constexpr Period kWeek{Period::Kind::Week, 0};
constexpr Period kMonth{Period::Kind::Month, 0};
constexpr Period days(std::uint16_t n) { return {Period::Kind::Days, n}; }

// 2027-01-04 and 2027-03-29 are Mondays; in 2027 the clocks go forward at
// 02:00 on 28 March and back at 03:00 on 31 October; 2024 is a leap year.
const StartCase kStarts[] = {
    {"WeekOnSundayAt2359", kWeek, civil(2027, 1, 3, 23, 59), 1, civil(2026, 12, 28), 1},
    {"WeekOnMondayAt0000", kWeek, civil(2027, 1, 4), 1, civil(2027, 1, 4), 1},
    {"WeekOnMondayAt0001", kWeek, civil(2027, 1, 4, 0, 1), 1, civil(2027, 1, 4), 1},
    {"WeekOnALeapDay", kWeek, civil(2024, 2, 29, 12), 1, civil(2024, 2, 26), 1},
    {"WeekOverTheSpringChange", kWeek, civil(2027, 3, 28, 23, 59), 2, civil(2027, 3, 22), 1},
    {"WeekAfterTheSpringChange", kWeek, civil(2027, 3, 29), 2, civil(2027, 3, 29), 2},
    {"WeekOverTheAutumnChange", kWeek, civil(2027, 11, 1, 0, 30), 1, civil(2027, 11, 1), 1},
    {"WeekBeforeTheAutumnChange", kWeek, civil(2027, 10, 31, 23), 1, civil(2027, 10, 25), 2},
    {"MonthOnItsLastDayAt2359", kMonth, civil(2027, 1, 31, 23, 59), 1, civil(2027, 1, 1), 1},
    {"MonthOnTheFirstAt0000", kMonth, civil(2027, 2, 1), 1, civil(2027, 2, 1), 1},
    {"MonthOnALeapDay", kMonth, civil(2024, 2, 29, 23, 59), 1, civil(2024, 2, 1), 1},
    {"MonthAcrossTheSpringChange", kMonth, civil(2027, 4, 1, 0, 0), 2, civil(2027, 4, 1), 2},
    {"MonthBackOverTheSpringChange", kMonth, civil(2027, 3, 31, 23, 59), 2, civil(2027, 3, 1), 1},
    {"MonthOnTheFirstOfJanuary", kMonth, civil(2027, 1, 1, 0, 0, 30), 1, civil(2027, 1, 1), 1},
    {"OneDayFromMarchToALeapDay", days(1), civil(2024, 3, 1, 12), 1, civil(2024, 2, 29, 12), 1},
    {"YearFromMarchToALeapDay", days(366), civil(2025, 3, 1), 1, civil(2024, 2, 29), 1},
    {"ADayFromALeapDay", days(1), civil(2024, 2, 29), 1, civil(2024, 2, 28), 1},
    {"SevenDaysOverTheSpringChange", days(7), civil(2027, 4, 1, 12), 2, civil(2027, 3, 25, 12), 1},
    // 02:30 on 28 March does not exist: the first moment after the gap is
    // 03:00 summer time, 01:00 UTC.
    {"IntoTheSpringGap", days(1), civil(2027, 3, 29, 2, 30), 2, civil(2027, 3, 28, 3), 2},
    {"IntoTheSpringGapsLastSecond", days(1), civil(2027, 3, 29, 2, 59, 59), 2,
     civil(2027, 3, 28, 3), 2},
    {"JustBeforeTheSpringGap", days(1), civil(2027, 3, 29, 1, 59, 59), 2,
     civil(2027, 3, 28, 1, 59, 59), 1},
    // 02:30 on 31 October occurs twice: the first time in summer time.
    {"IntoTheAutumnRepeat", days(1), civil(2027, 11, 1, 2, 30), 1, civil(2027, 10, 31, 2, 30), 2},
    {"AfterTheAutumnRepeat", days(1), civil(2027, 11, 1, 3), 1, civil(2027, 10, 31, 3), 1},
    {"FromTheRepeatedHour", days(1), civil(2027, 10, 31, 2, 30), 1, civil(2027, 10, 30, 2, 30), 2},
};

class PeriodStartOnAClock : public ::testing::TestWithParam<StartCase> {};

void expectStart(Clock& clock, const StartCase& c) {
  PeriodStart start;
  const std::int64_t now = at(c.now, c.nowOffset);
  ASSERT_TRUE(periodStart(c.period, now, clock, start));
  EXPECT_EQ(start.instant, at(c.start, c.startOffset))
      << "expected " << localDateText(clock, at(c.start, c.startOffset));
  EXPECT_EQ(start.localDay, daysFromCivil(c.start.year, c.start.month, c.start.day));
  EXPECT_LE(start.instant, now);
}

TEST_P(PeriodStartOnAClock, OfCentralEuropeanTime) {
  const StartCase& c = GetParam();
  FakeClock clock = centralEuropeanClock(at(c.now, c.nowOffset), 2023, 2028);
  expectStart(clock, c);
}

#if !defined(_WIN32)
bool berlinIsInstalled() {
  std::error_code error;
  return std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin", error);
}

const HostRequirement kBerlin("*/PeriodStartOnAClock.OfTheHostInBerlin/*",
                              berlinIsInstalled,
                              "the host has no Europe/Berlin in /usr/share/zoneinfo");

// The host's own clock with TZ set, for the length of a test.
class BerlinTime {
 public:
  BerlinTime() {
    const char* was = std::getenv("TZ");
    if (was != nullptr) saved_ = was;
    hadOne_ = was != nullptr;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  ~BerlinTime() {
    if (hadOne_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string saved_;
  bool hadOne_ = false;
};

TEST_P(PeriodStartOnAClock, OfTheHostInBerlin) {
  BerlinTime berlin;
  const std::unique_ptr<Clock> clock = makeHostClock();
  expectStart(*clock, GetParam());
}
#endif

INSTANTIATE_TEST_SUITE_P(Berlin, PeriodStartOnAClock, ::testing::ValuesIn(kStarts),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(HostClock, TellsTheTimeAndLocalTimesWithinADayOfUtc) {
  const std::unique_ptr<Clock> clock = makeHostClock();
  const std::int64_t now = clock->now();
  const auto system = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_LE(now > system ? now - system : system - now, 5);
  for (const std::int64_t instant : {std::int64_t{0}, std::int64_t{951782400}, now,
                                     std::int64_t{2500000000}}) {
    SCOPED_TRACE(instant);
    CivilTime local;
    if (!clock->localTime(instant, local)) {
      // Only a host whose time type has 32 bits may not convert 2049.
      EXPECT_LT(sizeof(std::time_t), 8u);
      EXPECT_GT(instant, 2147483647);
      continue;
    }
    const std::int64_t offset = secondsAsUtc(local) - instant;
    EXPECT_LE(offset > 0 ? offset : -offset, 26 * 3600);
    CivilTime later;
    ASSERT_TRUE(clock->localTime(instant + 1, later));
    EXPECT_EQ(secondsAsUtc(later) - (instant + 1), offset);
  }
}

TEST(PeriodStart, MidnightInAGapIsTheFirstMomentAfterIt) {
  // A zone whose clocks go from 00:00 to 01:00 on Monday 2027-01-04
  // (UTC-3 to UTC-2), as some have moved theirs at midnight.
  const std::int64_t change = at(civil(2027, 1, 4), -3);
  FakeClock clock(at(civil(2027, 1, 6, 10), -2), -3 * 3600, {{change, -2 * 3600}});
  PeriodStart start;
  ASSERT_TRUE(periodStart(kWeek, clock.now(), clock, start));
  EXPECT_EQ(start.instant, change);
  EXPECT_EQ(start.instant, at(civil(2027, 1, 4, 1), -2));
  EXPECT_EQ(start.localDay, daysFromCivil(2027, 1, 4));
}

TEST(PeriodStart, WithoutTheHostsTimeThereIsNone) {
  class NoTime final : public Clock {
   public:
    std::int64_t now() override { return 0; }
    bool localTime(std::int64_t, CivilTime&) override { return false; }
  } clock;
  PeriodStart start;
  EXPECT_FALSE(periodStart(kWeek, 1799020800, clock, start));
  std::int64_t instant = 0;
  EXPECT_FALSE(instantOfLocalTime(clock, civil(2027, 1, 4), instant));
  // A date the host cannot convert is shown as the UTC date.
  EXPECT_EQ(localDateText(clock, at(civil(2041, 7, 9, 23, 30), 0)), "2041-07-09");
}

TEST(PeriodWords, NameEachPeriod) {
  EXPECT_EQ(periodWords(kWeek), "this week");
  EXPECT_EQ(periodWords(kMonth), "this month");
  EXPECT_EQ(periodWords(days(1)), "the last day");
  EXPECT_EQ(periodWords(days(2)), "the last 2 days");
  EXPECT_EQ(periodWords(days(366)), "the last 366 days");
}

TEST(LocalDateText, IsTheLocalDate) {
  FakeClock clock(0, 3600);
  EXPECT_EQ(localDateText(clock, at(civil(2027, 1, 3, 23, 30), 0)), "2027-01-04");
  EXPECT_EQ(localDateText(clock, at(civil(2027, 1, 3, 22, 30), 0)), "2027-01-03");
  EXPECT_EQ(localDateText(clock, secondsAsUtc(civil(5, 6, 7))), "0005-06-07");
  EXPECT_EQ(localDateText(clock, secondsAsUtc(civil(-1, 6, 7))), "-0001-06-07");
}

}  // namespace
}  // namespace brimlow::testing
