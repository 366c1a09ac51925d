// The co-operative crowd: two to four players meet in a co-operative server's lobby, agree on
// the game there, play it, and (for more than one game) join the restarted server for the next.
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "tools/crowd/coop_player.h"
#include "tools/crowd/crowd.h"
#include "tools/crowd/run_loop.h"

namespace crowd {

namespace {
constexpr double kSettleSeconds = 3;  // game seconds the players' views of an end may lie apart
}

int runCoop(const Options& options, std::ostream& out, std::ostream& err) {
    engine::Registry registry;
    registerTypes(registry);
    std::ofstream report;
    if (!openReport(options, report, err)) return kCannotStart;
    std::vector<std::unique_ptr<CoopPlayer>> players;
    for (int i = 1; i <= options.clients; ++i) {
        CoopConfig c;
        c.player = playerConfig(options, i, report);
        c.leader = i == 1;
        c.leaderName = options.names + "1";
        c.mission = options.mission;
        c.side = options.side == "robber" ? game::Teams::ROBBER : game::Teams::SWAT;
        c.mode = options.hardcore ? 2 : 1;
        c.lose = options.lose;
        c.scripts = options.scripts;
        players.push_back(std::make_unique<CoopPlayer>(registry, c, err));
        players.back()->playAgain(options.games > 1);
        std::string error;
        if (!players.back()->start(error)) {
            err << "korvane-crowd: " << c.player.name << ": " << error << "\n";
            return kCannotStart;
        }
    }

    const double limit = options.timeLimit > 0 ? options.timeLimit : 120 + options.games * 1000 / options.pace;
    Pacer pacer(CoopPlayer::kFrame, options.pace);
    int ended = 0;
    // A game's end as each player saw it; the game was won when any player saw the mission passed
    // (the others may see the server close first: each sees its own end, a moment apart).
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
            // A loaded machine slows the players against the server's bots: how much, for --trace.
            if (options.trace)
                err << "korvane-crowd: by the end of game " << ended << " the players had fallen " << pacer.secondsBehind()
                    << " s behind the pace\n";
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
        if (pacer.secondsSinceStart() > limit) {
            err << "korvane-crowd: the time limit of " << limit << " s ran out after " << ended << " of " << options.games
                << " games\n";
            return kTimeLimit;
        }
        pacer.waitForTheNextRound();
    }
    return kDone;
}

}  // namespace crowd
