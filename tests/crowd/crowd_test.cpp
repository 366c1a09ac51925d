// The crowd on a real team server: korvane-web, a registered `korvane --server` and
// korvane-crowd as processes over loopback, the server and the crowd paced alike faster than
// real time so that whole matches fit the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "crowd_servers.h"

namespace {

using namespace crowd_tests;

// A team server, run for the crowd's matches.
struct TeamServer : RegisteredServer {
    explicit TeamServer(int mission = 1, const char* runnerPace = kPace)
        : RegisteredServer(kTeamServer, mission, 300, runnerPace) {}
};

// The match lines the crowd printed: winner and best player. The last line is what the
// players used (usedLine).
std::vector<std::pair<int, std::string>> matchLines(const std::string& out) {
    std::vector<std::pair<int, std::string>> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("used ", 0) == 0) continue;
        std::istringstream words(line);
        std::string word, best;
        int winner = -2;
        if (!(words >> word >> winner >> best) || word != "match") return {{-2, "unreadable: " + out}};
        lines.emplace_back(winner, best);
    }
    return lines;
}

// The crowd's last line: the grenades its players threw and the drones they launched.
struct Used {
    int grenades = -1, drones = -1;
};
Used usedLine(const std::string& out) {
    Used u;
    const auto at = out.rfind("used grenades ");
    if (at == std::string::npos) return u;
    std::istringstream in(out.substr(at));
    std::string used, grenades, drones;
    in >> used >> grenades >> u.grenades >> drones >> u.drones;
    return u;
}

// The web service's all-time list: kills by name.
std::map<std::string, int> allTimeKills(const game_tests::WebProcess& web) {
    httplib::Client c("127.0.0.1", web.port());
    auto res = c.Get("/index.php?type=2");
    std::map<std::string, int> kills;
    if (!res) return kills;
    // Ten rows of rank, name and kills, every field followed by ",".
    std::vector<std::string> fields;
    std::istringstream in(res->body);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    for (size_t i = 0; i + 2 < fields.size(); i += 3)
        if (!fields[i + 1].empty()) kills[fields[i + 1]] = std::atoi(fields[i + 2].c_str());
    return kills;
}

}  // namespace

TEST(Crowd, ACommandLineItCannotUseIsRefusedWithItsReason) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases{
        {{"--clients", "2"}, "--server is needed"},
        {{"--server", "127.0.0.1:27015"}, "--clients is needed"},
        {{"--server", "127.0.0.1", "--clients", "2"}, "--server takes ADDRESS:PORT"},
        {{"--server", "127.0.0.1:70000", "--clients", "2"}, "--server takes ADDRESS:PORT"},
        {{"--server", "127.0.0.1:27015", "--clients", "0"}, "--clients takes 1 to 250"},
        {{"--server", "127.0.0.1:27015", "--clients", "251"}, "--clients takes 1 to 250"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--matches", "0"}, "--matches takes"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--lag", "-5"}, "--lag takes"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--pace", "0"}, "--pace takes"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--names", "a,b"}, "--names takes"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--fast"}, "unknown option --fast"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--web", "127.0.0.1:8080"}, "--web takes an http://"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = crowd(c.args, 30);
        EXPECT_EQ(r.exitCode, 2) << c.says << "\n" << r.err;
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        EXPECT_EQ(r.out, "") << c.says;
    }
}

TEST(Crowd, NoServerAtTheAddressIsAFailureWithItsReason) {
    testing_support::FreePort nobody;
    const ProcessResult r = crowd({"--server", "127.0.0.1:" + std::to_string(nobody.number()), "--clients", "2"}, 60);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(has(r.err, "Crowd1: could not connect to the server after 0 of 1 matches")) << r.err;
    EXPECT_EQ(r.out, "");
}

// A player waits for its id on the wall clock: a web service that takes seconds to answer still
// gives it one, and the run goes on (here to a server that is not there).
TEST(Crowd, APlayerWaitsForItsIdOnTheWallClock) {
    httplib::Server slow;
    slow.Get("/getid.php", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        res.set_content("1337,crowd-slow-id,", "text/plain");
    });
    const int webPort = slow.bind_to_any_port("127.0.0.1");
    ASSERT_GT(webPort, 0);
    std::thread serving([&] { slow.listen_after_bind(); });
    testing_support::FreePort nobody;
    const ProcessResult r = crowd({"--server", "127.0.0.1:" + std::to_string(nobody.number()), "--web",
                                   "http://127.0.0.1:" + std::to_string(webPort) + "/", "--clients", "1"},
                                  60);
    slow.stop();
    serving.join();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(has(r.err, "Crowd1: could not connect to the server")) << r.err;
}

