// A clock for tests: a fixed time of the run and a time zone given as its
// offsets from UTC, each from an instant on, so that daylight-saving
// changes fall where a test puts them.
#ifndef BRIMLOW_TESTS_SUPPORT_FAKE_CLOCK_H
#define BRIMLOW_TESTS_SUPPORT_FAKE_CLOCK_H

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "rank/period.h"

namespace brimlow::testing {

class FakeClock final : public Clock {
 public:
  // From each change's instant on its offset holds (seconds east of UTC);
  // before the first, `offset`. Changes in increasing order.
  struct Change {
    std::int64_t from;
    std::int64_t offset;
  };

  explicit FakeClock(std::int64_t now, std::int64_t offset = 0,
                     std::vector<Change> changes = {})
      : now_(now), offset_(offset), changes_(std::move(changes)) {}

  std::int64_t now() override { return now_; }
  void setNow(std::int64_t now) { now_ = now; }

  bool localTime(std::int64_t instant, CivilTime& local) override {
    std::int64_t offset = offset_;
    for (const Change& change : changes_) {
      if (instant >= change.from) offset = change.offset;
    }
    local = civilFromSeconds(instant + offset);
    ++conversions;
    return true;
  }

  int conversions = 0;

 private:
  std::int64_t now_;
  std::int64_t offset_;
  std::vector<Change> changes_;
};

// The last Sunday of a month, as days since 1970-01-01.
inline std::int64_t lastSundayOf(std::int32_t year, unsigned month) {
  const std::int64_t next = month == 12 ? daysFromCivil(year + 1, 1, 1)
                                        : daysFromCivil(year, month + 1, 1);
  std::int64_t day = next - 1;
  while (((day + 4) % 7 + 7) % 7 != 0) --day;  // 1970-01-01 was a Thursday
  return day;
}

// Central European time for the years given: UTC+1, and UTC+2 from 01:00
// UTC on the last Sunday of March to 01:00 UTC on the last Sunday of
// October, as the European Union's rules have it since 1996.
inline FakeClock centralEuropeanClock(std::int64_t now, std::int32_t firstYear,
                                      std::int32_t lastYear) {
  std::vector<FakeClock::Change> changes;
  for (std::int32_t year = firstYear; year <= lastYear; ++year) {
    changes.push_back({lastSundayOf(year, 3) * 86400 + 3600, 7200});
    changes.push_back({lastSundayOf(year, 10) * 86400 + 3600, 3600});
  }
  return FakeClock(now, 3600, std::move(changes));
}

}  // namespace brimlow::testing

#endif
