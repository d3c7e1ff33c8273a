// The clock on Windows: the system time, and the local time of the zone
// set in the system with the daylight-saving rules of each year
// (GetTimeZoneInformationForYear), so that a date of an earlier year is
// converted by that year's rules.
#include <windows.h>

#include <memory>

#include "platform/clock.h"

// Windows has had it since Vista, the version the program is built for;
// mingw-w64's headers declare it only for Windows 7 and later.
#if defined(__MINGW32__) && _WIN32_WINNT < 0x0601
extern "C" WINBASEAPI BOOL WINAPI GetTimeZoneInformationForYear(
    USHORT wYear, PDYNAMIC_TIME_ZONE_INFORMATION pdtzi, LPTIME_ZONE_INFORMATION ptzi);
#endif

namespace brimlow {

namespace {

// FILETIME counts 100-nanosecond steps from 1601-01-01 00:00:00 UTC.
constexpr std::int64_t kFileTimeTicksPerSecond = 10000000;
constexpr std::int64_t kEpochInFileTimeSeconds = 11644473600;
// The last second a FILETIME holds (FileTimeToSystemTime refuses larger
// values itself).
constexpr std::int64_t kLastFileTimeSecond = 0x7FFFFFFFFFFFFFFF / kFileTimeTicksPerSecond;

class Win32Clock final : public Clock {
 public:
  std::int64_t now() override {
    FILETIME ticks;
    ::GetSystemTimeAsFileTime(&ticks);
    const std::uint64_t all =
        (static_cast<std::uint64_t>(ticks.dwHighDateTime) << 32) | ticks.dwLowDateTime;
    return static_cast<std::int64_t>(all / kFileTimeTicksPerSecond) -
           kEpochInFileTimeSeconds;
  }

  bool localTime(std::int64_t instant, CivilTime& local) override {
    if (instant < -kEpochInFileTimeSeconds ||
        instant > kLastFileTimeSecond - kEpochInFileTimeSeconds) {
      return false;
    }
    const std::uint64_t all =
        static_cast<std::uint64_t>(instant + kEpochInFileTimeSeconds) *
        static_cast<std::uint64_t>(kFileTimeTicksPerSecond);
    FILETIME ticks;
    ticks.dwLowDateTime = static_cast<DWORD>(all & 0xFFFFFFFFu);
    ticks.dwHighDateTime = static_cast<DWORD>(all >> 32);
    SYSTEMTIME universal;
    SYSTEMTIME civil;
    TIME_ZONE_INFORMATION zone;
    if (!::FileTimeToSystemTime(&ticks, &universal) ||
        !::GetTimeZoneInformationForYear(universal.wYear, nullptr, &zone) ||
        !::SystemTimeToTzSpecificLocalTime(&zone, &universal, &civil)) {
      return false;
    }
    local.year = civil.wYear;
    local.month = static_cast<std::uint8_t>(civil.wMonth);
    local.day = static_cast<std::uint8_t>(civil.wDay);
    local.hour = static_cast<std::uint8_t>(civil.wHour);
    local.minute = static_cast<std::uint8_t>(civil.wMinute);
    local.second = static_cast<std::uint8_t>(civil.wSecond);
    return true;
  }
};

}  // namespace

std::unique_ptr<Clock> makeHostClock() { return std::make_unique<Win32Clock>(); }

}  // namespace brimlow
