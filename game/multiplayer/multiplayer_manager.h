#pragma once
// The multiplayer manager (tag "Multiplayer Manager"): created by the boot scene, it lives for
// the whole run and carries the online state. Hosting, joining and the player registry arrive
// with networking; for now it holds what the front end reads.
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/core/teams.h"

namespace game {

class MultiplayerManager final : public engine::Behaviour {
public:
    GameType gameType = GameType::Coop;
    Teams team = Teams::NONE;
    float upTime = 0;      // game time when the manager started
    float lastShown = 0;   // game time the rate prompt was last shown
    std::vector<engine::ObjRef> spawnLocations;  // the online scene's spawn points (its level set-up)
    engine::Asset<engine::Template> playerPrefab;  // the networked player avatar
    int grenadeGroup = 0;  // network groups of the grenades this peer has created
    int stunGroup = 0;

    void awake() override { object().dontDestroyOnLoad(); }
    void start() override { upTime = world().time().time(); }

    static void describe(engine::Describe<MultiplayerManager>& d) {
        d.field("gameType", &MultiplayerManager::gameType)
            .field("team", &MultiplayerManager::team)
            .state("upTime", &MultiplayerManager::upTime)
            .state("lastShown", &MultiplayerManager::lastShown)
            .state("spawnLocations", &MultiplayerManager::spawnLocations)
            .state("playerPrefab", &MultiplayerManager::playerPrefab)
            .state("grenadeGroup", &MultiplayerManager::grenadeGroup)
            .state("stunGroup", &MultiplayerManager::stunGroup);
    }
    static constexpr const char* kType = "MultiplayerManager";
};

}  // namespace game
