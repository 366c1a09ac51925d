// korvane-pilot: plays one single-player mission headless through the player's inputs, from the
// main menu to the mission-passed or game-over panel, and says how it ended. A test tool: the
// whole-mission tests run it; players never do.
//
// Exit status: 0 the outcome asked for (won, or lost with --lose; with --lose-by partner, lost by
// the partner's death while the player lives), 1 the other one, 2 a usage
// error, 3 the time limit ran out first, 4 the mission could not be started or played.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "engine/core/reflection.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "game/register.h"
#include "tools/pilot/pilot.h"
#include "tools/pilot/script.h"

namespace {

// Goes to standard output for --help and to standard error after a bad argument. parse matches the
// option names on its own, so an option added there has to be described here as well.
const char* kUsage =
    "usage: korvane-pilot --mission N --side cop|robber --difficulty D [options]\n"
    "  --mission N          1 bank, 2 casino, 3 jewellery street, 4 museum, 5 second bank, 6 betting centre\n"
    "  --side cop|robber    the side chosen in the menu\n"
    "  --difficulty D       1 easy, 2 normal, 3 hard\n"
    "  --seed S             seed of the game's random numbers (default 1)\n"
    "  --lose               lose as the mission allows, rather than win: the player is killed\n"
    "  --lose-by partner    lose by the partner's death (the betting centre's robber side)\n"
    "  --data-dir DIR       the profile's folder (default: a fresh one, removed afterwards)\n"
    "  --time-limit SECONDS game seconds in the mission before giving up (default 900)\n"
    "  --scripts DIR        the mission scripts (default: the source tree's tools/pilot/missions)\n"
    "  --assets DIR         the asset folder (default: the source tree's assets/)\n"
    "  --trace              say on standard error what the pilot does\n"
    "prints \"won SECONDS\", \"lost SECONDS\" or \"timeout SECONDS\" (game seconds since the mission\n"
    "scene loaded); exit status 0 for the outcome asked for, 1 for the other, 2 for a usage\n"
    "error, 3 when the time limit ran out, 4 when the mission could not be played.\n";

// The has flags record that a needed option was really given, since the value in options alone
// does not show it. An empty dataDir means none was named, and main then puts a scratch folder in
// its place. The script and asset folders start from paths set at build time.
struct Args {
    pilot::Options options;
    std::filesystem::path dataDir, scripts = KORVANE_PILOT_SCRIPTS, assets = KORVANE_ASSET_DIR;
    bool hasMission = false, hasSide = false, hasDifficulty = false;
};

// Accepts text only if strtoll reads it to its last character, so "12x" fails with end at the x.
// Empty text is refused first because it would otherwise pass as 0. out may have been written even
// when the result is false, so callers use it only after true.
bool wholeNumber(const std::string& text, long long low, long long high, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so an old value
    // would make a good number fail.
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == 0 && out >= low && out <= high;
}

// Stops at the first bad argument with its message in error. An option given twice keeps its last
// value. The needed options are checked after the loop, so their order on the command line does
// not matter.
bool parse(int argc, char** argv, Args& a, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        // Takes the next argument whatever it looks like: "--side --lose" reads "--lose" as the
        // side, which the check on the side then refuses. The comma expression stores the message
        // and yields false in one return.
        auto value = [&] {
            if (i + 1 >= argc) return error = arg + " needs a value", false;
            v = argv[++i];
            return true;
        };
        long long n = 0;
        if (arg == "--mission") {
            if (!value()) return false;
            if (!wholeNumber(v, 1, 6, n)) return error = "--mission takes 1 to 6, not \"" + v + "\"", false;
            a.options.mission = static_cast<int>(n);
            a.hasMission = true;
        } else if (arg == "--side") {
            if (!value()) return false;
            if (v != "cop" && v != "robber") return error = "--side takes cop or robber, not \"" + v + "\"", false;
            a.options.side = v;
            a.hasSide = true;
        } else if (arg == "--difficulty") {
            if (!value()) return false;
            if (!wholeNumber(v, 1, 3, n)) return error = "--difficulty takes 1, 2 or 3, not \"" + v + "\"", false;
            a.options.difficulty = static_cast<int>(n);
            a.hasDifficulty = true;
        } else if (arg == "--seed") {
            if (!value()) return false;
            // The lower bound of 0 and the upper bound of 2^62 keep the cast to an unsigned number
            // below from changing the value.
            if (!wholeNumber(v, 0, (1LL << 62), n)) return error = "--seed takes a whole number, not \"" + v + "\"", false;
            a.options.seed = static_cast<std::uint64_t>(n);
        } else if (arg == "--lose") {
            a.options.lose = true;
        } else if (arg == "--lose-by") {
            if (!value()) return false;
            if (v != "partner" && v != "player") return error = "--lose-by takes partner or player, not \"" + v + "\"", false;
            a.options.lose = true;
            // "player" gives the same run as a plain --lose, and it also undoes an earlier
            // "--lose-by partner".
            a.options.byPartner = v == "partner";
        } else if (arg == "--data-dir") {
            if (!value()) return false;
            a.dataDir = v;
        } else if (arg == "--time-limit") {
            if (!value()) return false;
            char* end = nullptr;
            const double t = std::strtod(v.c_str(), &end);
            // Written as !(t > 0) so that "nan", which strtod accepts, is refused too; "inf" fails
            // the upper bound. The empty check is needed because strtod leaves end at the
            // terminator for an empty text.
            if (v.empty() || !end || *end || !(t > 0) || t > 1e6)
                return error = "--time-limit takes a number of seconds above 0, not \"" + v + "\"", false;
            a.options.timeLimit = t;
        } else if (arg == "--scripts") {
            if (!value()) return false;
            a.scripts = v;
        } else if (arg == "--assets") {
            if (!value()) return false;
            a.assets = v;
        } else if (arg == "--trace") {
            a.options.trace = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            // Ends the process here, so help works without the needed options; a bad argument
            // further left has already returned its error.
            std::exit(0);
        } else {
            return error = "unknown option " + arg, false;
        }
    }
    if (!a.hasMission) return error = "--mission is needed", false;
    if (!a.hasSide) return error = "--side is needed", false;
    if (!a.hasDifficulty) return error = "--difficulty is needed", false;
    return true;
}

