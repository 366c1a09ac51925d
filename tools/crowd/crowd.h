#pragma once
// The crowd: N players, each a whole game in its own World, joined to one team server from
// loopback addresses of their own and stepped together in one process. It prints one line per
// match that ends as its first player sees it and stops after the matches asked for; last, what
// the players used ("used grenades G drones D").
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace crowd {

struct Options {
    std::string serverAddress;
    int serverPort = 0;
    std::string web;               // the web service the players take their ids from
    int clients = 0;
    int matches = 1;
    std::uint64_t seed = 1;
    int lagMilliseconds = 0;
    double timeLimit = 0;          // wall-clock seconds; 0: as long as the matches need
    std::string names = "Crowd";
    double pace = 1;               // frames this many times faster than real time (tests)
    bool trace = false;
    bool holdFire = false;
    std::filesystem::path assets, dataDir;
    std::filesystem::path report;  // each player's traffic per match, for the benchmarks

    // A co-operative game instead of team matches (docs/crowd.md).
    bool coop = false;
    std::string side;              // "cop" or "robber"
    bool hardcore = false;
    bool lose = false;             // the players let themselves be killed
    int mission = 0;               // 1..6 chosen in the lobby; 0: the one it shows
    int games = 1;                 // games in a row, the restarted server joined for each
    std::filesystem::path scripts; // the objective scripts
};

// Exit statuses of korvane-crowd.
enum Status : int { kDone = 0, kServerLost = 1, kUsage = 2, kTimeLimit = 3, kCannotStart = 4, kOtherOutcome = 5 };

// The first player's loopback address is 127.0.0.2 and so on: 127.0.0.1 stays the address of
// the players on this machine, and the server lets only a few peers in per address.
std::string loopbackAddress(int number);

// Plays until `matches` have ended; the match lines on `out`, what went wrong on `err`.
int run(const Options& options, std::ostream& out, std::ostream& err);
// The co-operative crowd: plays `games` games, printing "won SECONDS" or "lost SECONDS" for each.
int runCoop(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace crowd
