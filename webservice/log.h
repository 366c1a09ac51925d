// One line per notable event. The service never passes a secret to a logger.
#pragma once

#include <functional>
#include <string_view>

#include "clock.h"

namespace korvane::web {

using Logger = std::function<void(std::string_view line)>;

// Writes "TIMESTAMP korvane-web: LINE" to standard error, each line in one write so lines
// from several threads never interleave.
Logger stderrLogger(Clock clock);

}  // namespace korvane::web
