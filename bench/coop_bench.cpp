// A co-operative server under four crowd players at real time: `korvane --server --game coop`
// registered at a real korvane-web, and korvane-crowd --coop's players (each from its own
// loopback address) choosing the mission and side in its lobby and playing it to its end. From
// "StartMatch" to the end: the server's frame time (its metrics histogram), its CPU (utime +
// stime from /proc/PID/stat) per wall second, and what each player received (the crowd's
// --report). The server ends with its game, so both are sampled every second while it runs and
// the last sample before its end closes the match.
//   build/release/bench/bench_coop [MISSION] [cop|robber] [PLAYERS] [LAG_MS]
// Default the museum's robber side, the busiest (33 SWAT and 5 robber bots), with four players.
// Limits: server frame p99 at most 1 ms, server CPU at most 5 % of one core, streams at most
// 16 KB/s per player.
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_process.h"
#include "server_metrics.h"
#include "support/free_port.h"

namespace {

using namespace bench;

struct Sample {
    std::chrono::steady_clock::time_point at;
    long long serverTicks = -1;
    std::map<double, double> frames;
};

void line(const char* what, double value, const char* unit, double limit, const char* extra = "") {
    std::printf("  %-44s %9.2f %-14s limit %6.2f %s %s\n", what, value, unit, limit, value <= limit ? "ok" : "OVER", extra);
}

}  // namespace

