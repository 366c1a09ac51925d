// The dedicated server's ends: each situation with its exit status, pulses to the web service
// every 10 s, and `korvane --server` as a real process with its flags and settings file.
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "game/multiplayer/master_server_tools.h"
#include "multiplayer_support.h"
#include "support/free_port.h"
#include "support/run_process.h"
#include "web_process.h"

namespace {

using namespace game_tests;
using game::GameType;
using game::ServerExit;
using testing_support::FreePort;
using testing_support::runProcess;
using testing_support::TempDir;

// The ends are forced by writing manager fields and calling its methods through the command
// console, so no client has to join. That leaves the reason and status as the only things that
// vary between cases.
TEST(MultiplayerServer, EachEndOfACoopServerExitsWithItsOwnStatus) {
    struct Case {
        std::string commands;
        ServerExit reason;
        int status;
    };
    // A started game that loses its players ends with 13, while one already marked for restart
    // ends with 14. upTime holds a start time on the game clock, so -86401 makes the server look
    // more than 86400 s (one day) old without waiting.
    const Case cases[] = {
        {"set @MultiplayerManager.readyPlayers 5; call @MultiplayerManager.CheckReadyPlayers 0", ServerExit::CoopBadCounts, 15},
        {"set @MultiplayerManager.readyPlayers -1; call @MultiplayerManager.CheckReadyPlayers 1", ServerExit::CoopBadCounts, 15},
        {"set @MultiplayerManager.gameStarted true; call @MultiplayerManager.CheckReadyPlayers -1", ServerExit::CoopNoPlayers, 13},
        {"set @MultiplayerManager.gameStarted true; set @MultiplayerManager.startCoopTimer 0; step 1", ServerExit::CoopNoPlayers, 13},
        {"call @MultiplayerManager.RestartTheServer 2; step 1", ServerExit::CoopGameEnded, 14},
        // The last player leaves in the frame the mission passed: the game ended, it was not emptied.
        {"set @MultiplayerManager.gameStarted true; set @MultiplayerManager.serverTimeout 1; "
         "call @MultiplayerManager.RestartTheServer 2; call @MultiplayerManager.CheckReadyPlayers -1",
         ServerExit::CoopGameEnded, 14},
        {"set @MultiplayerManager.upTime -86401; step 1", ServerExit::UpTime, 10},
    };
    // A fresh server per case is needed because an end closes the network and leaves its reason
    // set, which would carry over into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        auto server = makeServer(GameType::Coop, 1);
        server->run(c.commands);
        EXPECT_EQ(manager(*server).exitReason, c.reason);
        EXPECT_EQ(manager(*server).exitStatus, c.status);
        EXPECT_TRUE((*server)->app().quitRequested);
        EXPECT_FALSE(net(*server).active());
    }
    // A lobby that empties before the game cancels the countdown and keeps the server.
    auto server = makeServer(GameType::Coop, 1);
    // gameStarted is not set here, unlike in the cases that end with 13 through the same call. The
    // steps afterwards give a countdown that was still armed the chance to act; -1 is the timer's
    // idle value.
    server->run("set @MultiplayerManager.startCoopTimer 3; call @MultiplayerManager.CheckReadyPlayers -1; step 5");
    EXPECT_EQ(manager(*server).exitReason, ServerExit::None);
    EXPECT_EQ(manager(*server).startCoopTimer, -1);
}

TEST(MultiplayerServer, PulsesGoOutFiveSecondsAfterTheSceneThenEveryTenAndThreeRefusalsEndTheServerAfterThirtySeconds) {
    // Nobody listens at the web address: every pulse fails.
    auto server = makeServer(GameType::TDM, 3, {{"MultiplayerManager.serverId", "12"}, {"MasterServerTools.serverSecret", "s3cr3t"}});
    // Records are compared whole, so a pulse with another id, status or player count would not be
    // counted.
    auto pulses = [&] {
        int n = 0;
        for (const auto& r : (*server)->log().records())
            n += r == "http GET http://127.0.0.1:1/masterserver.php?action=pulse&serverid=12&status=1&players=0";
        return n;
    };
    // makeServer returns as soon as the scene is up, so this is the zero point for the pulse
    // times. The checks sit 0.1 s either side of 5 s and 15 s to absorb frame and step rounding.
    const float loaded = (*server)->time().time();
    auto until = [&](float t) { return stepUntil({server.get()}, [&] { return (*server)->time().time() >= loaded + t; }); };
    ASSERT_TRUE(until(4.9f));
    EXPECT_EQ(pulses(), 0);
    ASSERT_TRUE(until(5.1f));
    EXPECT_EQ(pulses(), 1);
    ASSERT_TRUE(until(14.9f));
    EXPECT_EQ(pulses(), 1);
    ASSERT_TRUE(until(15.1f));
    EXPECT_EQ(pulses(), 2);
    // Pulses fall at about 5, 15 and 25 s and the next would be due at 35 s, so an end just past
    // 30 s leaves exactly three. The 30 passed here is wall time, not game time.
    ASSERT_TRUE(stepUntil({server.get()}, [&] { return manager(*server).exitReason != ServerExit::None; }, 30));
    EXPECT_EQ(manager(*server).exitReason, ServerExit::Offline);
    EXPECT_EQ(manager(*server).exitStatus, 11);
    EXPECT_EQ(pulses(), 3);
    EXPECT_GT((*server)->time().time() - manager(*server).upTime, 30.0f);
    for (const auto& r : (*server)->log().records()) EXPECT_EQ(r.find("s3cr3t"), std::string::npos) << r;
}

