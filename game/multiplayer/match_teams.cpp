// The team match between registration and the avatar standing in it: the side choice, the start
// 5 s after both sides have a player, the spawn indexes and the spawn itself.
#include <set>

#include "engine/core/world.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/multiplayer/tdm_level.h"

namespace game {

using engine::CallMode;
using engine::PeerHandle;

namespace {

constexpr int kTeamSize = 5;        // players a side holds
constexpr float kMatchSeconds = 180;

int sideIndex(Teams t) { return t == Teams::ROBBER ? 1 : 0; }

}  // namespace

void MultiplayerManager::SetPlayerTeam(PeerHandle player, int teamid) {
    PlayersList* requester = server() ? GetPlayerInfo(player) : nullptr;
    if (!requester || teamid < 0 || teamid > 2) return;  // 0 none, 1 SWAT, 2 ROBBER
    const Teams wanted = teamid == 1 ? Teams::SWAT : teamid == 2 ? Teams::ROBBER : Teams::NONE;

    // A side is full with five other players on it; the requester itself never counts, so a
    // player who asks again for the side it is on keeps its place.
    if (wanted != Teams::NONE) {
        int others = 0;
        for (const PlayersList& p : playersList)
            if (p.team == wanted && p.playerNetwork != player) ++others;
        if (others >= kTeamSize) {
            call("TeamFull", CallMode::Peer, {}, player);
            return;
        }
    }
    requester->team = wanted;

    int swat = 0, robbers = 0;
    for (const PlayersList& p : playersList) {
        swat += p.team == Teams::SWAT;
        robbers += p.team == Teams::ROBBER;
    }
    call("Client_UpdateTeamsPlayers", CallMode::Others,
         {GetCopPlayers(), GetRobberPlayers(), matchStarted ? 1 : 0, kMatchSeconds - (now() - gameOverTimer), 0});
    if (!matchStarted && swat > 0 && robbers > 0) startTdmTimer = now();
}

void MultiplayerManager::TeamFull() {
    if (!server() && tdmLevel) tdmLevel->TeamFull();
    forward("TeamFull");
}

// Both sides have had a player for 5 s: the match starts with every player who has a side.
void MultiplayerManager::startTdmMatch() {
    startTdmTimer = -1;
    int swat = 0, robbers = 0;
    for (const PlayersList& p : playersList) {
        swat += p.team == Teams::SWAT;
        robbers += p.team == Teams::ROBBER;
    }
    if (swat < 1 || robbers < 1) return;  // the next side change sets the timer again
    matchStarted = true;
    gameOverTimer = now();
    copsSpawns = robbersSpawns = 0;
    aliveTeamPlayers = {0, 0};
    for (PlayersList& p : playersList) {
        p.alive = p.team != Teams::NONE;
        p.kills = 0;
        p.spawnCounted = false;
        p.droneGranted = false;
    }
    serverLog("team match start: " + std::to_string(swat) + " SWAT, " + std::to_string(robbers) + " robbers");
    call("StartMatch", CallMode::Others, {static_cast<int>(kMatchSeconds)});
}

void MultiplayerManager::startTdmMatchOnClient(int secondsLeft) {
    matchStarted = true;
    gameOverTimer = now() - (kMatchSeconds - static_cast<float>(secondsLeft));
    if (tdmLevel) tdmLevel->MatchStarted(team != Teams::NONE);
    if (team == Teams::NONE) return;  // the screen shows the wait for the next match
    inactivity = now();
    call("RequestSpawn", CallMode::Server, {net().me()});
}

void MultiplayerManager::RequestSpawn(PeerHandle player) {
    PlayersList* p = server() ? GetPlayerInfo(player) : nullptr;
    if (!p || gameType != GameType::TDM || p->team == Teams::NONE) return;
    // One life a match: a player who fell, or who chose a side after the start, waits.
    if (!matchStarted || !p->alive || p->spawnCounted) return;
    int& next = p->team == Teams::SWAT ? copsSpawns : robbersSpawns;
    call("SetPlayerSpawn", CallMode::Peer, {next}, player);
    ++next;
}

void MultiplayerManager::SetPlayerSpawn(int spawn) {
    mySpawn = spawn;
    forward("SetPlayerSpawn", {spawn});
    if (gameType == GameType::TDM && !server()) SpawnPlayer();
}

void MultiplayerManager::SpawnPlayer() {
    engine::Object* avatar = nullptr;
    if (gameType == GameType::TDM) {
        if (team == Teams::NONE) return;
        const auto& prefab = tdmPlayerPrefabs[static_cast<size_t>(sideIndex(team))];
        const auto& spawns = tdmSpawnLocations[static_cast<size_t>(sideIndex(team))];
        if (!prefab || spawns.empty() || mySpawn < 0) return;
        // Every life asks for the next index, so a long match goes round the spawn points.
        const engine::ObjRef& at = spawns[static_cast<size_t>(mySpawn) % spawns.size()];
        if (!at) return;
        avatar = net().instantiate(*prefab.get(), at->transform.position(), at->transform.rotation(), 0);
    } else {
        if (!playerPrefab || mySpawn < 0 || mySpawn >= static_cast<int>(spawnLocations.size()) || !spawnLocations[static_cast<size_t>(mySpawn)])
            return;
        avatar = net().instantiate(*playerPrefab.get(), spawnLocations[static_cast<size_t>(mySpawn)]->transform.position(),
                                   engine::kIdentity, 0);
    }
    if (!avatar) return;
    if (auto* view = avatar->getComponent<engine::NetworkView>()) call("OnPlayerSpawned", CallMode::All, {view->viewID});
}

void MultiplayerManager::OnPlayerSpawned(engine::ViewId viewID) {
    forward("OnPlayerSpawned", {viewID});
    engine::NetworkView* view = net().find(viewID);
    if (gameType != GameType::TDM) {
        if (view) botsMeetAvatar(view->object());
        return;
    }
    if (!server()) {
        if (view && view->owner == net().me() && tdmLevel) tdmLevel->OwnAvatarSpawned();
        return;
    }
    // Only the owner announces its avatar, and each avatar counts once.
    if (!view || view->owner != net().currentSender()) return;
    PlayersList* p = GetPlayerInfo(view->owner);
    if (!p || p->team == Teams::NONE || p->spawnCounted || p->mpPlayerSettings.get() != &view->object()) return;
    p->spawnCounted = true;
    ++aliveTeamPlayers[static_cast<size_t>(sideIndex(p->team))];
    if (view->owner == rewardDrone) {
        p->droneGranted = true;  // one drone for this life
        net().rpc(*view, "RewardDrone", CallMode::Peer, {}, false, view->owner);
    }
}

}  // namespace game
