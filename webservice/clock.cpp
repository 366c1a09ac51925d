/*
 * Supplies the current time and turns Unix milliseconds into UTC months and timestamps; both
 * conversions share one helper, so they agree on the second a moment falls in.
 */
#include "clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace korvane::web {

Clock systemClock() {
    return [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
}

namespace {
std::tm utcOf(std::int64_t unixMs) {
    // Floor division so moments before 1970 still land in the right second.
    std::int64_t seconds = unixMs / 1000;
    // Division rounds toward zero, so -1 ms gives second 0; the step down makes it -1, which is
    // 23:59:59 on 31 December 1969.
    if (unixMs % 1000 < 0) --seconds;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}
}  // namespace

int monthOf(std::int64_t unixMs) {
    const std::tm tm = utcOf(unixMs);
    return (tm.tm_year + 1900) * 100 + tm.tm_mon + 1;
}

// The view points into buffer, so it is valid only as long as the caller's array.
std::string_view formatUtc(std::int64_t unixMs, char (&buffer)[32]) {
    const std::tm tm = utcOf(unixMs);
    int ms = static_cast<int>(unixMs % 1000);
    // Matches the floor in utcOf: -1 ms becomes .999 of the second before.
    if (ms < 0) ms += 1000;
    const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                tm.tm_min, tm.tm_sec, ms);
    return {buffer, n > 0 ? static_cast<std::size_t>(n) : 0};
}

}  // namespace korvane::web
