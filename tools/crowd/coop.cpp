// The co-operative crowd: two to four players meet in a co-operative server's lobby, agree on
// the game there, play it, and (for more than one game) join the restarted server for the next.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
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

namespace {
constexpr double kSettleSeconds = 3;  // game seconds the players' views of an end may lie apart
}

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
    // A game's end as each player saw it. The server closes as soon as it has passed the mission,
    // so a player whose last kill had not arrived yet sees a lost connection, a game over: the
    // game was won when any player saw the mission passed.
    std::vector<std::optional<GameSeen>> seen(players.size());
    int settleFrames = -1;  // frames left for the others' view once the first end is in
    while (ended < options.games) {
        for (auto& p : players) p->frame();
        for (size_t i = 0; i < players.size(); ++i)
            if (auto g = players[i]->takeGameEnd(); g && !seen[i]) {
                seen[i] = g;
                if (settleFrames < 0) settleFrames = static_cast<int>(kSettleSeconds / CoopPlayer::kFrame);
            }
        const bool allSeen = std::all_of(seen.begin(), seen.end(), [](const auto& g) { return g.has_value(); });
        if (settleFrames >= 0 && (allSeen || settleFrames-- == 0)) {
            std::optional<GameSeen> result;
            for (const auto& g : seen)
                if (g && (!result || (g->won && !result->won))) result = g;
            std::ostringstream line;
            line << std::fixed << std::setprecision(2) << (result->won ? "won " : "lost ") << result->seconds << "\n";
            out << line.str() << std::flush;
            ++ended;
            settleFrames = -1;
            seen.assign(players.size(), std::nullopt);
            if (result->won == options.lose) {
                err << "korvane-crowd: game " << ended << " was " << (result->won ? "won" : "lost") << ", not "
                    << (options.lose ? "lost" : "won") << "\n";
                return kOtherOutcome;
            }
            for (auto& p : players) p->playAgain(ended < options.games);
        }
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
