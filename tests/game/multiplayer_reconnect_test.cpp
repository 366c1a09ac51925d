// The co-operative reconnect: after a game the server ends, the client waits 10 s, then tries
// the same address, again every 5 s after each failure, and gives up at the fifth.
#include "multiplayer_support.h"

namespace {

using namespace game_tests;
using game::GameType;

// Ends a started co-operative game on the server; the client is told by the closed connection.
void endCoopGame(TestWorld& server, TestWorld& client) {
    server.run("set @MultiplayerManager.gameStarted true");
    client.run("set @MultiplayerManager.gameStarted true");
    net(client).limits.timeoutMilliseconds = 150;  // attempts at a closed port fail fast
    manager(server).RestartTheServer(1);
    ASSERT_TRUE(stepUntil({&server, &client}, [&] { return manager(server).exitReason != game::ServerExit::None; }));
    EXPECT_EQ(manager(server).exitReason, game::ServerExit::CoopGameEnded);
    EXPECT_EQ(manager(server).exitStatus, 14);
    ASSERT_TRUE(stepUntil({&client}, [&] { return manager(client).reconnectTimer != -1; }));
}

// The client's connection attempts and failures by game time, until `done` or the wall limit.
// Frames come at most eight times faster than real time: an attempt fails on the wall clock
// (150 ms at a closed port), and frames run flat out meanwhile would carry the game clock past
// the idle player's 150 s, which sends him to the menu before his fifth failure.
struct Attempts {
    std::vector<float> started, failed;
};
Attempts watch(TestWorld& client, const std::function<bool()>& done, double seconds = 30) {
    Attempts a;
    bool was = net(client).active();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const auto framePeriod = std::chrono::microseconds(1000000 / (60 * 8));
    auto next = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() < until) {
        client.frames(1);
        const bool now = net(client).active();
        if (now && !was) a.started.push_back(client->time().time());
        if (!now && was) a.failed.push_back(client->time().time());
        was = now;
        next += framePeriod;
        std::this_thread::sleep_until(next);
    }
    return a;
}

// An attempt falls due in the first fixed step at or past its time, seen at the end of that
// frame: at most one step and one frame late.
constexpr float kLate = 0.02f + 1.0f / 60.0f + 1e-3f;

TEST(MultiplayerReconnect, AfterACoopGameTheClientRetriesAtTenThenFiveSecondsAndGivesUpAtTheFifthFailure) {
    auto server = makeServer(GameType::Coop, 2);
    auto client = makeClient("Ann", "uid-ann");
    join(*client, *server);
    const int port = serverPort(*server);
    endCoopGame(*server, *client);
    auto& m = manager(*client);
    EXPECT_TRUE(logged(*client, "chat 2 2 Lost connection to the server!"));
    EXPECT_TRUE(logged(*client, "chat 2 2 Reconnecting... 请稍等!"));
    EXPECT_TRUE(m.gameOver);
    EXPECT_FALSE(m.ownDisconnect);
    const float waitStarted = m.reconnectTimer;

    const Attempts a = watch(*client, [&] { return (*client)->sceneName() == "MainMenu"; });
    ASSERT_EQ((*client)->sceneName(), "MainMenu");
    ASSERT_EQ(a.started.size(), 5u);
    ASSERT_EQ(a.failed.size(), 5u);
    EXPECT_GE(a.started[0] - waitStarted, 10.0f);
    EXPECT_LE(a.started[0] - waitStarted, 10.0f + kLate);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_GE(a.started[i] - a.failed[i - 1], 5.0f - 1.0f / 60.0f) << i;
        EXPECT_LE(a.started[i] - a.failed[i - 1], 5.0f + kLate) << i;
    }
    EXPECT_EQ(m.connectedServerAddress, "127.0.0.1");
    EXPECT_EQ(m.connectedServerPort, port);
    EXPECT_TRUE(warningShown(*client, 0));
    EXPECT_EQ(m.failedConnections, 0);  // reset by leaving
}

TEST(MultiplayerReconnect, AClientThatReconnectsToTheRestartedServerLandsInItsLobby) {
    auto server = makeServer(GameType::Coop, 1);
    auto client = makeClient("Ann", "uid-ann");
    join(*client, *server);
    const int port = serverPort(*server);
    endCoopGame(*server, *client);
    server.reset();
    // The supervisor starts the server again on its port while the client waits.
    auto restarted = makeServer(GameType::Coop, 1, {{"MultiplayerManager.serverPort", std::to_string(port)}});
    ASSERT_EQ(serverPort(*restarted), port);
    ASSERT_TRUE(stepUntil({restarted.get(), client.get()}, [&] { return manager(*restarted).playersList.size() == 1; }, 30));
    EXPECT_EQ((*client)->sceneName(), "Lobby");
    EXPECT_FALSE(manager(*client).gameStarted);
    EXPECT_FALSE(warningShown(*client, 0));
    EXPECT_EQ(manager(*restarted).playersList[0].pName, "Ann");
}

TEST(MultiplayerReconnect, AClientThatLeftByItselfHearsNothingOfTheClosedConnection) {
    auto server = makeServer(GameType::Coop, 1);
    auto client = makeClient("Ann", "uid-ann");
    join(*client, *server);
    client->run("set @MultiplayerManager.gameStarted true");
    manager(*client).Disconnect();
    ASSERT_TRUE(stepUntil({server.get(), client.get()}, [&] { return (*client)->sceneName() == "MainMenu"; }));
    for (int i = 0; i < 60; ++i) client->frames(1);
    EXPECT_FALSE(logged(*client, "chat 2 2 Lost connection to the server!"));
    EXPECT_EQ(manager(*client).reconnectTimer, -1);
    EXPECT_FALSE(net(*client).active());
}

}  // namespace
