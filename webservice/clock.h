// Wall-clock time as the service sees it. Injected so tests can cross a month boundary or
// age a server listing without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace korvane::web {

// Milliseconds since the Unix epoch (UTC).
using Clock = std::function<std::int64_t()>;

Clock systemClock();

// The calendar month (UTC) holding a moment, as year * 100 + month (202501 for January 2025).
int monthOf(std::int64_t unixMs);

// "2025-01-31T23:59:59.123Z"
std::string_view formatUtc(std::int64_t unixMs, char (&buffer)[32]);

}  // namespace korvane::web
