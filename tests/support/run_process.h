#pragma once
// Runs a program as a real process and collects what it printed and how it ended.
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
    int exitCode = -1;     // -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

ProcessResult runProcess(const std::vector<std::string>& argv, double timeoutSeconds = 60);

}  // namespace testing_support
