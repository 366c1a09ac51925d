// An idle team server's cost: `korvane --server --game tdm --mission 1` registered at a real
// korvane-web, with ten headless players connected and doing nothing. Reads the server's CPU
// time (utime + stime from /proc/PID/stat) over a stretch of wall time, as a share of one core,
// and its peak memory (VmHWM from /proc/PID/status):
//   build/release/bench/bench_server [SECONDS] [PLAYERS]
// Targets: at most 1 % of a core, at most 40 MB.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/free_port.h"

#include "bench_process.h"
#include "registered_server.h"

namespace fs = std::filesystem;

namespace {

using namespace bench;

// Runs the measured stretch: CPU share of one core, and the peak memory at its end.
void measure(const char* what, pid_t pid, double seconds) {
    const long long hz = sysconf(_SC_CLK_TCK);
    const long long t0 = cpuTicks(pid);
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long t1 = cpuTicks(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    const double cpu = static_cast<double>(t1 - t0) / static_cast<double>(hz);
    std::printf("%-28s CPU %.2f %% of one core (%.2f s over %.1f s), peak memory %.1f MB, now %.1f MB\n", what,
                100.0 * cpu / wall, cpu, wall, static_cast<double>(statusKb(pid, "VmHWM")) / 1024.0,
                static_cast<double>(statusKb(pid, "VmRSS")) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20.0;
    const int players = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, 10) : 10;
    const fs::path dir = runFolder("server");
    const testing_support::FreePort claim;  // held until the benchmark ends
    const int port = claim.number();
    int status = 0;

    // The web service the server pulses and the players take their ids from.
    RegisteredServer servers;
    const bool up = startRegistered(dir, port, "tdm", 10, false, servers);
    Child& server = servers.server;
    const std::string& base = servers.base;
    std::vector<Child> clients;
    if (!up) {
        status = 1;
    } else {
        measure("no player", server.pid, std::min(seconds, 5.0));
        // The boot scenes hand over to the menu first; the manager is there from then on.
        const std::string join = "wait 0.5; call @MultiplayerManager.ConnectToServer 127.0.0.1 " + std::to_string(port) + "; sleep " +
                                 std::to_string(static_cast<int>(seconds) + 60);
        for (int i = 0; i < players; ++i) {
            const fs::path data = dir / ("player" + std::to_string(i));
            clients.push_back(spawn({KORVANE_BINARY, "--headless", "--data-dir", data.string(), "--web", base, "--exec", join},
                                    dir / ("player" + std::to_string(i) + ".log"),
                                    {std::string("LD_PRELOAD=") + KORVANE_BENCH_SHIM, "KORVANE_BENCH_SOURCE=127.0.0." + std::to_string(10 + i)}));
        }
        if (!waitFor([&] { return count(readFile(server.log), " joined (peer ") >= players; }, 60)) {
            std::fprintf(stderr, "only %d of %d players joined:\n%s", count(readFile(server.log), " joined (peer "), players,
                         readFile(server.log).c_str());
            for (const Child& c : clients) {
                const std::string log = readFile(c.log);
                if (!log.empty()) std::fprintf(stderr, "%s:\n%s", c.log.filename().c_str(), log.c_str());
            }
            status = 1;
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(1));  // the joins' own traffic settles
            measure((std::to_string(players) + " idle players").c_str(), server.pid, seconds);
            const int left = count(readFile(server.log), " left (peer ");
            if (left != 0) {
                std::fprintf(stderr, "%d players left during the measurement\n", left);
                status = 1;
            }
        }
    }
    for (Child& c : clients)
        if (c.pid > 0) kill(c.pid, SIGKILL);  // players are not measured; they go at once
    for (Child& c : clients) stop(c);
    stopRegistered(servers);
    fs::remove_all(dir);
    return status;
}
