// The team match's side choice and start on a dedicated team server with clients over real
// ENet on 127.0.0.1. Where a test needs a full side, the server's registry is filled with
// stand-in entries beside the real clients (a team of five would need more clients than one
// address may connect).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/multiplayer/tdm_level.h"
#include "multiplayer_support.h"

namespace {

using namespace game_tests;
using engine::CallMode;
using game::GameType;
using game::Teams;

// The calls the client's manager handed on to the match screen, by name.
struct Forwarded {
    std::vector<std::pair<std::string, std::vector<engine::net::Value>>> calls;
    explicit Forwarded(TestWorld& client) {
        manager(client).forwardCall = [this](const std::string& call, const std::vector<engine::net::Value>& args) {
            calls.emplace_back(call, args);
        };
    }
    int count(const std::string& call) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](auto& c) { return c.first == call; }));
    }
    // The SWAT and ROBBER strings of the last team update.
    std::pair<std::string, std::string> lastTeams() const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->first == "Client_UpdateTeamsPlayers")
                return {std::get<std::string>(it->second[0]), std::get<std::string>(it->second[1])};
        return {};
    }
};

void askForSide(TestWorld& client, int teamid) {
    auto& m = manager(client);
    net(client).rpc(*m.nView, "SetPlayerTeam", CallMode::Server, {net(client).me(), teamid});
}

// Stand-in players already on a side, with handles no connection uses.
void addStandIns(TestWorld& server, Teams side, int n) {
    for (int i = 0; i < n; ++i) {
        game::PlayersList p;
        p.pName = "Stand" + std::to_string(i);
        p.team = side;
        p.playerNetwork = engine::PeerHandle{200 + i};
        manager(server).playersList.push_back(p);
    }
}

Teams sideOf(TestWorld& server, TestWorld& client) { return manager(server).GetPlayerInfo(net(client).me())->team; }

TEST(MultiplayerTeams, AFullSideAnswersTeamFullAndLeavesThePlayerWhereItWas) {
    auto server = makeServer(GameType::TDM, 1);
    auto ann = makeClient("Ann", "uid-ann");
    join(*ann, *server);
    Forwarded seen(*ann);
    addStandIns(*server, Teams::SWAT, 5);
    const std::vector<TestWorld*> all{server.get(), ann.get()};

    askForSide(*ann, 1);
    ASSERT_TRUE(stepUntil(all, [&] { return seen.count("TeamFull") == 1; }));
    EXPECT_EQ(sideOf(*server, *ann), Teams::NONE);

    askForSide(*ann, 2);
    ASSERT_TRUE(stepUntil(all, [&] { return seen.count("Client_UpdateTeamsPlayers") == 1; }));
    EXPECT_EQ(sideOf(*server, *ann), Teams::ROBBER);
    EXPECT_EQ(seen.lastTeams().second, "Ann,0,0,0;");
    EXPECT_EQ(seen.lastTeams().first, "Stand0,0,0,0;Stand1,0,0,1;Stand2,0,0,2;Stand3,0,0,3;Stand4,0,0,4;");

    // With a place free the switch goes through, and the robbers' list is empty again.
    manager(*server).playersList.pop_back();
    askForSide(*ann, 1);
    ASSERT_TRUE(stepUntil(all, [&] { return seen.count("Client_UpdateTeamsPlayers") == 2; }));
    EXPECT_EQ(sideOf(*server, *ann), Teams::SWAT);
    EXPECT_EQ(seen.lastTeams().second, "");
    EXPECT_EQ(seen.count("TeamFull"), 1);

    // Asking again for the side one is on, on a side of five, keeps the place once.
    askForSide(*ann, 1);
    ASSERT_TRUE(stepUntil(all, [&] { return seen.count("Client_UpdateTeamsPlayers") == 3; }));
    EXPECT_EQ(seen.count("TeamFull"), 1);
    EXPECT_EQ(sideOf(*server, *ann), Teams::SWAT);
    const std::string swat = seen.lastTeams().first;
    EXPECT_EQ(std::count(swat.begin(), swat.end(), ';'), 5) << swat;
    EXPECT_EQ(swat.find("Ann,"), swat.rfind("Ann,")) << swat;

    // A side number outside 0..2 changes nothing.
    askForSide(*ann, 7);
    askForSide(*ann, 0);
    ASSERT_TRUE(stepUntil(all, [&] { return seen.count("Client_UpdateTeamsPlayers") == 4; }));
    EXPECT_EQ(sideOf(*server, *ann), Teams::NONE);
}

// Two SWAT players and a robber: 5 s after both sides have someone the match starts, each
// client asks for its spawn, and each side counts its own spawn points.
TEST(MultiplayerTeams, TheMatchStartsFiveSecondsAfterBothSidesHaveAPlayerAndEachSideCountsItsSpawns) {
    auto server = makeServer(GameType::TDM, 1);
    auto ann = makeClient("Ann", "uid-ann"), bob = makeClient("Bob", "uid-bob"), cy = makeClient("Cy", "uid-cy");
    join(*ann, *server);
    join(*bob, *server, {ann.get()});
    join(*cy, *server, {ann.get(), bob.get()});
    const std::vector<TestWorld*> all{server.get(), ann.get(), bob.get(), cy.get()};
    auto& host = manager(*server);

    // Each chooses on the match screen, which keeps the client's side.
    auto choose = [](TestWorld& client, int side) { client->findComponent<game::TDMLevel>()->SelectTeam(side); };
    for (auto [client, side] : {std::pair{ann.get(), 1}, std::pair{cy.get(), 1}}) choose(*client, side);
    ASSERT_TRUE(stepUntil(all, [&] { return sideOf(*server, *ann) == Teams::SWAT && sideOf(*server, *cy) == Teams::SWAT; }));
    EXPECT_EQ(host.startTdmTimer, -1);  // one side only: no start
    manager(*bob).mySpawn = -1;
    choose(*bob, 2);
    ASSERT_TRUE(stepUntil(all, [&] { return host.startTdmTimer != -1; }));
    const float armed = (*server)->time().time();

    ASSERT_TRUE(stepUntil(all, [&] { return host.matchStarted; }, 20));
    EXPECT_GT((*server)->time().time() - armed, 5.0f);
    EXPECT_LT((*server)->time().time() - armed, 5.2f);
    for (const game::PlayersList& p : host.playersList) {
        EXPECT_TRUE(p.alive) << p.pName;
        EXPECT_EQ(p.kills, 0) << p.pName;
    }
    ASSERT_TRUE(stepUntil(all, [&] { return host.copsSpawns == 2 && host.robbersSpawns == 1; }));
    ASSERT_TRUE(stepUntil(all, [&] {
        return manager(*ann).matchStarted && manager(*bob).matchStarted && manager(*cy).matchStarted;
    }));
    std::vector<int> swatSpawns{manager(*ann).mySpawn, manager(*cy).mySpawn};
    std::sort(swatSpawns.begin(), swatSpawns.end());
    EXPECT_EQ(swatSpawns, (std::vector<int>{0, 1}));
    EXPECT_EQ(manager(*bob).mySpawn, 0);
    // The client's clock: 180 s from the server's start.
    EXPECT_NEAR(manager(*ann).gameOverTimer, (*ann)->time().time(), 1.0f);
}

}  // namespace