int main(int argc, char** argv) {
    const int mission = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 6) : 4;
    const std::string side = argc > 2 && std::string(argv[2]) == "cop" ? "cop" : "robber";
    const int players = argc > 3 ? std::clamp(std::atoi(argv[3]), 2, 4) : 4;
    const int lag = argc > 4 ? std::max(0, std::atoi(argv[4])) : 0;
    const fs::path dir = fs::temp_directory_path() / ("korvane-coop-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const testing_support::FreePort claim;
    const int port = claim.number();
    int status = 0;

    const std::string db = (dir / "web.db").string();
    Child reg = spawn({KORVANE_WEB_BINARY, "--db", db, "register-server", "--name", "Bench Coop", "--address", "127.0.0.1", "--port",
                       std::to_string(port), "--type", "Coop", "--max-players", "4", "--version", "9"},
                      dir / "register.txt");
    int regStatus = 0;
    waitpid(reg.pid, &regStatus, 0);
    const std::string made = readFile(reg.log);
    const std::string id = value(made, "id"), secret = value(made, "secret");
    if (!WIFEXITED(regStatus) || WEXITSTATUS(regStatus) != 0 || id.empty() || secret.empty()) {
        std::fprintf(stderr, "the server could not be registered:\n%s", made.c_str());
        return 1;
    }
    Child web = spawn({KORVANE_WEB_BINARY, "--db", db, "--listen", "127.0.0.1:0"}, dir / "web.log");
    int webPort = 0;
    waitFor([&] {
        const std::string log = readFile(web.log);
        const std::string key = "listening on 127.0.0.1:";
        if (auto at = log.find(key); at != std::string::npos) webPort = std::atoi(log.c_str() + at + key.size());
        return webPort != 0;
    }, 10);
    const std::string base = "http://127.0.0.1:" + std::to_string(webPort) + "/";
    std::ofstream(dir / "server.conf") << "secret = " << secret << "\n";
    Child server = spawn({KORVANE_BINARY, "--server", "--game", "coop", "--mission", "1", "--port", std::to_string(port), "--server-id",
                          id, "--web", base, "--config", (dir / "server.conf").string(), "--data-dir", (dir / "server").string(),
                          "--metrics-port", "0"},
                         dir / "server.log");
    int metricsPort = 0;
    waitFor([&] {
        const std::string log = readFile(server.log);
        const std::string key = "metrics on http://127.0.0.1:";
        if (auto at = log.find(key); at != std::string::npos) metricsPort = std::atoi(log.c_str() + at + key.size());
        return metricsPort != 0 && count(log, "hosting Coop") == 1;
    }, 20);
    Child crowd;
    if (webPort == 0 || metricsPort == 0) {
        std::fprintf(stderr, "the server did not start:\n%s", readFile(server.log).c_str());
        status = 1;
    } else {
        crowd = spawn({KORVANE_CROWD_BINARY, "--server", "127.0.0.1:" + std::to_string(port), "--web", base, "--clients",
                       std::to_string(players), "--coop", "--side", side, "--mission", std::to_string(mission), "--lag",
                       std::to_string(lag), "--report", (dir / "report.txt").string()},
                      dir / "crowd.log");
        const long long hz = sysconf(_SC_CLK_TCK);
        int crowdStatus = 0;
        bool crowdDone = false;
        auto reaped = [&] {
            if (!crowdDone && waitpid(crowd.pid, &crowdStatus, WNOHANG) == crowd.pid) crowdDone = true;
            return crowdDone;
        };
        auto sample = [&] { return Sample{std::chrono::steady_clock::now(), cpuTicks(server.pid), frameBuckets(scrape(metricsPort))}; };
        std::printf("co-operative server, mission %d %s side, %d crowd players%s, real time\n", mission, side.c_str(), players,
                    lag ? (", lag up to " + std::to_string(lag) + " ms").c_str() : "");
        if (!waitFor([&] { return count(readFile(server.log), "match start with") >= 1 || reaped(); }, 240) || crowdDone) {
            std::fprintf(stderr, "the match did not start:\n%s\n%s", readFile(server.log).c_str(), readFile(crowd.log).c_str());
            status = 1;
        } else {
            const Sample s0 = sample();
            Sample last = s0;
            auto ended = [&] {
                const std::string log = readFile(crowd.log);
                return log.find("won ") != std::string::npos || log.find("lost ") != std::string::npos || reaped();
            };
            // Sampled each second while the server lives: it ends with its game.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1000);
            while (!ended() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                Sample s = sample();
                if (s.serverTicks >= 0 && !s.frames.empty()) last = s;
            }
            const double wall = std::chrono::duration<double>(last.at - s0.at).count();
            std::printf("match: %.1f s sampled\n", wall);
            char spread[96];
            std::snprintf(spread, sizeof spread, "(p50 %.2f, p90 %.2f ms)", 1000 * quantile(s0.frames, last.frames, 0.5),
                          1000 * quantile(s0.frames, last.frames, 0.9));
            line("server frame p99 over the match", 1000 * quantile(s0.frames, last.frames, 0.99), "ms", 1, spread);
            line("server CPU over the match",
                 wall > 0 ? 100.0 * static_cast<double>(last.serverTicks - s0.serverTicks) / static_cast<double>(hz) / wall : -1,
                 "% of a core", 5);
        }
        if (waitFor(reaped, 60)) crowd.pid = -1;
        // What each player received during the match.
        double maxStreams = 0, sumStreams = 0, maxAll = 0;
        int reported = 0;
        std::istringstream report(readFile(dir / "report.txt"));
        for (std::string l; std::getline(report, l);) {
            std::istringstream in(l);
            std::string key;
            double v = 0;
            double streams = 0, all = 0;
            while (in >> key) {
                if (key == "received_bytes_per_second" && in >> v) all = v;
                if (key == "stream_bytes_per_second" && in >> v) streams = v;
            }
            maxStreams = std::max(maxStreams, streams);
            maxAll = std::max(maxAll, all);
            sumStreams += streams;
            ++reported;
        }
        if (reported > 0) {
            std::printf("per player received (%d players; the most of any, the mean beside it):\n", reported);
            char extra[64];
            std::snprintf(extra, sizeof extra, "(mean %.2f)", sumStreams / reported / 1000);
            line("streams", maxStreams / 1000, "KB/s", 16, extra);
            std::printf("  %-44s %9.2f KB/s\n", "everything", maxAll / 1000);
        } else {
            status = 1;
        }
        std::printf("crowd (exit %d):\n%s", WIFEXITED(crowdStatus) ? WEXITSTATUS(crowdStatus) : -1, readFile(crowd.log).c_str());
        const std::string serverLog = readFile(server.log);
        std::printf("server: %d damage claims refused, %d players expelled as cheaters\n", count(serverLog, "damage claim"),
                    count(serverLog, "expelled as a cheater"));
    }
    stop(crowd);
    stop(server);
    stop(web);
    fs::remove_all(dir);
    return status;
}