// Five players from five addresses (the server lets only four in from one) join, take the two
// sides on the screen and start a match; the time limit then ends the run, saying so (they hold
// their fire, so no match ends first).
TEST(Crowd, PlayersJoinFromTheirOwnAddressesTakeBothSidesAndStartAMatch) {
    TeamServer server;
    const ProcessResult r =
        crowd({"--server", server.address(), "--clients", "5", "--pace", kPace, "--time-limit", "4", "--hold-fire"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(has(r.err, "korvane-crowd: the time limit of 4 s ran out after 0 of 1 matches")) << r.err;
    const ProcessResult log = server.finish();
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(has(log.err, "Crowd" + std::to_string(i) + " joined")) << log.err;
    EXPECT_TRUE(has(log.err, "team match start: 3 SWAT, 2 robbers")) << log.err;
    EXPECT_EQ(log.exitCode, 16) << log.err;  // the last player left
}

// Four players, two a side, over a laggy link, play until one side has fallen: the winner and
// the best player as every peer heard them, the best player's kills held by the web service,
// grenades thrown at the pairs they meet, and nobody taken for a cheat (a kicked player would
// have lost the server) nor any grenade or claim of theirs refused.
TEST(Crowd, AWholeMatchEndsWithAWinnerAndABestPlayerWhoseKillsTheWebServiceHolds) {
    TeamServer server;
    const ProcessResult r =
        crowd({"--server", server.address(), "--web", server.web->base(), "--clients", "4", "--pace", kPace, "--lag", "150", "--seed", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = matchLines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const auto [winner, best] = lines.front();
    EXPECT_TRUE(winner == 0 || winner == 1) << r.out;
    ASSERT_EQ(best.rfind("Crowd", 0), 0u) << r.out;
    // The server ends once the players have left; its kill posts have arrived by then.
    const ProcessResult log = server.finish();
    EXPECT_FALSE(has(log.err, "cheater")) << log.err;
    EXPECT_FALSE(has(log.err, "moved farther than a player can")) << log.err;
    EXPECT_FALSE(has(log.err, "damage claim")) << log.err;
    EXPECT_FALSE(has(log.err, "grenade of")) << log.err;
    EXPECT_GT(usedLine(r.out).grenades, 0) << r.out;
    const auto kills = allTimeKills(*server.web);
    ASSERT_TRUE(kills.count(best)) << best << "\n" << log.err;
    EXPECT_GE(kills.at(best), 1);
}

// Nobody fires: the match runs its whole time and ends with no winner and no best player. With
// nothing happening but the clock, server and crowd run twice the usual pace.
TEST(Crowd, AMatchWithoutAShotEndsByTimeWithNoBestPlayer) {
    constexpr const char* kQuietPace = "8";
    TeamServer server(1, kQuietPace);
    const ProcessResult r =
        crowd({"--server", server.address(), "--web", server.web->base(), "--clients", "2", "--pace", kQuietPace, "--hold-fire"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "match -1 -\nused grenades 0 drones 0\n");
    EXPECT_TRUE(allTimeKills(*server.web).empty());
}

// Two matches: the kills of the first reach the web service, and the server reads the ranks
// back, so the team lists of the second carry each player's rank (name,rank,flag,pos) for the
// screen's badges. A player with a record is rank 1 from his first kill on. The first match's
// best player flies a drone in the second.
TEST(Crowd, TheRanksOfTheFirstMatchsKillsComeBackInTheTeamListsOfTheNext) {
    TeamServer server;
    const ProcessResult r = crowd({"--server", server.address(), "--web", server.web->base(), "--clients", "4", "--pace", kPace,
                                   "--matches", "2", "--seed", "5", "--trace"});
    ASSERT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
    const auto lines = matchLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const std::string best = lines[0].second;
    ASSERT_NE(best, "-") << r.out;
    // The lists sent after the first match's end, once the ranks are back.
    const size_t firstEnd = r.err.find("match over:");
    ASSERT_NE(firstEnd, std::string::npos);
    EXPECT_NE(r.err.find(best + ",1,0,", firstEnd), std::string::npos) << r.err.substr(firstEnd, 3000);
    // Before any kill was kept, every rank was 0.
    EXPECT_EQ(r.err.substr(0, firstEnd).find(best + ",1,"), std::string::npos);
    // The first match's best player was granted a drone in the second, and launched it.
    EXPECT_GE(usedLine(r.out).drones, 1) << r.out;
}
