// The co-operative crowd: two to four players meet in a co-operative server's lobby, agree on
// the game there, play it, and (for more than one game) join the restarted server for the next.
#include <chrono>
#include <fstream>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/engine.h"
#include "game/register.h"
#include "tools/crowd/coop_player.h"
#include "tools/crowd/crowd.h"

namespace crowd {

int runCoop(const Options& options, std::ostream& out, std::ostream& err) {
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
    std::vector<std::unique_ptr<CoopPlayer>> players;
    for (int i = 1; i <= options.clients; ++i) {
        CoopConfig c;
        PlayerConfig& p = c.player;
        p.number = i;
        p.name = options.names + std::to_string(i);
        p.localAddress = loopbackAddress(i);
        p.serverAddress = options.serverAddress;
        p.serverPort = options.serverPort;
        p.web = options.web;
        p.seed = options.seed * 1000003 + static_cast<std::uint64_t>(i);
        p.lagMilliseconds = options.lagMilliseconds;
        p.assets = options.assets;
        p.dataDir = options.dataDir / ("player" + std::to_string(i));
        p.trace = options.trace;
        p.report = report.is_open() ? &report : nullptr;
        c.leader = i == 1;
        c.leaderName = options.names + "1";
        c.mission = options.mission;
        c.side = options.side == "robber" ? game::Teams::ROBBER : game::Teams::SWAT;
        c.mode = options.hardcore ? 2 : 1;
        c.lose = options.lose;
        c.scripts = options.scripts;
        std::error_code ec;
        std::filesystem::create_directories(p.dataDir, ec);
        players.push_back(std::make_unique<CoopPlayer>(registry, c, err));
        players.back()->playAgain(options.games > 1);
        std::string error;
        if (!players.back()->start(error)) {
            err << "korvane-crowd: " << p.name << ": " << error << "\n";
            return kCannotStart;
        }
    }

    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    const double limit = options.timeLimit > 0 ? options.timeLimit : 120 + options.games * 1000 / options.pace;
    const auto framePeriod = std::chrono::duration<double>(CoopPlayer::kFrame / options.pace);
    auto next = clock::now();
    int ended = 0;
    while (ended < options.games) {
        for (auto& p : players) p->frame();
        // The game's end as the first player saw it; the others saw the same.
        if (auto g = players.front()->takeGameEnd()) {
            std::ostringstream line;
            line << std::fixed << std::setprecision(2) << (g->won ? "won " : "lost ") << g->seconds << "\n";
            out << line.str() << std::flush;
            ++ended;
            if (g->won == options.lose) {
                err << "korvane-crowd: game " << ended << " was " << (g->won ? "won" : "lost") << ", not "
                    << (options.lose ? "lost" : "won") << "\n";
                return kOtherOutcome;
            }
            for (auto& p : players) p->playAgain(ended < options.games);
        }
        for (auto& p : players) p->takeGameEnd();
        for (auto& p : players) {
            std::string why;
            bool unplayable = false;
            if (p->gone(why, unplayable)) {
                err << "korvane-crowd: " << p->name() << ": " << why << " after " << ended << " of " << options.games << " games\n";
                return unplayable ? kCannotStart : kServerLost;
            }
        }
        const double elapsed = std::chrono::duration<double>(clock::now() - started).count();
        if (elapsed > limit) {
            err << "korvane-crowd: the time limit of " << limit << " s ran out after " << ended << " of " << options.games
                << " games\n";
            return kTimeLimit;
        }
        // Paced as the team crowd is: behind rather than racing.
        next += std::chrono::duration_cast<clock::duration>(framePeriod);
        const auto now = clock::now();
        if (next > now) std::this_thread::sleep_until(next);
        else if (now - next > std::chrono::milliseconds(50)) next = now;
    }
    return kDone;
}

}  // namespace crowd