// A profile folder of its own for a run that was given none, so no run sees another's progress.
struct ScratchDir {
    std::filesystem::path path;
    // Leaves path empty if all 100 names were taken, which main checks before using it.
    ScratchDir() {
        std::random_device rd;
        for (int i = 0; i < 100 && path.empty(); ++i) {
            auto p = std::filesystem::temp_directory_path() / ("korvane-pilot-" + std::to_string(rd()));
            // create_directory returns false for a folder that already exists, so a name another
            // run holds is passed over and never shared.
            if (std::filesystem::create_directory(p)) path = p;
        }
    }
    ~ScratchDir() {
        // The error_code form of remove_all reports failure without throwing, which matters in a
        // destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

// Arguments and script are checked before the engine is set up, so a mistake in either is reported
// without booting the game. After that the order is fixed: profile folder, type registry, world,
// first scene, menu, mission.
int main(int argc, char** argv) {
    Args a;
    std::string error;
    if (!parse(argc, argv, a, error)) {
        std::cerr << "korvane-pilot: " << error << "\n" << kUsage;
        return 2;
    }
    pilot::Script script;
    if (!pilot::loadScript(pilot::scriptFile(a.scripts, a.options.mission, a.options.side), script, error)) {
        std::cerr << "korvane-pilot: " << error << "\n";
        return 4;
    }
    // The file was picked by mission and side, but it also states its own; a mismatch stops the
    // run before the wrong steps are played.
    if (script.mission != a.options.mission || script.side != a.options.side) {
        std::cerr << "korvane-pilot: " << script.file << " is the script of mission " << script.mission << ", "
                  << script.side << " side\n";
        return 4;
    }

    // Declared before the world, so it is destroyed after it and the folder is still there while
    // the world shuts down.
    ScratchDir scratch;
    if (a.dataDir.empty()) {
        if (scratch.path.empty()) {
            std::cerr << "korvane-pilot: cannot make a profile folder under " << std::filesystem::temp_directory_path() << "\n";
            return 4;
        }
        a.dataDir = scratch.path;
    }
    std::error_code ec;
    std::filesystem::create_directories(a.dataDir, ec);
    // This is the real test: the result in ec is not looked at, as a folder that was there before
    // is just as good.
    if (!std::filesystem::is_directory(a.dataDir)) {
        std::cerr << "korvane-pilot: --data-dir " << a.dataDir.string() << " is not a folder that can be made\n";
        return 2;
    }

    // The config keeps a pointer to this, so it has to live as long as the world made from it.
    engine::Registry registry;
    engine::registerEngineTypes(registry);
    game::registerGameTypes(registry);
    engine::WorldConfig config;
    config.registry = &registry;
    config.assetDir = a.assets;
    config.dataDir = a.dataDir;
    config.seed = a.options.seed;
    // No web service: requests fail at once, as on a phone with no network.
    config.sceneOverrides["PlayerSettings.db_Address"] = "http://127.0.0.1:1/";
    // The keys and the mouse, as a player who chose them.
    config.sceneOverrides["PlayerController.mobileVersion"] = "false";
    config.diagnosticSink = [&a](const std::string& line) {
        if (a.options.trace) std::cerr << "korvane-pilot: " << line << "\n";
    };
    auto world = engine::World::create(config, error);
    if (!world) {
        std::cerr << "korvane-pilot: " << error << "\n";
        return 4;
    }
    world->app().headless = true;
    if (!world->loadScene(0, error)) {
        std::cerr << "korvane-pilot: " << error << "\n";
        return 4;
    }

    // Holds a reference to the world and takes over the script, which is not used here again.
    // startMission has to succeed before play, because it finds the player, the panels and the
    // step list.
    pilot::Pilot p(*world, a.options, std::move(script), std::cerr);
    if (!p.startMission(error)) {
        std::cerr << "korvane-pilot: " << error << "\n";
        return 4;
    }
    const pilot::Result r = p.play();
    const char* word = r.outcome == pilot::Outcome::Won ? "won" : r.outcome == pilot::Outcome::Lost ? "lost" : "timeout";
    // The number format is set on a stream of its own, so std::cout keeps its settings; 312.5
    // seconds comes out as "won 312.50".
    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(2);
    line << word << " " << r.seconds << "\n";
    std::cout << line.str();
    // Has to come before the test below: a timeout is not Won, so with --lose it would pass for
    // the loss asked for.
    if (r.outcome == pilot::Outcome::TimedOut) return 3;
    // Lost by the partner counts only when the controller failed the mission, the player alive.
    const bool wanted = a.options.byPartner ? r.failedByController : (r.outcome == pilot::Outcome::Won) != a.options.lose;
    // Without byPartner, a win under --lose gives true != true, so status 1; a loss under --lose
    // gives false != true, so status 0.
    return wanted ? 0 : 1;
}
