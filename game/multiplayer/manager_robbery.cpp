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

namespace {

// How long the server waits for its own copy of a claimant's avatar to reach the place (its
// updates trail the claim) or for its script to catch up with the claimant's, and how many
// claims of one player it holds at once.
constexpr float kEventClaimHoldSeconds = 2;
constexpr size_t kHeldEventClaimsPerPlayer = 4;

}  // namespace

// A client's player reached a scripted place. On a client: the script goes on from there. On
// the server: the claim is held until the server's script and its copy of the claimant's living
// avatar show it (then it is applied and passed on to every other client), or refused and
// counted when its time is out, so that no client can move a mission's script where its player
// has not been (straight to the win, say).
void MultiplayerManager::ChangeEvent(int ev) {
    if (!server()) {
        forward("ChangeEvent", {ev});
        if (CoopController* c = coopController()) c->changeEvent(ev);
        return;
    }
    const PeerHandle from = net().currentSender();
    const PlayersList* who = GetPlayerInfo(from);
    if (!who) return;
    const auto held = std::count_if(heldEventClaims_.begin(), heldEventClaims_.end(),
                                    [&](const HeldEventClaim& c) { return c.from == from; });
    if (static_cast<size_t>(held) >= kHeldEventClaimsPerPlayer) {
        ++matchRefusals.eventChanges;
        serverLog("event " + std::to_string(ev) + " claimed by " + who->pName + " refused: too many claims at once", from);
        return;
    }
    heldEventClaims_.push_back({from, ev, now() + kEventClaimHoldSeconds});
    judgeEventClaims();
}

void MultiplayerManager::judgeEventClaims() {
    // One decision may make the next one possible (or impossible): claims are judged in order.
    std::vector<HeldEventClaim> claims = std::move(heldEventClaims_);
    heldEventClaims_.clear();
    for (const HeldEventClaim& claim : claims)
        if (!judgeEventClaim(claim, now() >= claim.until)) heldEventClaims_.push_back(claim);
}

bool MultiplayerManager::judgeEventClaim(const HeldEventClaim& claim, bool last) {
    PlayersList* who = GetPlayerInfo(claim.from);
    if (!who) return true;  // he left, and his claim with him
    // Two players at one place at once: the second claim is late, not false, and changes nothing.
    if (std::find(eventsTaken_.begin(), eventsTaken_.end(), claim.ev) != eventsTaken_.end()) return true;
    CoopController* c = matchStarted ? coopController() : nullptr;
    const MPPlayerSettings* body = who->mpPlayerSettings ? who->mpPlayerSettings->getComponent<MPPlayerSettings>() : nullptr;
    const bool alive = who->alive && body && body->currentHealth > 0 && body->currentAnim != MPPlayerSettings::kDead;
    using Claim = CoopController::EventClaim;
    Claim verdict = Claim::NotNext;
    if (c && alive) {
        // Where his last update put him, or where the server's copy has eased to on its way there.
        verdict = c->judgeEventClaim(claim.ev, body->currentPosition);
        if (verdict == Claim::NotThere) verdict = c->judgeEventClaim(claim.ev, body->transform().position());
    }
    if (verdict == Claim::Believed) {
        eventsTaken_.push_back(claim.ev);
        c->changeEvent(claim.ev);
        for (PeerHandle p : net().connections())
            if (p != claim.from) call("ChangeEvent", CallMode::Peer, {claim.ev}, p);
        forward("ChangeEvent", {claim.ev});
        return true;
    }
    if (!last) return false;
    ++matchRefusals.eventChanges;
    const char* why = !c ? "no match is running"
                      : !alive ? "he has no living avatar"
                      : verdict == Claim::NotThere ? "his avatar is not where that event's place is"
                                                   : "the script cannot take that event next";
    serverLog("event " + std::to_string(claim.ev) + " claimed by " + who->pName + " refused: " + why, claim.from);
    return true;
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
