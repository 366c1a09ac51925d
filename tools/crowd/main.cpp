// korvane-crowd: N players in one process, each joined to a team server from its own loopback
// address and played through a player's inputs; prints "match WINNER BEST" for every match
// that ends, as its first player sees it, and at the end "used grenades G drones D". A tool for tests, benchmarks and `make play` (a
// match to join on the local team server); players never run it.
//
// Exit status: 0 once the matches asked for have ended, 1 the server was lost or never
// answered, 2 a usage error, 3 the time limit ran out first, 4 a player could not be started.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "tools/crowd/crowd.h"

namespace {

// This text goes to standard output when parse() meets --help, and to standard error after the
// reason when main() gets a bad command line. The status main() returns in the second case is
// crowd::kUsage, a different name in another namespace, so the qualifier there must stay. The
// ranges quoted here are checked separately in parse(); change both together.
const char* kUsage =
    "usage: korvane-crowd --server ADDRESS:PORT --clients N [options]\n"
    "       korvane-crowd --server ADDRESS:PORT --clients N --coop --side cop|robber [--hardcore]\n"
    "                     [--lose] [--mission N] [--games G] [options]\n"
    "  --server ADDRESS:PORT  the team server to join\n"
    "  --clients N            players, 1 to 250, each from its own address 127.0.0.2 and on\n"
    "  --matches M            stop after M matches have ended (default 1)\n"
    "  --web URL              the web service the players take their ids from, as a phone\n"
    "                         does on its first run (without one the service keeps no kills)\n"
    "  --seed S               seed of the players' choices and of their games (default 1)\n"
    "  --lag MS               every player's sends wait up to MS milliseconds (default 0)\n"
    "  --time-limit SECONDS   give up after this many seconds of wall time (default: 120 +\n"
    "                         400 a match, divided by the pace)\n"
    "  --names PREFIX         players are named PREFIX1, PREFIX2, ... (default Crowd)\n"
    "  --pace F               frames F times faster than real time, for tests with a server\n"
    "                         run with the same --pace (default 1)\n"
    "  --data-dir DIR         the players' profile folders (default: fresh ones, removed after)\n"
    "  --assets DIR           the asset folder (default: the source tree's assets/)\n"
    "  --hold-fire            the players walk and aim but never fire\n"
    "  --trace                say on standard error what each player does\n"
    "  --report FILE          write each player's received traffic per match to FILE\n"
    "co-operative games (a co-operative server's lobby):\n"
    "  --coop                 meet in the lobby and play the mission there, 1 to 4 players\n"
    "  --side cop|robber      the side the first player sets in the lobby\n"
    "  --hardcore             the hardcore mode (default normal)\n"
    "  --mission N            the mission the first player sets (1 to 6; default: the lobby's)\n"
    "  --lose                 the players never fire and let the bots kill them\n"
    "  --games G              play G games, joining the restarted server for each (default 1)\n"
    "  --scripts DIR          the objective scripts (default: tools/crowd/coop of the sources)\n"
    "prints \"match WINNER BEST\" per match (WINNER 0 SWAT, 1 ROBBER, -1 time out; BEST the best\n"
    "player's name or -), then \"used grenades G drones D\" (what the players threw and launched,\n"
    "also when the time limit ends the run); exit status 0 once M matches have ended, 1 when the\n"
    "server is lost, 2 for a usage error, 3 when the time limit runs out, 4 when a player cannot start.\n"
    "With --coop it prints \"won SECONDS\" or \"lost SECONDS\" per game (game time since the\n"
    "mission scene loaded) and exits 0 when every game ended as asked (won, or lost with --lose),\n"
    "5 when one ended the other way, 4 when a mission has no objective script.\n";

// Accepts the text only if strtoll consumed it to the terminating null, so "12x" fails, and only
// within low..high, both included. For a port, "70000" parses completely and is then refused by
// the 65535 bound. `out` is written even when the result is false, so callers use it only after
// true.
bool wholeNumber(const std::string& text, long long low, long long high, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == 0 && out >= low && out <= high;
}

// No errno check is needed here: an overflowing number becomes infinity and fails `out <= high`,
// and "nan" fails both comparisons. Zero and negative numbers are refused, fractions and exponents
// such as "1e3" are accepted.
bool positiveNumber(const std::string& text, double high, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == 0 && out > 0 && out <= high;
}

// Walks the arguments once, storing each checked value in `o`, and stops at the first bad one with
// the reason in `error`; `o` may then be partly filled. A repeated option overwrites the earlier
// value. Rules that involve several options wait until the loop is done, so options may come in
// any order. The error returns use the comma operator: the message is assigned, then false is
// returned.
bool parse(int argc, char** argv, crowd::Options& o, std::string& error) {
    // The two "only" flags remember that an option belonging to one kind of game was seen. They
    // cannot be judged on the spot, because --coop may still follow later on the line.
    bool hasServer = false, hasClients = false, teamOnly = false, coopOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        // Takes the next argument into `v` and moves the loop's own `i` past it, so a value is
        // never read again as an option. It must be called once per option that takes a value,
        // before `v` is used.
        auto value = [&] {
            if (i + 1 >= argc) return error = arg + " needs a value", false;
            v = argv[++i];
            return true;
        };
        long long n = 0;
        double d = 0;
        if (arg == "--server") {
            if (!value()) return false;
            // Splitting at the last colon leaves earlier colons in the address: "host:7000" gives
            // "host" and 7000. The npos test has to come before the substr, since npos + 1 wraps
            // to 0 and a bare "7000" would pass as a port. An empty port is refused by
            // wholeNumber().
            const auto colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0 || !wholeNumber(v.substr(colon + 1), 1, 65535, n))
                return error = "--server takes ADDRESS:PORT, not \"" + v + "\"", false;
            o.serverAddress = v.substr(0, colon);
            o.serverPort = static_cast<int>(n);
            hasServer = true;
        } else if (arg == "--web") {
            if (!value()) return false;
            // rfind with position 0 can match only at the very start, so this is a prefix test.
            if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
                return error = "--web takes an http:// or https:// address, not \"" + v + "\"", false;
            // The address always ends in one slash added here if absent, so a path can be appended
            // directly. back() needs a non-empty string, which the prefix test above has ensured.
            o.web = v.back() == '/' ? v : v + "/";
        } else if (arg == "--clients") {
            if (!value()) return false;
            if (!wholeNumber(v, 1, 250, n)) return error = "--clients takes 1 to 250, not \"" + v + "\"", false;
            o.clients = static_cast<int>(n);
            hasClients = true;
        } else if (arg == "--matches") {
            if (!value()) return false;
            if (!wholeNumber(v, 1, 100000, n)) return error = "--matches takes a whole number above 0, not \"" + v + "\"", false;
            o.matches = static_cast<int>(n);
            teamOnly = true;
        } else if (arg == "--seed") {
            if (!value()) return false;
            // The upper bound of 2^62 fits in a signed long long and the lower bound is 0, so the
            // cast to unsigned below keeps the value unchanged.
            if (!wholeNumber(v, 0, (1LL << 62), n)) return error = "--seed takes a whole number, not \"" + v + "\"", false;
            o.seed = static_cast<std::uint64_t>(n);
        } else if (arg == "--lag") {
            if (!value()) return false;
            if (!wholeNumber(v, 0, 10000, n)) return error = "--lag takes 0 to 10000 milliseconds, not \"" + v + "\"", false;
            o.lagMilliseconds = static_cast<int>(n);
        } else if (arg == "--time-limit") {
            if (!value()) return false;
            if (!positiveNumber(v, 1e7, d)) return error = "--time-limit takes a number of seconds above 0, not \"" + v + "\"", false;
            o.timeLimit = d;
        } else if (arg == "--names") {
            if (!value()) return false;
            // The limit covers the prefix alone. With the number from 1 to 250 that the usage text
            // describes, a 16-character prefix gives names of up to 19 characters.
            if (v.empty() || v.size() > 16 || v.find_first_of(",; \t\r\n") != std::string::npos)
                return error = "--names takes up to 16 characters without spaces, \",\" or \";\"", false;
            o.names = v;
        } else if (arg == "--pace") {
            if (!value()) return false;
            // positiveNumber() has only an upper bound to offer, so the lower one is tested here,
            // once `d` has been set: "0.05" passes the first test and fails the second.
            if (!positiveNumber(v, 100, d) || d < 0.1) return error = "--pace takes a number from 0.1 to 100, not \"" + v + "\"", false;
            o.pace = d;
        } else if (arg == "--data-dir") {
            if (!value()) return false;
            o.dataDir = v;
        } else if (arg == "--assets") {
            if (!value()) return false;
            o.assets = v;
        } else if (arg == "--report") {
            if (!value()) return false;
            o.report = v;
        } else if (arg == "--coop") {
            o.coop = true;
        } else if (arg == "--side") {
            if (!value()) return false;
            if (v != "cop" && v != "robber") return error = "--side takes cop or robber, not \"" + v + "\"", false;
            o.side = v;
            coopOnly = true;
        } else if (arg == "--hardcore") {
            o.hardcore = coopOnly = true;
        } else if (arg == "--lose") {
            o.lose = coopOnly = true;
        } else if (arg == "--mission") {
            if (!value()) return false;
            if (!wholeNumber(v, 1, 6, n)) return error = "--mission takes 1 to 6, not \"" + v + "\"", false;
            o.mission = static_cast<int>(n);
            coopOnly = true;
        } else if (arg == "--games") {
            if (!value()) return false;
            if (!wholeNumber(v, 1, 1000, n)) return error = "--games takes 1 to 1000, not \"" + v + "\"", false;
            o.games = static_cast<int>(n);
            coopOnly = true;
        } else if (arg == "--scripts") {
            if (!value()) return false;
            o.scripts = v;
            coopOnly = true;
        } else if (arg == "--hold-fire") {
            o.holdFire = teamOnly = true;
        } else if (arg == "--trace") {
            o.trace = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            // std::exit does not run the destructors of main()'s locals. The scratch folder is
            // made only after parse() returns, so --help leaves none behind; creating it earlier
            // would.
            std::exit(0);
        } else {
            return error = "unknown option " + arg, false;
        }
    }
    if (!hasServer) return error = "--server is needed", false;
    if (!hasClients) return error = "--clients is needed", false;
    // A co-operative run refuses team options and a team run refuses co-operative ones, rather
    // than ignoring them. The client count was accepted up to 250 in the loop and is narrowed to 4
    // only here, where the kind of game is known.
    if (o.coop) {
        if (teamOnly) return error = "--matches and --hold-fire are for team matches, not --coop", false;
        if (o.side.empty()) return error = "--coop needs --side cop or robber", false;
        if (o.clients > 4) return error = "--coop takes 1 to 4 clients (a co-operative game has four places)", false;
    } else if (coopOnly) {
        return error = "--side, --hardcore, --lose, --mission, --games and --scripts need --coop", false;
    }
    return true;
}

