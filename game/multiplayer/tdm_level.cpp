#include "game/multiplayer/tdm_level.h"

#include "engine/core/world.h"
#include "game/core/loading.h"
#include "game/core/player_settings.h"
#include "game/multiplayer/lobby.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

void TDMLevel::describe(engine::Describe<TDMLevel>& d) {
    d.state("multiplayerManager", &TDMLevel::multiplayerManager)
        .state("playerSettings", &TDMLevel::playerSettings)
        .field("spawnTags", &TDMLevel::spawnTags)
        .field("copsPlayer", &TDMLevel::copsPlayer)
        .field("robbersPlayer", &TDMLevel::robbersPlayer)
        .state("bestPlayer", &TDMLevel::bestPlayer);
}

void TDMLevel::start() {
    auto& w = world();
    if (engine::Object* o = w.findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<MultiplayerManager>();
    if (engine::Object* o = w.findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (multiplayerManager) {
        MultiplayerManager& m = *multiplayerManager;
        m.tdmLevel = this;
        for (size_t side = 0; side < 2; ++side) {
            m.tdmSpawnLocations[side].clear();
            if (!spawnTags[side].empty())
                for (engine::Object* o : w.findAllWithTag(spawnTags[side])) m.tdmSpawnLocations[side].emplace_back(o);
        }
        m.tdmPlayerPrefabs = {copsPlayer, robbersPlayer};
        if (w.part<engine::Network>().isServer()) m.allowSceneTemplates();
        if (engine::Object* o = w.findWithTag("Chat")) m.chat = o;
    }
    if (playerSettings && playerSettings->loadingScreen) playerSettings->loadingScreen->showLoading = false;
    if (multiplayerManager && playerSettings) registerWithServer(*multiplayerManager, *playerSettings);
}

}  // namespace game
