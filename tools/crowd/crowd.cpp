#include "tools/crowd/crowd.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/engine.h"
#include "game/register.h"
#include "tools/crowd/crowd_player.h"

namespace crowd {

std::string loopbackAddress(int number) {
    const int n = number + 1;  // 2 .. 255 for the players 1 .. 254
    return "127.0." + std::to_string(n / 256) + "." + std::to_string(n % 256);
}

namespace {
int playMatches(const Options& options, std::vector<std::unique_ptr<CrowdPlayer>>& players, std::ostream& out, std::ostream& err);
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.coop) return runCoop(options, out, err);
    engine::Registry registry;
    engine::registerEngineTypes(registry);
    game::registerGameTypes(registry);

    std::ofstream report;
    if (!options.report.empty()) {
        report.open(options.report);
        if (!report) {
            err << "korvane-crowd: cannot write " << options.report.string() << "\n";
            return kCannotStart;
        }
    }
    std::vector<std::unique_ptr<CrowdPlayer>> players;
    for (int i = 1; i <= options.clients; ++i) {
        PlayerConfig c;
        c.number = i;
        c.name = options.names + std::to_string(i);
        c.localAddress = loopbackAddress(i);
        c.serverAddress = options.serverAddress;
        c.serverPort = options.serverPort;
        c.web = options.web;
        c.seed = options.seed * 1000003 + static_cast<std::uint64_t>(i);
        c.lagMilliseconds = options.lagMilliseconds;
        c.assets = options.assets;
        c.dataDir = options.dataDir / ("player" + std::to_string(i));
        c.trace = options.trace;
        c.holdFire = options.holdFire;
        c.report = report.is_open() ? &report : nullptr;
        std::error_code ec;
        std::filesystem::create_directories(c.dataDir, ec);
        players.push_back(std::make_unique<CrowdPlayer>(registry, c, err));
        std::string error;
        if (!players.back()->start(error)) {
            err << "korvane-crowd: " << c.name << ": " << error << "\n";
            return kCannotStart;
        }
    }

    const int status = playMatches(options, players, out, err);
    for (auto& p : players) p->stop();
    // What the players used, once they have played (not when the server was lost).
    if (status == kDone || status == kTimeLimit) {
        int grenades = 0, drones = 0;
        for (auto& p : players) {
            grenades += p->grenadesThrown();
            drones += p->dronesLaunched();
        }
        out << "used grenades " << grenades << " drones " << drones << "\n" << std::flush;
    }
    return status;
}

namespace {

int playMatches(const Options& options, std::vector<std::unique_ptr<CrowdPlayer>>& players, std::ostream& out, std::ostream& err) {
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    const double limit = options.timeLimit > 0 ? options.timeLimit : 120 + options.matches * 400 / options.pace;
    const auto framePeriod = std::chrono::duration<double>(CrowdPlayer::kFrame / options.pace);
    auto next = clock::now();
    int ended = 0;
    while (ended < options.matches) {
        for (auto& p : players) p->frame();
        if (auto m = players.front()->takeMatchEnd()) {
            out << "match " << m->winner << " " << m->best << "\n" << std::flush;
            ++ended;
        }
        for (auto& p : players) p->takeMatchEnd();
        for (auto& p : players) {
            std::string why;
            if (p->gone(why)) {
                err << "korvane-crowd: " << p->name() << ": " << why << " after " << ended << " of " << options.matches
                    << " matches\n";
                return kServerLost;
            }
        }
        const double elapsed = std::chrono::duration<double>(clock::now() - started).count();
        if (elapsed > limit) {
            err << "korvane-crowd: the time limit of " << limit << " s ran out after " << ended << " of " << options.matches
                << " matches\n";
            return kTimeLimit;
        }
        // Paced: a frame's worth of time per round of frames. A round that ran late is made up
        // only for a moment's worth; beyond that the players fall behind rather than race (a
        // burst would move them faster than the server's clock allows).
        next += std::chrono::duration_cast<clock::duration>(framePeriod);
        const auto now = clock::now();
        if (next > now) std::this_thread::sleep_until(next);
        else if (now - next > std::chrono::milliseconds(50)) next = now;
    }
    return kDone;
}

}  // namespace

}  // namespace crowd
