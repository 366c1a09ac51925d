/*
 * Connects an online mission scene to the multiplayer manager, which both behaviours look up by
 * tag when they start. One fills the manager with the scene's spawn points and player template;
 * the other reads the team from it to switch on that side's objects and to route chat. Without a
 * manager, both do nothing.
 */
#include "game/missions/level_settings.h"

#include "engine/core/world.h"
#include "engine/net/network.h"
#include "game/missions/online_mission.h"

namespace game {

namespace {
MultiplayerManager* findManager(engine::World& w) {
    engine::Object* o = w.findWithTag("Multiplayer Manager");
    return o ? o->getComponent<MultiplayerManager>() : nullptr;
}
}  // namespace

void LevelSettings::start() {
    multiplayerManager = findManager(world());
    if (!multiplayerManager) return;
    // Emptied first, so the list holds only objects found here; with an empty spawn tag it stays
    // empty.
    multiplayerManager->spawnLocations.clear();
    if (!spawnTag.empty())
        for (engine::Object* o : world().findAllWithTag(spawnTag)) multiplayerManager->spawnLocations.emplace_back(o);
    multiplayerManager->playerPrefab = mpPlayer;
    // Each client creates its own avatar over the network: the server lets this scene's in.
    if (world().part<engine::Network>().isServer()) multiplayerManager->allowSceneTemplates();
}

void CoopLocation::start() {
    multiplayerManager = findManager(world());
    if (!multiplayerManager) return;
    auto on = [](const engine::ObjRef& o) {
        if (o) o->setActive(true);
    };
    // The team is read once, at start, so it must be set by then; a later change switches nothing.
    if (multiplayerManager->team == Teams::SWAT) {
        on(copMission);
        on(copsUI);
        on(copSettings);
    } else if (multiplayerManager->team == Teams::ROBBER) {
        on(robberMission);
        on(robbersUI);
        on(robberSettings);
    }
}

void CoopLocation::SendChatMessageToServer() {
    if (!multiplayerManager) return;
    // Any other team gives an empty reference, and no message is sent.
    const engine::ObjRef& side = multiplayerManager->team == Teams::SWAT     ? copSettings
                                 : multiplayerManager->team == Teams::ROBBER ? robberSettings
                                                                             : engine::ObjRef();
    if (OnlineMission* mission = side ? side->getComponent<OnlineMission>() : nullptr) mission->SendChatMessageToServer();
}

}  // namespace game
