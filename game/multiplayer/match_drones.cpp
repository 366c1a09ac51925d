// The reward drone in a running team match, on the server: who may create one, the hits
// claimed on it, and the kill of the player who shot it down.
//
// A drone is created by its pilot's client, so the server screens the creation before any peer
// sees it: only a player whose living avatar was sent "RewardDrone", once per grant. A hit on a
// drone ("DamageDrone") is checked as a hit on a player is: a registered shooter with a living
// avatar, no more than one shot of what he fires (the drone gun's 15 while his own drone
// flies), one hit per fire interval. A hit by the drone's own side is dropped without a
// refusal, as the team's hits on players are. What is refused changes nothing and is counted.
#include "engine/core/world.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/player/drone_controller.h"

namespace game {

using engine::PeerHandle;

bool MultiplayerManager::flyingDrone(const PlayersList& shooter) {
    const DroneController* d = shooter.drone ? shooter.drone->getComponent<DroneController>() : nullptr;
    return d && !d->isDown();
}

bool MultiplayerManager::droneCreationAllowed(PeerHandle from, std::string& why) {
    PlayersList* p = gameType == GameType::TDM ? GetPlayerInfo(from) : nullptr;
    if (!p) why = "a drone outside a team match";
    else if (!p->droneGranted) why = "a drone without a grant";
    else if (!matchStarted || !p->alive || !p->mpPlayerSettings) why = "a drone without a living avatar";
    else return true;
    ++matchRefusals.droneCreations;
    serverLog("drone of peer " + std::to_string(from.id) + " refused: " + why, from);
    return false;
}

void MultiplayerManager::droneCreated(PeerHandle owner, engine::Object& drone) {
    PlayersList* p = GetPlayerInfo(owner);
    if (!p) return;
    p->droneGranted = false;  // one drone per grant
    p->drone = &drone;
    serverLog(p->pName + " launched a drone", owner);
}

bool MultiplayerManager::droneHitAllowed(PeerHandle issuer, PeerHandle owner, float damage) {
    PlayersList* shooter = gameType == GameType::TDM ? GetPlayerInfo(issuer) : nullptr;
    PlayersList* pilot = shooter ? GetPlayerInfo(owner) : nullptr;
    if (!shooter) return false;
    if (!matchStarted || !pilot) return refuseDamage(*shooter, &MatchRefusals::victimOutOfMatch, false, "no match for the drone"), false;
    if (!shooterMayClaim(*shooter, damage)) return false;
    if (now() - shooter->lastShoot < shooterFireInterval(*shooter)) return false;
    shooter->lastShoot = now();
    return shooter->team != pilot->team;
}

void MultiplayerManager::GiveDroneKill(PeerHandle player) {
    PlayersList* p = server() ? GetPlayerInfo(player) : nullptr;
    if (!p) return;
    ++p->kills;
    serverLog(p->pName + " shot down a drone", player);
}

}  // namespace game
