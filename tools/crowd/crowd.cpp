/*
 * Runs a crowd of simulated players in one process against one server and turns the outcome into a
 * status code. Each player gets its own loopback address, seed and data folder, and all of them
 * share one type registry and one report stream. After the players have started one by one, a
 * single loop advances them a frame at a time in lockstep, paced against the clock, until enough
 * matches have ended, a player is lost or time runs out. A co-operative run is handed over before
 * any of this is set up.
 */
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
#include "tools/crowd/run_loop.h"

namespace crowd {

std::string loopbackAddress(int number) {
    const int n = number + 1;  // 2 .. 255 for the players 1 .. 254
    return "127.0." + std::to_string(n / 256) + "." + std::to_string(n % 256);
}

void registerTypes(engine::Registry& registry) {
    engine::registerEngineTypes(registry);
    game::registerGameTypes(registry);
}

// An empty path counts as success and leaves the stream closed, which playerConfig then passes on
// as a null report.
bool openReport(const Options& options, std::ofstream& report, std::ostream& err) {
    if (options.report.empty()) return true;
    report.open(options.report);
    if (report) return true;
    err << "korvane-crowd: cannot write " << options.report.string() << "\n";
    return false;
}

PlayerConfig playerConfig(const Options& options, int number, std::ofstream& report) {
    PlayerConfig c;
    c.number = number;
    c.name = options.names + std::to_string(number);
    c.localAddress = loopbackAddress(number);
    c.serverAddress = options.serverAddress;
    c.serverPort = options.serverPort;
    c.web = options.web;
    // Spreads the run seeds apart so that neighbouring runs do not share player seeds: seed 1
    // gives player 2 1000005, seed 2 gives it 2000008.
    c.seed = options.seed * 1000003 + static_cast<std::uint64_t>(number);
    c.lagMilliseconds = options.lagMilliseconds;
    c.assets = options.assets;
    c.dataDir = options.dataDir / ("player" + std::to_string(number));
    c.trace = options.trace;
    c.report = report.is_open() ? &report : nullptr;
    // With the error code passed in, a failure to create the folder does not throw and is not
    // reported here.
    std::error_code ec;
    std::filesystem::create_directories(c.dataDir, ec);
    return c;
}

Pacer::Pacer(double frameSeconds, double pace)
    : period_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds / pace))) {}

// The deadline moves by a fixed period, so a round 30 ms late is made up by shorter sleeps
// afterwards. Beyond 50 ms the delay is added to behind_ and the schedule restarts from now, which
// avoids a burst of unpaced rounds.
void Pacer::waitForTheNextRound() {
    next_ += period_;
    const auto now = Clock::now();
    if (next_ > now) {
        std::this_thread::sleep_until(next_);
    } else if (now - next_ > std::chrono::milliseconds(50)) {
        behind_ += now - next_;
        next_ = now;
    }
}

double Pacer::secondsSinceStart() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

namespace {
int playMatches(const Options& options, std::vector<std::unique_ptr<CrowdPlayer>>& players, std::ostream& out, std::ostream& err);
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.coop) return runCoop(options, out, err);
    engine::Registry registry;
    registerTypes(registry);
    // Declared before the players, who hold a pointer to it, so that it is destroyed after them.
    std::ofstream report;
    if (!openReport(options, report, err)) return kCannotStart;
    std::vector<std::unique_ptr<CrowdPlayer>> players;
    for (int i = 1; i <= options.clients; ++i) {
        PlayerConfig c = playerConfig(options, i, report);
        c.holdFire = options.holdFire;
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
    // Real seconds, not game time: 3 matches at pace 2 get 120 + 600 = 720 s.
    const double limit = options.timeLimit > 0 ? options.timeLimit : 120 + options.matches * 400 / options.pace;
    Pacer pacer(CrowdPlayer::kFrame, options.pace);
    int ended = 0;
    while (ended < options.matches) {
        for (auto& p : players) p->frame();
        // Only the first player's match ends are counted, since every player may see the same one.
        if (auto m = players.front()->takeMatchEnd()) {
            out << "match " << m->winner << " " << m->best << "\n" << std::flush;
            ++ended;
        }
        // Discards the ends the other players saw, so they do not pile up.
        for (auto& p : players) p->takeMatchEnd();
        for (auto& p : players) {
            std::string why;
            // Checked before the loop condition, so a loss in the round that ends the last match
            // still returns kServerLost.
            if (p->gone(why)) {
                err << "korvane-crowd: " << p->name() << ": " << why << " after " << ended << " of " << options.matches
                    << " matches\n";
                return kServerLost;
            }
        }
        if (pacer.secondsSinceStart() > limit) {
            err << "korvane-crowd: the time limit of " << limit << " s ran out after " << ended << " of " << options.matches
                << " matches\n";
            return kTimeLimit;
        }
        pacer.waitForTheNextRound();
    }
    return kDone;
}

}  // namespace

}  // namespace crowd
