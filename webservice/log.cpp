/*
 * Builds the logger that stamps a line with the clock's time and writes it whole to standard
 * error.
 */
#include "log.h"

#include <unistd.h>

#include <string>

namespace korvane::web {

Logger stderrLogger(Clock clock) {
    return [clock = std::move(clock)](std::string_view line) {
        char stamp[32];
        std::string out;
        out.reserve(line.size() + 48);
        out += formatUtc(clock(), stamp);
        out += " korvane-web: ";
        out += line;
        out += '\n';
        // write may take only part of the text; the loop resumes at the first byte not yet
        // written.
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
            if (n <= 0) break;  // nowhere to report a failing standard error
            done += static_cast<std::size_t>(n);
        }
    };
}

}  // namespace korvane::web
