// The clock on POSIX hosts: time() and localtime_r(), after one tzset()
// before the first local time, so that a run that asks for none never
// reads the time zone.
#include <time.h>

#include <limits>
#include <memory>

#include "platform/clock.h"

namespace brimlow {

namespace {

class PosixClock final : public Clock {
 public:
  std::int64_t now() override { return static_cast<std::int64_t>(::time(nullptr)); }

  bool localTime(std::int64_t instant, CivilTime& local) override {
    // A host whose time_t has 32 bits cannot name every instant.
    if (instant < static_cast<std::int64_t>(std::numeric_limits<time_t>::min()) ||
        instant > static_cast<std::int64_t>(std::numeric_limits<time_t>::max())) {
      return false;
    }
    if (!zoneRead_) {
      ::tzset();
      zoneRead_ = true;
    }
    const time_t t = static_cast<time_t>(instant);
    struct tm fields {};
    if (::localtime_r(&t, &fields) == nullptr) return false;
    local.year = static_cast<std::int32_t>(fields.tm_year) + 1900;
    local.month = static_cast<std::uint8_t>(fields.tm_mon + 1);
    local.day = static_cast<std::uint8_t>(fields.tm_mday);
    local.hour = static_cast<std::uint8_t>(fields.tm_hour);
    local.minute = static_cast<std::uint8_t>(fields.tm_min);
    local.second = static_cast<std::uint8_t>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
    return true;
  }

 private:
  bool zoneRead_ = false;
};

}  // namespace

std::unique_ptr<Clock> makeHostClock() { return std::make_unique<PosixClock>(); }

}  // namespace brimlow
