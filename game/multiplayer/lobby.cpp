#include "game/multiplayer/lobby.h"

#include "engine/core/world.h"
#include "engine/net/network.h"
#include "engine/platform/ad_bridge.h"
#include "game/core/loading.h"
#include "game/core/player_settings.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

void Lobby::describe(engine::Describe<Lobby>& d) {
    d.state("multiplayerManager", &Lobby::multiplayerManager)
        .state("playerSettings", &Lobby::playerSettings)
        .state("ready", &Lobby::ready);
}

void registerWithServer(MultiplayerManager& manager, const PlayerSettings& settings) {
    auto& net = manager.world().part<engine::Network>();
    if (!net.isClient() || !manager.nView) return;
    net.rpc(*manager.nView, "RegisterPlayer", engine::CallMode::Server,
            {settings.multiplayerName, settings.uniqueId, net.me()});
}

void Lobby::start() {
    auto& w = world();
    if (engine::Object* o = w.findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<MultiplayerManager>();
    if (engine::Object* o = w.findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (multiplayerManager) multiplayerManager->lobby = this;
    if (playerSettings && playerSettings->loadingScreen) playerSettings->loadingScreen->showLoading = false;
    if (multiplayerManager && playerSettings) registerWithServer(*multiplayerManager, *playerSettings);
    ready = 0;
    w.ads().show("ADShowNative", "108");
}

}  // namespace game
