#pragma once
// Online play in one process: a dedicated server World and client Worlds on the game's real
// scenes, over real ENet sockets on 127.0.0.1, stepped together a frame at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/network.h"
#include "game/multiplayer/mp_ui_warnings.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "support.h"
#include "support/log_records.h"

namespace game_tests {

inline engine::Network& net(TestWorld& w) { return w->part<engine::Network>(); }
inline game::MultiplayerManager& manager(TestWorld& w) { return *w->findComponent<game::MultiplayerManager>(); }
inline bool warningShown(TestWorld& w, int id) { return w->findComponent<game::MPUIWarnings>()->showing(id); }
inline bool logged(TestWorld& w, const std::string& line) { return testing_support::timesLogged(w->log(), line) > 0; }

// Frames every world until `done` holds or `seconds` of wall time pass.
inline bool stepUntil(const std::vector<TestWorld*>& worlds, const std::function<bool()>& done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        for (TestWorld* w : worlds) w->frames(1);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done();
}

// A dedicated server of one game type, started as `korvane --server` starts it.
inline std::unique_ptr<TestWorld> makeServer(game::GameType type, int mission, std::map<std::string, std::string> more = {},
                                             TestWorldOptions o = offline()) {
    o.overrides["PlayerSettings.isServer"] = "true";
    o.overrides["MultiplayerManager.gameType"] = type == game::GameType::Coop ? "Coop" : "TDM";
    o.overrides["MultiplayerManager.mission"] = std::to_string(mission);
    o.overrides["MultiplayerManager.serverPort"] = "0";
    for (auto& [k, v] : more) o.overrides[k] = v;
    auto w = std::make_unique<TestWorld>(o);
    const std::string first = type == game::GameType::Coop ? "Lobby" : game::tdmSceneName(mission);
    EXPECT_TRUE(stepUntil({w.get()}, [&] { return (*w)->sceneName() == first; })) << (*w)->sceneName();
    return w;
}

// A phone in the main menu with a name and an id.
inline std::unique_ptr<TestWorld> makeClient(const std::string& name, const std::string& uid, TestWorldOptions o = offline()) {
    auto w = std::make_unique<TestWorld>(o);
    w->bootToMenu();
    auto& p = profile(*w);
    p.multiplayerName = name;
    p.uniqueId = uid;
    return w;
}

inline int serverPort(TestWorld& server) { return net(server).port(); }

inline void connect(TestWorld& client, TestWorld& server) {
    manager(client).ConnectToServer("127.0.0.1", serverPort(server));
}

// Connects and waits until the server has this client in its registry.
inline void join(TestWorld& client, TestWorld& server, std::vector<TestWorld*> others = {}) {
    connect(client, server);
    others.push_back(&server);
    others.push_back(&client);
    ASSERT_TRUE(stepUntil(others, [&] {
        return net(client).isClient() && manager(server).GetPlayerInfo(net(client).me()) != nullptr;
    })) << "client in " << client->sceneName();
}

}  // namespace game_tests
