// The co-operative robbery events: a player reaching a scripted place ("ChangeEvent"), the bots
// of a script event ("EnableAIRPC"), the vault that robs only with every living player inside,
// and the jewellery shop's and the betting centre's moments, each handed to the mission side
// that runs the match (CoopController).
#include <algorithm>

#include "engine/core/world.h"
#include "game/multiplayer/coop_controller.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/player/mp_player_settings.h"

namespace game {

using engine::CallMode;
using engine::PeerHandle;

void MultiplayerManager::ChangeEvent(int ev) {
    forward("ChangeEvent", {ev});
    if (CoopController* c = coopController()) c->changeEvent(ev);
}

void MultiplayerManager::EnableAIRPC(int tmpEvent) {
    forward("EnableAIRPC", {tmpEvent});
    // Only the server decides which bots wake; a client's copy of this call is refused by the
    // catalogue, and the server's own EnableAI sends it.
    if (server()) return;
    if (CoopController* c = coopController()) c->EnableAI(tmpEvent);
}

// ---- the vault ---------------------------------------------------------------------------------

int MultiplayerManager::countPlayersInSafe() const {
    return static_cast<int>(std::count_if(playersList.begin(), playersList.end(), [](const PlayersList& p) {
        return p.inSafe && p.alive && p.mpPlayerSettings;
    }));
}

// The vault counts players, not messages: each report is the sender's own, a player who is in
// already (or has no living avatar, or stands nowhere near the vault) changes nothing, and the
// money starts when the last living player is inside.
void MultiplayerManager::OnPlayerEnterSafe() {
    forward("OnPlayerEnterSafe");
    if (!server()) return;
    PlayersList* who = GetPlayerInfo(net().currentSender());
    const CoopController* c = coopController();
    engine::Object* avatar = who ? who->mpPlayerSettings.get() : nullptr;
    const auto* body = avatar ? avatar->getComponent<MPPlayerSettings>() : nullptr;
    // Where the avatar is by its owner's last stream (the server's copy eases toward it).
    if (!who || !matchStarted || !who->alive || !body || body->currentHealth <= 0 || !c ||
        !c->nearVault(body->currentPosition)) {
        ++safeRefused;
        serverLog("a vault report from peer " + std::to_string(net().currentSender().id) + " was refused",
                  net().currentSender());
        return;
    }
    if (who->inSafe) return;
    who->inSafe = true;
    playersInSafe = countPlayersInSafe();
    if (playersInSafe == connectedPlayers || playersInSafe == alivePlayers) call("StartRobbery", CallMode::All);
}

void MultiplayerManager::OnPlayerExitSafe() {
    forward("OnPlayerExitSafe");
    if (!server()) return;
    PlayersList* who = GetPlayerInfo(net().currentSender());
    if (!who) {
        ++safeRefused;
        return;
    }
    // Leaving is believed from anywhere: it can only stop the money.
    who->inSafe = false;
    playersInSafe = countPlayersInSafe();
    call("StopRobbery", CallMode::All);
}

void MultiplayerManager::StartRobbery() {
    forward("StartRobbery");
    if (CoopController* c = coopController()) c->robberyEvent("StartRobbery");
}

void MultiplayerManager::StopRobbery() {
    forward("StopRobbery");
    if (CoopController* c = coopController()) c->robberyEvent("StopRobbery");
}

// ---- the jewellery shop and the betting centre -----------------------------------------------------

void MultiplayerManager::StartJewelryRobbery() {
    forward("StartJewelryRobbery");
    if (CoopController* c = coopController()) c->robberyEvent("StartJewelryRobbery");
    if (server()) call("StartJewelryRobbery", CallMode::Others);
}

void MultiplayerManager::StealJewelryI() {
    forward("StealJewelryI");
    if (CoopController* c = coopController()) c->robberyEvent("StealJewelryI");
}

void MultiplayerManager::StartJewelryAssault() {
    forward("StartJewelryAssault");
    if (CoopController* c = coopController()) c->robberyEvent("StartJewelryAssault");
}

void MultiplayerManager::CrackBetGlassDoor() {
    forward("CrackBetGlassDoor");
    if (CoopController* c = coopController()) c->robberyEvent("CrackBetGlassDoor");
    if (server()) call("CrackBetGlassDoor", CallMode::Others);
}

void MultiplayerManager::OpenSecondDoor() {
    forward("OpenSecondDoor");
    if (CoopController* c = coopController()) c->robberyEvent("OpenSecondDoor");
}

void MultiplayerManager::StartUnlockingI() {
    forward("StartUnlockingI");
    if (CoopController* c = coopController()) c->robberyEvent("StartUnlockingI");
}

}  // namespace game