// Order matters: registering writes the id and secret to the database, the web process then serves
// that database, and the game server needs both values and the web address at launch.
TEST(MultiplayerServer, ARegisteredServerIsListedByItsPulsesAndAWrongSecretCountsAsAFailure) {
    TempDir data;
    const std::string db = (data.path() / "web.db").string();
    auto made = runProcess({KORVANE_WEB_BINARY, "--db", db, "register-server", "--name", "Casino TDM", "--address", "127.0.0.1",
                            "--port", "27016", "--type", "TDM", "--max-players", "10", "--version", "9"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Reads one "key value" line of the output. For "id 3\n" the key is at 0 and the newline at 4,
    // so the value starts at 3 and has length 4 - 0 - 2 - 1 = 1. The key must be present.
    auto value = [&](const std::string& key) {
        const auto at = made.out.find(key + " ");
        return made.out.substr(at + key.size() + 1, made.out.find('\n', at) - at - key.size() - 1);
    };
    const std::string id = value("id"), secret = value("secret");
    WebProcess web(db);
    ASSERT_NE(web.port(), 0);
    auto server = makeServer(GameType::TDM, 2, {{"MultiplayerManager.serverId", id}, {"MasterServerTools.serverSecret", secret},
                                               {"PlayerSettings.db_Address", web.base()}});
    auto client = makeClient("Neo", "uid-neo");
    join(*client, *server);
    // Asks afresh on each poll. A failed request gives a text that cannot equal the expected
    // listing, so polling simply goes on.
    auto listing = [&] {
        httplib::Client c("127.0.0.1", web.port());
        auto res = c.Get("/masterserver.php?action=get&version=9&adrs=x");
        return res ? res->body : std::string("no reply");
    };
    auto& tools = *(*server)->findComponent<game::MasterServerTools>();
    // The 1 is the joined client, which registration knew nothing about, so it has to come from a
    // pulse. Port 27016 is the registered one, not the port this server really bound.
    ASSERT_TRUE(stepUntil({server.get(), client.get()}, [&] { return listing() == "Casino TDM,1,10,TDM,127.0.0.1,27016,"; }, 20))
        << listing();
    EXPECT_EQ(tools.masterServerFails, 0);
    // With a wrong secret the next pulse is refused and counted.
    tools.serverSecret = "0000";
    ASSERT_TRUE(stepUntil({server.get(), client.get()}, [&] { return tools.masterServerFails == 1; }, 20));
    EXPECT_FALSE(tools.serverOffline);
}

TEST(MultiplayerServer, ARealTeamServerLogsTheJoinAndLeaveAndExitsWhenTheLastPlayerLeaves) {
    TempDir data;
    const FreePort claim;
    // The client has to know the port beforehand, since a separate process cannot be asked which
    // one it bound.
    const int port = claim.number();
    const auto config = data.path() / "server.conf";
    std::ofstream(config) << "# team server\ngame = tdm\nmission=2\nsecret=f00dfeed\nserver-id=7\n";
    // runProcess blocks until the server exits, so it runs on another thread while the client is
    // stepped here. The lambda borrows locals by reference; run is declared after them, and its
    // destructor waits for the thread, so they outlive it even when an ASSERT returns early.
    auto run = std::async(std::launch::async, [&] {
        return runProcess({KORVANE_BINARY, "--server", "--config", config.string(), "--port", std::to_string(port), "--web",
                           "http://127.0.0.1:1", "--data-dir", (data.path() / "server").string()},
                          60);
    });
    auto client = makeClient("Neo", "uid-neo");
    manager(*client).ConnectToServer("127.0.0.1", port);  // retried by the network until the server is up
    ASSERT_TRUE(stepUntil({client.get()}, [&] { return logged(*client, "chat 2 3 Neo joined the game!"); }, 30))
        << (*client)->sceneName();
    EXPECT_EQ((*client)->sceneName(), "TDM Casino");
    manager(*client).Disconnect();
    // Nothing steps the client once run.get() blocks, so these frames let the disconnect go out
    // first.
    for (int i = 0; i < 10; ++i) client->frames(1);
    const auto result = run.get();
    EXPECT_EQ(result.exitCode, 16) << result.err;
    EXPECT_NE(result.err.find("hosting TDM mission 2 on port " + std::to_string(port)), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("server id 7"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Neo joined (peer 1"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Neo left (peer 1)"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("exit: the last player left (status 16)"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("f00dfeed"), std::string::npos) << result.err;
    // The log belongs on stderr; stdout has to stay empty.
    EXPECT_EQ(result.out, "");
}

TEST(MultiplayerServer, BadServerSettingsStopTheProgramBeforeItStartsWithoutEchoingTheSecret) {
    TempDir data;
    const auto config = data.path() / "bad.conf";
    std::ofstream(config) << "secret=d0n0tpr1nt\nmission=9\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--config", config.string()}, "bad.conf:2: mission takes a whole number from 1 to 6"},
        {{"--game", "deathmatch"}, "--game takes coop or tdm"},
        {{"--port", "70000"}, "--port takes a whole number from 0 to 65535"},
        {{"--config", (data.path() / "missing.conf").string()}, "cannot read settings file"},
        {{"--secret", "has space"}, "--secret takes the server's secret"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{KORVANE_BINARY, "--server", "--data-dir", data.path().string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = runProcess(argv, 30);
        // Status 2 marks a refused launch, apart from the 10 to 16 that the running server's ends
        // use in these tests.
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("d0n0tpr1nt"), std::string::npos) << r.err;
    }
}

}  // namespace
