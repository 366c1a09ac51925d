// Times the headless process from start through the boot scenes to "MainMenu" loaded (game
// time simulated, not waited) and reads its peak memory, for a player's first run (nothing
// stored: it asks the web service for a player id, so it opens libcurl) and later runs (the
// settings and the id stored):
//   build/release/bench/bench_boot [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double ms;
    long maxRssKb;
    bool ok;
};

Run runOnce(const std::string& dataDir, const std::string& commands = "wait 0.5; scene") {
    const std::string out = dataDir + "/out.txt";
    std::vector<std::string> argv{KORVANE_BINARY, "--headless", "--data-dir", dataDir, "--exec", commands};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) return {0, 0, false};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return {ms, usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0 && (line == "MainMenu 2" || commands.starts_with("prefs"))};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const auto base = std::filesystem::temp_directory_path() / ("korvane-boot-" + std::to_string(std::random_device{}()));
    for (const char* kind : {"first run (empty data folder)", "later run (settings stored)"}) {
        const bool first = kind[0] == 'f';
        std::vector<double> times;
        long rss = 0;
        if (!first) {
            // A later run is a player's: the first run stored the settings and the player id the
            // web service gave it. No web service answers here, so the id is stored as that run
            // would have stored it; without it every run would ask again (and open libcurl).
            std::filesystem::create_directories(base / "later0");
            if (!runOnce((base / "later0").string(), "prefs set mpId string 1").ok) {
                std::fprintf(stderr, "could not store a player id\n");
                return 1;
            }
        }
        for (int i = 0; i < runs; ++i) {
            const auto dir = base / (std::string(kind).substr(0, 5) + std::to_string(first ? i : 0));
            std::filesystem::create_directories(dir);
            Run r = runOnce(dir.string());
            if (!r.ok) {
                std::fprintf(stderr, "boot did not reach MainMenu\n");
                return 1;
            }
            times.push_back(r.ms);
            rss = std::max(rss, r.maxRssKb);
        }
        std::sort(times.begin(), times.end());
        std::printf("%-32s median %.1f ms, worst %.1f ms, peak memory %.1f MB (%d runs)\n", kind, times[times.size() / 2],
                    times.back(), static_cast<double>(rss) / 1024.0, runs);
    }
    std::filesystem::remove_all(base);
    return 0;
}
