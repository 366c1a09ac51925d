// The public page at "/": this month's and the all-time top players with their flags, and the
// servers running now. Plain HTML and CSS, no scripts; every name is escaped, so a name that
// carries markup shows as the text it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage.h"

namespace korvane::web {

struct PageData {
    std::int64_t nowMs = 0;
    std::vector<RankedPlayer> monthly, allTime;
    std::vector<ServerRecord> servers;  // listed now
};

inline constexpr const char* kPageContentType = "text/html; charset=utf-8";

std::string renderPage(const PageData& data);

// Text made safe inside HTML elements and quoted attributes.
std::string escapeHtml(std::string_view text);

}  // namespace korvane::web
