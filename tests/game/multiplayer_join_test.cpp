// Joining a dedicated server: the handshake for both game types, registration, the refusals
// (a running co-operative game, a kicked id, calls a client may not make) and leaving.
#include "multiplayer_support.h"

namespace {

using namespace game_tests;
using game::GameType;

// Each case builds its own server and client, so one registered player and a prefix of 1 are right
// in every round. A co-operative client takes over the side its server announces, while the
// team-match client stays at NONE although its server is set to SWAT.
TEST(MultiplayerJoin, TheServersHandshakeSendsTheClientToItsGamesSceneUnderTheServersPrefix) {
    struct Case {
        GameType type;
        int mission;
        std::string serverTeam;  // the co-operative side the server announces
        std::string scene;
        std::string clientTeam;
    };
    for (const Case& c : {Case{GameType::Coop, 3, "ROBBER", "Lobby", "ROBBER"},
                          Case{GameType::Coop, 5, "SWAT", "Lobby", "SWAT"},
                          Case{GameType::TDM, 2, "SWAT", "TDM Casino", "NONE"}}) {
        SCOPED_TRACE(c.scene + " " + std::to_string(c.mission));
        auto server = makeServer(c.type, c.mission, {{"MultiplayerManager.team", c.serverTeam}});
        auto client = makeClient("Neo", "uid-neo");
        join(*client, *server);
        EXPECT_EQ((*client)->sceneName(), c.scene);
        EXPECT_EQ(manager(*client).gameType, c.type);
        EXPECT_EQ(client->get("@MultiplayerManager.team"), c.clientTeam);
        // Both sides run the same prefix: the server's first scene, 1.
        EXPECT_EQ(manager(*server).lastLevelPrefix, 1);
        EXPECT_EQ(manager(*client).lastLevelPrefix, 1);
        EXPECT_EQ(net(*client).levelPrefix(), net(*server).levelPrefix());
        if (c.type == GameType::TDM) {
            EXPECT_EQ(manager(*client).mission, 2);
        }
        // The registry holds the name, the id and the connection.
        auto& s = manager(*server);
        // An ASSERT, because the lines below index element 0 and must not run on an empty list.
        ASSERT_EQ(s.playersList.size(), 1u);
        EXPECT_EQ(s.playersList[0].pName, "Neo");
        EXPECT_EQ(s.playersList[0].pId, "uid-neo");
        EXPECT_EQ(s.playersList[0].playerNetwork, net(*client).me());
        EXPECT_EQ(s.playersList[0].team, game::Teams::NONE);
        EXPECT_EQ(s.connectedPlayers, 1);
        // The join announcement reaches the player.
        const std::string line = c.type == GameType::Coop ? "chat 1 3 Neo joined the lobby!" : "chat 2 3 Neo joined the game!";
        // A logged line reads chat number, colour, text: the lobby talks on chat 1, the team match
        // on chat 2. The worlds are stepped because the announcement may still be on its way when
        // the join is done.
        EXPECT_TRUE(stepUntil({server.get(), client.get()}, [&] { return logged(*client, line); })) << line;
        if (c.type == GameType::Coop) {
            EXPECT_EQ(s.gamePlayers, "Neo");
        }
    }
}

TEST(MultiplayerJoin, ALateJoinerOfARunningCoopGameIsToldItHasStartedAndGoesBackToTheMenu) {
    auto server = makeServer(GameType::Coop, 1);
    auto first = makeClient("Ann", "uid-ann");
    join(*first, *server);
    // Only the flag is set and no mission is loaded, so the server is still in its lobby scene
    // when Bob arrives. The flag alone has to be enough to turn him away.
    server->run("set @MultiplayerManager.gameStarted true");
    auto late = makeClient("Bob", "uid-bob");
    connect(*late, *server);
    ASSERT_TRUE(stepUntil({server.get(), first.get(), late.get()}, [&] { return warningShown(*late, 1); }));
    EXPECT_TRUE(stepUntil({server.get(), first.get(), late.get()}, [&] { return (*late)->sceneName() == "MainMenu"; }));
    EXPECT_FALSE(net(*late).active());
    EXPECT_EQ(manager(*server).connectedPlayers, 1);
    EXPECT_EQ(manager(*server).playersList.size(), 1u);
    // Its leaving touches nobody's count.
    EXPECT_TRUE(stepUntil({server.get(), first.get()}, [&] { return net(*server).connections().size() == 1; }));
    // Read again once the server has dropped the connection. Bob was never counted, so subtracting
    // one for his disconnect would leave 0 here although Ann is still in.
    EXPECT_EQ(manager(*server).connectedPlayers, 1);
}

TEST(MultiplayerJoin, AKickedIdIsRefusedAtRegistrationAndNeverEntersTheRegistry) {
    for (GameType type : {GameType::Coop, GameType::TDM}) {
        SCOPED_TRACE(type == GameType::Coop ? "Coop" : "TDM");
        auto server = makeServer(type, 4);
        auto stays = makeClient("Ann", "uid-ann");
        join(*stays, *server);
        // The list holds ids, not names, and is filled after Ann has joined. The newcomer matches
        // by "uid-cheat"; the name "Cheat" plays no part in the entry.
        manager(*server).kickedPlayers = {"uid-cheat"};
        auto kicked = makeClient("Cheat", "uid-cheat");
        connect(*kicked, *server);
        ASSERT_TRUE(stepUntil({server.get(), stays.get(), kicked.get()}, [&] { return warningShown(*kicked, 5); }));
        EXPECT_TRUE(stepUntil({server.get(), stays.get(), kicked.get()}, [&] { return (*kicked)->sceneName() == "MainMenu"; }));
        auto& s = manager(*server);
        ASSERT_EQ(s.playersList.size(), 1u);
        EXPECT_EQ(s.playersList[0].pName, "Ann");
        EXPECT_EQ(s.connectedPlayers, 1);
        // Ann is kept connected so that the refusal happens on a server with a player. Turning
        // somebody away must not count as a player leaving and end the server.
        EXPECT_EQ(s.exitReason, game::ServerExit::None);
    }
}

// Ann sends a batch of calls that the server must drop, and its refusal counter shows when all
// have been handled. A permitted chat message then serves as a marker, after which both the server
// and Bob are checked for side effects.
TEST(MultiplayerJoin, TheServerRefusesCallsAClientMayNotMake) {
    auto server = makeServer(GameType::Coop, 1);
    auto a = makeClient("Ann", "uid-ann");
    auto b = makeClient("Bob", "uid-bob");
    join(*a, *server);
    join(*b, *server, {a.get()});
    auto& view = *manager(*a).nView;
    auto& client = net(*a);
    // Taken after both joins, so that only refusals caused by the batch below are counted.
    const auto refusedBefore = net(*server).counters().refused;
    // Bob's handle lets Ann name a player other than herself, which is what makes the first two
    // calls unacceptable.
    const engine::PeerHandle bob = net(*b).me();
    struct Call {
        std::string method;
        engine::CallMode mode;
        std::vector<engine::net::Value> args;
    };
    const std::vector<Call> hostile = {
        {"RegisterPlayer", engine::CallMode::Server, {std::string("Bob2"), std::string("uid-x"), bob}},  // another's handle
        {"SetPlayerTeam", engine::CallMode::Server, {bob, 1}},
        {"LoadCoopLevel", engine::CallMode::All, {std::string("MP Bank Robbery"), 2}},  // the server's own
        {"Client_LoadGameSettings", engine::CallMode::Others, {2, 1, -1, 1}},
        {"KickPlayerFromVote", engine::CallMode::Others, {}},
        {"OnReceiveChatMessage", engine::CallMode::All, {1, std::string("fake system line"), 3}},
        {"DamageDrone", engine::CallMode::Server, {5.0f, client.me()}},  // not through a drone
        {"PlayerReady", engine::CallMode::All, {1, std::string("Ann"), client.me(), 1}},  // wrong mode
    };
    // Everything goes out through the manager's view, Ann's own handle included where a row needs
    // it. DamageDrone is therefore refused for the object it is sent on, not for the player it
    // names.
    for (const Call& c : hostile) client.rpc(view, c.method, c.mode, c.args);
    ASSERT_TRUE(stepUntil({server.get(), a.get(), b.get()}, [&] {
        return net(*server).counters().refused - refusedBefore >= static_cast<std::int64_t>(hostile.size());
    }));
    // An allowed call sent after them: once Bob has its answer, anything of the refused calls
    // that the server had passed on would have reached him before it.
    client.rpc(view, "OnPlayerSendChatMessage", engine::CallMode::Server, {1, std::string("Ann: hi")});
    ASSERT_TRUE(stepUntil({server.get(), a.get(), b.get()}, [&] { return logged(*b, "chat 1 1 Ann: hi"); }));
    server->frames(1);  // a scene load the server had asked for takes effect by the frame's end
    auto& s = manager(*server);
    // The checks mirror the batch: a third entry would come from RegisterPlayer, a scene other
    // than the lobby from LoadCoopLevel, warning 5 from KickPlayerFromVote, and the chat line from
    // OnReceiveChatMessage.
    EXPECT_EQ(s.playersList.size(), 2u);
    EXPECT_EQ((*server)->sceneName(), "Lobby");
    EXPECT_EQ((*b)->sceneName(), "Lobby");
    EXPECT_FALSE(warningShown(*b, 5));
    EXPECT_FALSE(logged(*b, "chat 1 3 fake system line"));
    // A refusal costs the caller the call, not the connection.
    EXPECT_TRUE(net(*a).isClient());
}

TEST(MultiplayerJoin, LeavingUpdatesTheRegistryAndTheLastPlayerLeavingEndsATeamServer) {
    auto server = makeServer(GameType::TDM, 6);
    auto a = makeClient("Ann", "uid-ann");
    auto b = makeClient("Bob", "uid-bob");
    join(*a, *server);
    join(*b, *server, {a.get()});
    auto& s = manager(*server);
    EXPECT_EQ(s.connectedPlayers, 2);
    manager(*a).Disconnect();
    ASSERT_TRUE(stepUntil({server.get(), a.get(), b.get()}, [&] { return s.playersList.size() == 1; }));
    EXPECT_EQ(s.playersList[0].pName, "Bob");
    EXPECT_EQ(s.connectedPlayers, 1);
    EXPECT_TRUE(stepUntil({server.get(), a.get(), b.get()}, [&] { return logged(*b, "chat 2 2 Ann disconnected from game!"); }));
    EXPECT_TRUE(stepUntil({a.get()}, [&] { return (*a)->sceneName() == "MainMenu"; }));
    EXPECT_FALSE(logged(*a, "chat 2 2 Lost connection to the server!"));  // it left by itself
    // Bob is still registered, so the count going from 2 to 1 must leave the server running. Only
    // the step from 1 to 0 below ends it.
    EXPECT_EQ(s.exitReason, game::ServerExit::None);
    manager(*b).Disconnect();
    ASSERT_TRUE(stepUntil({server.get(), b.get()}, [&] { return s.exitReason != game::ServerExit::None; }));
    EXPECT_EQ(s.exitReason, game::ServerExit::TdmLastPlayerLeft);
    EXPECT_EQ(s.exitStatus, 16);
    // Quitting is a request recorded on the application, so the server's world still exists and
    // its exit reason and status can be read.
    EXPECT_TRUE((*server)->app().quitRequested);
}

TEST(MultiplayerJoin, ATeamPlayerWhoseConnectionDropsStaysInTheSceneWithALine) {
    auto server = makeServer(GameType::TDM, 1);
    auto a = makeClient("Ann", "uid-ann");
    auto b = makeClient("Bob", "uid-bob");
    join(*a, *server);
    join(*b, *server, {a.get()});
    // Shortened on Ann's side only, and after the join, so that she notices the silent server soon
    // without the handshake running under the tight limit.
    net(*a).limits.timeoutMilliseconds = 300;
    server.reset();  // gone without a word
    ASSERT_TRUE(stepUntil({a.get()}, [&] { return logged(*a, "chat 2 2 Lost connection to the server!"); }));
    // Half a second of further frames gives a wrongly requested return to the menu time to happen.
    // A deliberate Disconnect does lead there, a lost connection must not.
    for (int i = 0; i < 30; ++i) a->frames(1);
    EXPECT_EQ((*a)->sceneName(), "TDM Bank");
    EXPECT_FALSE(warningShown(*a, 0));
}

TEST(MultiplayerJoin, AnIdlePlayerIsSentBackToTheMenuAfter150SecondsInCoopAnd240InTeamMatches) {
    struct Case {
        GameType type;
        float limit;
    };
    for (const Case& c : {Case{GameType::Coop, 150}, Case{GameType::TDM, 240}}) {
        SCOPED_TRACE(c.limit);
        auto server = makeServer(c.type, 1);
        auto client = makeClient("Ann", "uid-ann");
        join(*client, *server);
        auto& m = manager(*client);
        // This is the game time at which the idle period began, not its length, so the idle time
        // is the current time minus this value.
        const float since = m.inactivity;
        ASSERT_GT(since, 0);
        // Whole seconds at a time, then step by step across the limit.
        const int quiet = static_cast<int>(c.limit - ((*client)->time().time() - since)) - 1;
        // Fifty steps of 0.02 seconds make one second. Only the client is advanced, so its own
        // clock decides when it has been idle too long.
        client->run("step " + std::to_string(quiet * 50));
        EXPECT_FALSE(warningShown(*client, 2));
        float shownAt = 0;
        // Between one and two seconds remain, about 100 steps at most, so 200 is ample and still
        // ends the loop if the warning never comes.
        for (int i = 0; i < 200 && !warningShown(*client, 2); ++i) {
            client->run("step 1");
            shownAt = (*client)->time().time();
        }
        ASSERT_TRUE(warningShown(*client, 2));
        EXPECT_GT(shownAt - since, c.limit);
        EXPECT_LE(shownAt - since, c.limit + 0.02f + 1.0f / 60.0f + 1e-3f);  // a step, seen at the end of its frame
        // Zero means that no idle period is being timed, which is why the value had to be above
        // zero at the start.
        EXPECT_EQ(m.inactivity, 0);
        client->frames(2);
        EXPECT_EQ((*client)->sceneName(), "MainMenu");
    }
}

}  // namespace
