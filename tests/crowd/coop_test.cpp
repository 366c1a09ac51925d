// The co-operative crowd on a real co-operative server: `korvane --server --game coop` and
// korvane-crowd --coop as processes over loopback, paced alike faster than real time.
#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "crowd_servers.h"

namespace {

using namespace crowd_tests;

// A co-operative server: it ends after every game, and `start` runs it again on the same port,
// as the supervisor does. A server whose players all left before their match began waits on:
// `wallSeconds` ends it.
struct CoopServer : RegisteredServer {
    explicit CoopServer(double wallSeconds = 300, std::string runnerPace = kPace)
        : RegisteredServer(kCoopServer, 1, wallSeconds, std::move(runnerPace)) {}
};

// The end of a long trace: what led to a failure.
std::string lastLines(const std::string& text, size_t characters) {
    return text.size() > characters ? text.substr(text.find('\n', text.size() - characters) + 1) : text;
}

// The lines of one player's trace that contain `part`, in order.
std::vector<std::string> traced(const std::string& err, const std::string& player, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[" + player + " ", 0) == 0 && has(line, part)) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(CrowdCoop, ACommandLineItCannotUseIsRefusedWithItsReason) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<std::string> base{"--server", "127.0.0.1:27015", "--clients", "2"};
    const std::vector<Case> cases{
        {{"--coop"}, "--coop needs --side cop or robber"},
        {{"--coop", "--side", "swat"}, "--side takes cop or robber"},
        {{"--side", "cop"}, "need --coop"},
        {{"--lose"}, "need --coop"},
        {{"--coop", "--side", "cop", "--mission", "7"}, "--mission takes 1 to 6"},
        {{"--coop", "--side", "cop", "--games", "0"}, "--games takes 1 to 1000"},
        {{"--coop", "--side", "cop", "--matches", "2"}, "are for team matches, not --coop"},
        {{"--coop", "--side", "cop", "--hold-fire"}, "are for team matches, not --coop"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = base;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = crowd(args, 30);
        EXPECT_EQ(r.exitCode, 2) << c.says << "\n" << r.err;
        EXPECT_TRUE(has(r.err, c.says)) << c.says << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.says;
    }
    const ProcessResult five = crowd({"--server", "127.0.0.1:27015", "--clients", "5", "--coop", "--side", "cop"}, 30);
    EXPECT_EQ(five.exitCode, 2);
    EXPECT_TRUE(has(five.err, "--coop takes 1 to 4 clients")) << five.err;
}

// Two players meet in the lobby; the first sets the mission, the side and the mode with the
// screen's buttons, both declare ready, the server counts down from 10 to 0 and every player
// loads the mission's scene with the settings agreed. The time limit then ends the run.
TEST(CrowdCoop, TwoPlayersMeetInTheLobbyChooseTheGameCountDownAndLoadTheMission) {
    CoopServer server(30);
    const ProcessResult r = crowd({"--server", server.address(), "--clients", "2", "--coop", "--side", "robber", "--hardcore",
                                   "--mission", "3", "--pace", kPace, "--time-limit", "15", "--trace"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(has(r.err, "korvane-crowd: the time limit of 15 s ran out after 0 of 1 games")) << r.err;
    EXPECT_EQ(r.out, "");
    for (const std::string player : {"Crowd1", "Crowd2"}) {
        // The countdown as each lobby heard it, one line a second from 10 down to 0.
        const auto count = traced(r.err, player, "The game will start in ");
        ASSERT_EQ(count.size(), 11u) << player << "\n" << r.err;
        for (int i = 0; i <= 10; ++i)
            EXPECT_TRUE(has(count[static_cast<size_t>(i)], "start in " + std::to_string(10 - i) + " seconds!")) << count[static_cast<size_t>(i)];
        EXPECT_EQ(traced(r.err, player, "in MP City Robbery: mission 3, side robber, mode hardcore").size(), 1u) << player << "\n"
                                                                                                                  << r.err;
        EXPECT_EQ(traced(r.err, player, "is ready to play!").size(), 2u) << player << "\n" << r.err;
    }
    // Only the first player pressed the settings: the lobby's mission 1 twice forward, the side
    // and the mode; each change was announced to both.
    EXPECT_EQ(traced(r.err, "Crowd1", "taps /Canvas/Lobby/Next").size(), 2u) << r.err;
    EXPECT_EQ(traced(r.err, "Crowd1", "taps /Canvas/Lobby/Robbers").size(), 1u) << r.err;
    EXPECT_EQ(traced(r.err, "Crowd1", "taps /Canvas/Lobby/Hardcore").size(), 1u) << r.err;
    EXPECT_TRUE(traced(r.err, "Crowd2", "taps /Canvas/Lobby/Next").empty()) << r.err;
    EXPECT_FALSE(traced(r.err, "Crowd2", "Settings changed by Crowd1").empty()) << r.err;
    const ProcessResult log = server.finish();
    EXPECT_TRUE(has(log.err, "the game moves to MP City Robbery with 2 players")) << log.err;
}

namespace {

// The mission sides the crowd plays to their win, each a ctest entry of its own so that they run
// side by side; each side's objective script is in tools/crowd/coop.
struct MissionSide {
    int mission;
    const char* side;
    const char* name;
};
const MissionSide kSides[] = {
    {1, "cop", "BankCop"},       {1, "robber", "BankRobber"},   {2, "cop", "CasinoCop"},     {2, "robber", "CasinoRobber"},
    {3, "cop", "CityCop"},       {3, "robber", "CityRobber"},   {4, "cop", "MuseumCop"},     {4, "robber", "MuseumRobber"},
    {5, "cop", "SecondBankCop"}, {5, "robber", "SecondBankRobber"}, {6, "cop", "BetCop"},   {6, "robber", "BetRobber"},
};

void PrintTo(const MissionSide& m, std::ostream* os) { *os << m.name; }

class CrowdCoopMission : public testing::TestWithParam<MissionSide> {};

}  // namespace

// Two players choose the side in the lobby and win it together against the server's bots.
// Disabled: on a loaded machine the crowd's frames fall behind the pace the server keeps (its
// trace says by how much), its players then act slower than the bots, and a side is lost now and
// then. By hand: build/test/tests/crowd/crowd_tests --gtest_also_run_disabled_tests
// --gtest_filter='Sides/*'.
TEST_P(CrowdCoopMission, DISABLED_TwoPlayersWinItOnADedicatedServer) {
    const MissionSide& m = GetParam();
    CoopServer server;
    const ProcessResult r = crowd({"--server", server.address(), "--clients", "2", "--coop", "--side", m.side, "--mission",
                                   std::to_string(m.mission), "--pace", kPace, "--seed", "1", "--trace"},
                                  400);
    ASSERT_EQ(r.exitCode, 0) << r.out << lastLines(r.err, 12000);
    EXPECT_EQ(r.out.rfind("won ", 0), 0u) << r.out;
    const ProcessResult log = server.finish();
    EXPECT_EQ(log.exitCode, 14) << log.err;
    EXPECT_FALSE(has(log.err, "damage claim")) << log.err;
}

INSTANTIATE_TEST_SUITE_P(Sides, CrowdCoopMission, testing::ValuesIn(kSides),
                         [](const testing::TestParamInfo<MissionSide>& i) { return std::string(i.param.name); });

// The players never fire and stand in the bots' sight (the bank's robbers, there from the cops'
// arrival): every one is killed and the game is lost;
// the server ends and, started again by its supervisor, takes the same players into its lobby
// for the second game, lost the same way. Paced at 2 only: the players' tries to join again
// (10 s after the end, then every 5 s, five in all) must outlast a sanitized server's restart.
TEST(CrowdCoop, DISABLED_APlayersDeathLosesTheGameAndThePlayersJoinTheRestartedServerForTheNext) {
    CoopServer server(300, "2");
    auto run = std::async(std::launch::async, [&] {
        return crowd({"--server", server.address(), "--clients", "2", "--coop", "--side", "cop", "--mission", "1", "--lose",
                      "--games", "2", "--pace", "2", "--trace"},
                     400);
    });
    const ProcessResult first = server.finish();
    EXPECT_EQ(first.exitCode, 14) << first.err;
    server.start();
    const ProcessResult r = run.get();
    ASSERT_EQ(r.exitCode, 0) << r.out << lastLines(r.err, 6000);
    std::istringstream lines(r.out);
    std::string a, b;
    double seconds = 0;
    ASSERT_TRUE(lines >> a >> seconds >> b) << r.out;
    EXPECT_EQ(a, "lost");
    EXPECT_EQ(b, "lost");
    EXPECT_GT(seconds, 0);
    EXPECT_EQ(traced(r.err, "Crowd1", "in the lobby").size(), 2u);
    EXPECT_EQ(traced(r.err, "Crowd2", "in the lobby").size(), 2u);
    const ProcessResult second = server.finish();
    EXPECT_EQ(second.exitCode, 14) << second.err;
    EXPECT_TRUE(has(second.err, "Crowd1 joined")) << second.err;
}
