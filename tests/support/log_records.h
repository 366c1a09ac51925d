#pragma once
// Reading what a world's stand-ins and null backends recorded (its EventLog), as tests check it.
#include <string>
#include <string_view>

#include "engine/core/event_log.h"

namespace testing_support {

// The records that start with `prefix`, each followed by a line break, oldest first.
inline std::string recordsStartingWith(const engine::EventLog& log, std::string_view prefix) {
    std::string out;
    for (const std::string& r : log.records())
        if (r.starts_with(prefix)) out += r + "\n";
    return out;
}

// How many records read `line` exactly.
inline int timesLogged(const engine::EventLog& log, std::string_view line) {
    int n = 0;
    for (const std::string& r : log.records()) n += r == line;
    return n;
}

// How many records start with `prefix`.
inline int recordsCounted(const engine::EventLog& log, std::string_view prefix) {
    int n = 0;
    for (const std::string& r : log.records()) n += r.starts_with(prefix);
    return n;
}

}  // namespace testing_support