// Profile folders of its own for a run that was given none, removed afterwards.
struct ScratchDir {
    // Empty means that no folder was made; main() and the destructor both rely on that.
    std::filesystem::path path;
    ScratchDir() {
        std::random_device rd;
        for (int i = 0; i < 100 && path.empty(); ++i) {
            // create_directory returns false for a folder that already exists, and then another
            // random number is tried. The run therefore never adopts, and later deletes, a folder
            // it did not make. After a hundred taken names `path` stays empty.
            auto p = std::filesystem::temp_directory_path() / ("korvane-crowd-" + std::to_string(rd()));
            if (std::filesystem::create_directory(p)) path = p;
        }
    }
    ~ScratchDir() {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the program. What could not be removed stays on disk.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

int main(int argc, char** argv) {
    crowd::Options o;
    // These defaults are set before parse() so that --assets and --scripts can replace them.
    o.assets = KORVANE_ASSET_DIR;
    o.scripts = KORVANE_COOP_SCRIPTS;
    std::string error;
    if (!parse(argc, argv, o, error)) {
        std::cerr << "korvane-crowd: " << error << "\n" << kUsage;
        return crowd::kUsage;
    }
    // The folder is made even when --data-dir was given, but then it stays unused and only this
    // empty folder is removed; the caller's own is left alone. Being a local of main(), it
    // outlives the call to crowd::run() below, so the profiles exist until the run has returned.
    ScratchDir scratch;
    if (o.dataDir.empty()) {
        if (scratch.path.empty()) {
            std::cerr << "korvane-crowd: cannot make a profile folder under " << std::filesystem::temp_directory_path() << "\n";
            return crowd::kCannotStart;
        }
        o.dataDir = scratch.path;
    }
    return crowd::run(o, std::cout, std::cerr);
}
