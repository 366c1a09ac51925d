// A dedicated server against connections that never become players and clients that repeat
// themselves: real server Worlds on the game's scenes, real ENet sockets on 127.0.0.1.
#include <algorithm>

#include "multiplayer_support.h"

namespace {

using namespace game_tests;
using game::GameType;
using game::ServerExit;

// A connection with no game behind it: it answers ENet and never registers a player.
std::unique_ptr<TestWorld> silentPeer(TestWorld& server) {
    TestWorldOptions o = offline();
    o.loadFirstScene = false;
    auto w = std::make_unique<TestWorld>(o);
    std::string error;
    EXPECT_TRUE(net(*w).connect("127.0.0.1", serverPort(server), &error)) << error;
    return w;
}

int linesWith(TestWorld& w, const std::string& part) {
    return static_cast<int>(std::count_if(w->log().records().begin(), w->log().records().end(),
                                          [&](const std::string& r) { return r.find(part) != std::string::npos; }));
}

TEST(MultiplayerGuard, AConnectionThatRegistersNoPlayerIsClosedAtTheDeadlineWithOneLine) {
    for (GameType type : {GameType::Coop, GameType::TDM}) {
        SCOPED_TRACE(type == GameType::Coop ? "Coop" : "TDM");
        auto server = makeServer(type, 1, {{"MultiplayerManager.registrationTimeout", "1"}});
        auto silent = silentPeer(*server);
        ASSERT_TRUE(stepUntil({server.get(), silent.get()}, [&] { return net(*server).connections().size() == 1; }));
        EXPECT_EQ(manager(*server).connectedPlayers, 1);
        // Closed by the server: the peer hears it and the place is free again.
        ASSERT_TRUE(stepUntil({server.get(), silent.get()}, [&] { return !net(*silent).active(); }));
        ASSERT_TRUE(stepUntil({server.get()}, [&] { return net(*server).connections().empty(); }));
        EXPECT_EQ(linesWith(*server, "server: peer 1 closed: no player registered within 1 s"), 1);
        EXPECT_EQ(linesWith(*server, "left before it registered"), 0);
        EXPECT_EQ(manager(*server).connectedPlayers, 0);
        EXPECT_EQ(manager(*server).exitReason, ServerExit::None);
        // A player that does register stays past the deadline.
        auto a = makeClient("Ann", "uid-ann");
        join(*a, *server);
        const float joined = (*server)->time().time();
        ASSERT_TRUE(stepUntil({server.get(), a.get()}, [&] { return (*server)->time().time() > joined + 2; }));
        EXPECT_TRUE(net(*a).isClient());
        EXPECT_EQ(manager(*server).playersList.size(), 1u);
    }
}

TEST(MultiplayerGuard, OnlyARegisteredPlayerLeavingLastEndsATeamServer) {
    auto server = makeServer(GameType::TDM, 2);
    auto& s = manager(*server);
    // A connection that comes and goes without registering.
    auto passer = silentPeer(*server);
    ASSERT_TRUE(stepUntil({server.get(), passer.get()}, [&] { return net(*server).connections().size() == 1; }));
    net(*passer).disconnect();
    ASSERT_TRUE(stepUntil({server.get()}, [&] { return linesWith(*server, "peer 1 left before it registered") == 1; }));
    EXPECT_EQ(s.exitReason, ServerExit::None);
    EXPECT_EQ(s.connectedPlayers, 0);
    // The last registered player leaving ends it, though a connection is still joining.
    auto a = makeClient("Ann", "uid-ann");
    join(*a, *server);
    auto joining = silentPeer(*server);
    ASSERT_TRUE(stepUntil({server.get(), a.get(), joining.get()}, [&] { return net(*server).connections().size() == 2; }));
    manager(*a).Disconnect();
    ASSERT_TRUE(stepUntil({server.get(), a.get(), joining.get()}, [&] { return s.exitReason != ServerExit::None; }));
    EXPECT_EQ(s.exitReason, ServerExit::TdmLastPlayerLeft);
}

TEST(MultiplayerGuard, LinesAboutOneAddressAreLimitedAndWhatWasHeldBackIsCounted) {
    auto server = makeServer(GameType::Coop, 1);
    auto& limits = net(*server).limits;
    limits.logWindowSeconds = 2;
    auto a = makeClient("Ann", "uid-ann");
    join(*a, *server);
    constexpr int kRepeats = 30;
    for (int i = 0; i < kRepeats; ++i)
        net(*a).rpc(*manager(*a).nView, "RegisterPlayer", engine::CallMode::Server,
                    {std::string("Ann"), std::string("uid-ann"), net(*a).me()});
    // A call after them all: when its answer is back, the server has handled every one.
    net(*a).rpc(*manager(*a).nView, "OnPlayerSendChatMessage", engine::CallMode::Server, {1, std::string("Ann: done")});
    ASSERT_TRUE(stepUntil({server.get(), a.get()}, [&] { return logged(*a, "chat 1 1 Ann: done"); }));
    const int shown = linesWith(*server, "registered twice; ignored");
    EXPECT_LE(shown, limits.logLinesPerAddress);
    // When the window closes (by the wall clock, so frames are paced), one line says how many
    // were held back.
    const std::string tail = " more lines about 127.0.0.1 suppressed";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (linesWith(*server, tail) == 0 && std::chrono::steady_clock::now() < until) {
        server->frames(1);
        a->frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(linesWith(*server, tail), 1);
    EXPECT_EQ(manager(*server).exitReason, ServerExit::None);
    const auto& records = (*server)->log().records();
    const auto line = std::find_if(records.begin(), records.end(), [&](const std::string& r) { return r.find(tail) != std::string::npos; });
    EXPECT_EQ(*line, "debug network: " + std::to_string(kRepeats - shown) + tail);
}

}  // namespace
