// A co-operative server under four crowd players at real time: `korvane --server --game coop`
// registered at a real korvane-web, and korvane-crowd --coop's players (each from its own
// loopback address) choosing the mission and side in its lobby and playing it to its end. From
// "StartMatch" to the end: the server's frame time (its metrics histogram), its CPU (utime +
// stime from /proc/PID/stat) per wall second, and what each player received (the crowd's
// --report). The server ends with its game, so both are sampled every second while it runs and
// the last sample before its end closes the match.
//   build/release/bench/bench_coop [MISSION] [cop|robber] [PLAYERS] [LAG_MS] [--as-scripted]
// Without a mission, the side with the most bots to fight (from the bots' rules); four players.
// Every bot is awake from the match's start (the server runs with
// --set LevelSettings.everyBotAwake=true: each of the mission's bot groups wakes at once instead
// of when the script reaches it); --as-scripted leaves the waking to the script.
// Limits: server frame p99 at most 1 ms, server CPU at most 5 % of one core, streams at most
// 16 KB/s per player.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_process.h"
#include "game/bots/mp_ai_rules.h"
#include "registered_server.h"
#include "server_metrics.h"
#include "support/free_port.h"

namespace {

using namespace bench;

struct Sample {
    std::chrono::steady_clock::time_point at;
    long long serverTicks = -1;
    std::map<double, double> frames;
};

struct Side {
    int mission = 4;
    bool cop = false;
    int bots = 0;
};

// The mission side whose players face the most bots (the first of equals).
Side busiestSide() {
    Side best;
    for (int mission = 1; mission <= 6; ++mission)
        for (bool cop : {true, false}) {
            const int bots = game::lastBotPlace(mission, cop ? game::Teams::ROBBER : game::Teams::SWAT) + 1;
            if (bots > best.bots) best = {mission, cop, bots};
        }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool asScripted = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--as-scripted") asScripted = true;
        else args.push_back(argv[i]);
    }
    Side side = busiestSide();
    if (!args.empty()) {
        side.mission = std::clamp(std::atoi(args[0].c_str()), 1, 6);
        side.cop = args.size() > 1 && args[1] == "cop";
        side.bots = game::lastBotPlace(side.mission, side.cop ? game::Teams::ROBBER : game::Teams::SWAT) + 1;
    }
    const int mission = side.mission;
    const std::string sideName = side.cop ? "cop" : "robber";
    const int players = args.size() > 2 ? std::clamp(std::atoi(args[2].c_str()), 2, 4) : 4;
    const int lag = args.size() > 3 ? std::max(0, std::atoi(args[3].c_str())) : 0;
    const fs::path dir = runFolder("coop");
    const testing_support::FreePort claim;
    const int port = claim.number();
    int status = 0;

    RegisteredServer servers;
    std::vector<std::string> wake;
    if (!asScripted) wake = {"--set", "LevelSettings.everyBotAwake=true"};
    const bool up = startRegistered(dir, port, "coop", 4, true, servers, wake);
    Child& server = servers.server;
    const int metricsPort = servers.metricsPort;
    Child crowd;
    if (!up) {
        status = 1;
    } else {
        crowd = spawnCrowd(servers, port, players, lag, dir, {"--coop", "--side", sideName, "--mission", std::to_string(mission)});
        const long long hz = sysconf(_SC_CLK_TCK);
        int crowdStatus = 0;
        bool crowdDone = false;
        auto reaped = [&] {
            if (!crowdDone && waitpid(crowd.pid, &crowdStatus, WNOHANG) == crowd.pid) crowdDone = true;
            return crowdDone;
        };
        auto sample = [&] { return Sample{std::chrono::steady_clock::now(), cpuTicks(server.pid), frameBuckets(scrape(metricsPort))}; };
        std::printf("co-operative server, mission %d %s side (%d bots to fight%s), %d crowd players%s, real time\n", mission,
                    sideName.c_str(), side.bots, args.empty() ? ", the most of any side" : "", players,
                    lag ? (", lag up to " + std::to_string(lag) + " ms").c_str() : "");
        std::printf("bots: %s\n", asScripted ? "woken as the script reaches them"
                                              : "every group awake from the start (--set LevelSettings.everyBotAwake=true)");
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
            figure("server frame p99 over the match", 1000 * quantile(s0.frames, last.frames, 0.99), "ms", 1, spread);
            figure("server CPU over the match",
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
            figure("streams", maxStreams / 1000, "KB/s", 16, extra);
            std::printf("  %-44s %9.2f KB/s\n", "everything", maxAll / 1000);
        } else {
            status = 1;
        }
        std::printf("crowd (exit %d):\n%s", WIFEXITED(crowdStatus) ? WEXITSTATUS(crowdStatus) : -1, readFile(crowd.log).c_str());
        const std::string serverLog = readFile(server.log);
        std::printf("server: %d damage claims refused, %d players expelled as cheaters\n", count(serverLog, "damage claim"),
                    count(serverLog, "expelled as a cheater"));
        if (const size_t at = serverLog.find("every bot awake: "); at != std::string::npos)
            std::printf("server: %s\n", serverLog.substr(at, serverLog.find('\n', at) - at).c_str());
        else if (!asScripted) {
            std::fprintf(stderr, "the server did not wake its bots\n");
            status = 1;
        }
    }
    stop(crowd);
    stopRegistered(servers);
    fs::remove_all(dir);
    return status;
}
