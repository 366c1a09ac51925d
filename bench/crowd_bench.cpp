// A team server under a crowd playing whole matches at real time: `korvane --server --game tdm`
// registered at a real korvane-web, and korvane-crowd's players (each from its own loopback
// address) on it. For each match, from its start to its end: the server's frame time p99 (its
// metrics histogram), its CPU and the crowd's (utime + stime from /proc/PID/stat) per wall
// second, and what each player received (the crowd's --report); the server's peak memory at the
// end (VmHWM).
//   build/release/bench/bench_crowd [MATCHES] [PLAYERS] [LAG_MS]
// Limits: avatar streams at most 4.4 KB/s per player, everything received at most 6 KB/s, an
// avatar update at most 17 bytes, frame p99 at most 0.5 ms, server CPU at most 3 % of one core,
// peak memory at most 40 MB, the crowd's players together at most one core.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_process.h"
#include "registered_server.h"
#include "server_metrics.h"
#include "support/free_port.h"

namespace {

using namespace bench;

struct Sample {
    std::chrono::steady_clock::time_point at;
    long long serverTicks = 0, crowdTicks = 0;
    std::map<double, double> frames;
};

struct Traffic {
    double streams = 0, all = 0;
    int largest = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int matches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const int players = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 40) : 10;
    const int lag = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
    const fs::path dir = runFolder("crowd");
    const testing_support::FreePort claim;
    const int port = claim.number();
    int status = 0;

    RegisteredServer servers;
    const bool up = startRegistered(dir, port, "tdm", 10, true, servers);
    Child& server = servers.server;
    const int metricsPort = servers.metricsPort;
    Child crowd;
    if (!up) {
        status = 1;
    } else {
        crowd = spawnCrowd(servers, port, players, lag, dir, {"--matches", std::to_string(matches)});
        const long long hz = sysconf(_SC_CLK_TCK);
        long peakKb = 0;
        auto sample = [&] { return Sample{std::chrono::steady_clock::now(), cpuTicks(server.pid), cpuTicks(crowd.pid), frameBuckets(scrape(metricsPort))}; };
        std::printf("team server, mission 1, %d crowd players%s, real time, %d matches\n", players,
                    lag ? (", lag up to " + std::to_string(lag) + " ms").c_str() : "", matches);
        for (int k = 1; k <= matches && status == 0; ++k) {
            if (!waitFor([&] { return count(readFile(server.log), "team match start") >= k; }, 120)) {
                std::fprintf(stderr, "match %d did not start:\n%s\n%s", k, readFile(server.log).c_str(), readFile(crowd.log).c_str());
                status = 1;
                break;
            }
            const Sample s0 = sample();
            // The frames are timed once every avatar stands in the match: the spawns (each a
            // template read from its file on every peer) come first.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const Sample fight = sample();
            if (!waitFor([&] { return count(readFile(crowd.log), "\nmatch ") + (readFile(crowd.log).rfind("match ", 0) == 0) >= k; }, 300)) {
                std::fprintf(stderr, "match %d did not end:\n%s", k, readFile(crowd.log).c_str());
                status = 1;
                break;
            }
            const Sample s1 = sample();
            peakKb = std::max(peakKb, statusKb(server.pid, "VmHWM"));
            const double wall = std::chrono::duration<double>(s1.at - s0.at).count();
            std::printf("match %d: %.1f s\n", k, wall);
            char spread[96];
            std::snprintf(spread, sizeof spread, "(p50 %.2f, p90 %.2f ms)", 1000 * quantile(fight.frames, s1.frames, 0.5),
                          1000 * quantile(fight.frames, s1.frames, 0.9));
            figure("server frame p99, spawned to the end", 1000 * quantile(fight.frames, s1.frames, 0.99), "ms", 0.5, spread);
            figure("server frame p99, the whole match", 1000 * quantile(s0.frames, s1.frames, 0.99), "ms", 0.5);
            figure("server CPU over the match", 100.0 * static_cast<double>(s1.serverTicks - s0.serverTicks) / static_cast<double>(hz) / wall,
                 "% of a core", 3);
            figure("the crowd's players together", static_cast<double>(s1.crowdTicks - s0.crowdTicks) / static_cast<double>(hz) / wall,
                 "cores", 1);
        }
        int crowdStatus = 0;
        waitFor([&] { return waitpid(crowd.pid, &crowdStatus, WNOHANG) == crowd.pid; }, 60);
        crowd.pid = -1;
        // What each player received, per match.
        std::map<int, std::vector<Traffic>> traffic;
        std::istringstream report(readFile(dir / "report.txt"));
        std::string word;
        for (std::string l; std::getline(report, l);) {
            std::istringstream in(l);
            int match = 0;
            Traffic t;
            std::string key;
            double v = 0;
            in >> word >> word >> match;
            while (in >> key >> v) {
                if (key == "received_bytes_per_second") t.all = v;
                if (key == "stream_bytes_per_second") t.streams = v;
                if (key == "largest_update") t.largest = static_cast<int>(v);
            }
            traffic[match].push_back(t);
        }
        for (auto& [match, list] : traffic) {
            double maxStreams = 0, maxAll = 0, sumStreams = 0, sumAll = 0;
            int largest = 0;
            for (const Traffic& t : list) {
                maxStreams = std::max(maxStreams, t.streams);
                maxAll = std::max(maxAll, t.all);
                sumStreams += t.streams;
                sumAll += t.all;
                largest = std::max(largest, t.largest);
            }
            const double n = static_cast<double>(list.size());
            std::printf("match %d, per player received (%zu players; the most of any, the mean beside it):\n", match, list.size());
            char extra[64];
            std::snprintf(extra, sizeof extra, "(mean %.2f)", sumStreams / n / 1000);
            figure("avatar streams", maxStreams / 1000, "KB/s", 4.4, extra);
            std::snprintf(extra, sizeof extra, "(mean %.2f)", sumAll / n / 1000);
            figure("everything", maxAll / 1000, "KB/s", 6, extra);
            figure("the largest avatar update", largest, "bytes", 17);
        }
        std::printf("server:\n");
        figure("peak memory", static_cast<double>(peakKb) / 1024.0, "MB", 40);
        const std::string crowdLog = readFile(crowd.log);
        std::printf("crowd (exit %d):\n%s", WIFEXITED(crowdStatus) ? WEXITSTATUS(crowdStatus) : -1, crowdLog.c_str());
        const std::string serverLog = readFile(server.log);
        std::printf("server: %d players expelled as cheaters, %d moves beyond a player's reach, %d damage claims refused\n",
                    count(serverLog, "expelled as a cheater"), count(serverLog, "moved farther than a player can"),
                    count(serverLog, "damage claim"));
        if (traffic.empty()) status = 1;
    }
    stop(crowd);
    stopRegistered(servers);
    fs::remove_all(dir);
    return status;
}
