// The co-operative game between the lobby and the match: the settings every player shares, the
// ready reports of the three kinds, the countdown into the mission's scene, the wait for every
// player and every bot there, and the match's start.
#include <algorithm>
#include <array>

#include "engine/core/world.h"
#include "game/multiplayer/coop_controller.h"
#include "game/multiplayer/lobby.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

using engine::CallMode;
using engine::PeerHandle;

namespace {

constexpr int kCountdownTicks = 11;     // the lines 10 down to 0, a second apart
constexpr float kBotsReadyWait = 3;     // from the last client's bots to "StartMatch"
constexpr int kLobbyChat = 1, kRed = 2, kGreen = 3;

}  // namespace

// ---- the shared settings ---------------------------------------------------------------------

void MultiplayerManager::Client_UpdateGameInfo(std::string cplayers, int cmission, int cteam, std::string aName) {
    // A player's change reaches the server alone (a call from no peer is the server's own).
    const PeerHandle sender = net().currentSender();
    if (server() && sender.id > engine::kServerPeer.id) {
        // The name in the announcement is the one it registered with, the list is the
        // server's own, and the game it changes is one that has not begun.
        const PlayersList* who = GetPlayerInfo(sender);
        if (!who || !lobby || gameStarted || levelLoaded == 2 || coopSceneName(cmission).empty()) {
            serverLog("a settings change from peer " + std::to_string(sender.id) + " was refused", sender);
            return;
        }
        cplayers = "-";
        aName = who->pName;
        call("Client_UpdateGameInfo", CallMode::Others, {cplayers, cmission, cteam, aName});
    }
    if (cplayers != "-") gamePlayers = cplayers;
    if (cmission != -1 && !coopSceneName(cmission).empty()) mission = cmission;
    if (cteam == 2) team = Teams::ROBBER;
    else if (cteam == 1) team = Teams::SWAT;
    if (!gameStarted && lobby) lobby->UpdateGameInfoUI();
    if (aName.empty()) return;
    // A change withdraws every ready: each player agrees to what is now set.
    chatLine(kLobbyChat, "Settings changed by " + aName, kRed);
    if (lobby) lobby->UnReady();
    if (server()) {
        clearReadies();
        gamePlayers = GetLobbyConnectedPlayers();
        call("UpdateConnectedPlayersList", CallMode::Others, {gamePlayers});
    }
}

void MultiplayerManager::Client_UpdateGameInfo2(int mode) {
    // Only the lobby changes the mode: once the game has left it, it keeps the one it began with.
    if (!lobby || gameStarted || levelLoaded == 2) return;
    if (mode == 1 || mode == 2) coopMode = mode;
    if (!gameStarted && lobby) lobby->UpdateGameInfoUI();
}

void MultiplayerManager::UpdateConnectedPlayersList(std::string cplayers) {
    if (server()) return;
    gamePlayers = std::move(cplayers);
    if (!gameStarted && lobby) lobby->UpdateGameInfoUI();
}

// Each kind of report belongs to one stretch of the game; one sent outside it would start what
// is not due (a lobby ready in the scene would start the match at once).
bool MultiplayerManager::readyKindDue(int type) const {
    switch (type) {
        case kLobbyReady: return !gameStarted && levelLoaded != 2;
        case kSceneReady: return gameStarted && !matchStarted;
        case kBotsReady: return matchStarted && serverTimeout <= 0;
        default: return false;
    }
}

void MultiplayerManager::clearReadies() {
    readyPlayers = 0;
    for (PlayersList& p : playersList) {
        p.ready = false;
        p.readyCounted = 0;
    }
}

// ---- ready ---------------------------------------------------------------------------------

void MultiplayerManager::PlayerReady(int readyi, std::string pname, PeerHandle player, int type) {
    PlayersList* entry = server() ? GetPlayerInfo(player) : nullptr;
    if (!entry || !readyKindDue(type)) return;
    // The lines name the player as it registered, whatever the call says.
    (void)pname;
    const std::string name = entry->pName;
    const bool lobbyButton = type == kLobbyReady;
    if (readyi == 1) {
        // A player counts once per kind: a report sent twice is not a second player.
        if (entry->readyCounted == type) return;
        if (lobbyButton) SendChatMessageToAll(kLobbyChat, name + " is ready to play!", kGreen);
        if (type == kSceneReady) {
            const auto first = std::find_if(playersList.begin(), playersList.end(),
                                            [&](const PlayersList& p) { return p.playerNetwork == player; });
            call("SetPlayerSpawn", CallMode::Peer, {static_cast<int>(first - playersList.begin())}, player);
        }
        entry->ready = true;
        entry->readyCounted = type;
        if (lobbyButton) {
            gamePlayers = GetLobbyConnectedPlayers();
            call("UpdateConnectedPlayersList", CallMode::Others, {gamePlayers});
        }
        ++readyPlayers;
        CheckReadyPlayers(type);
        return;
    }
    // Not ready any more: only a ready of this kind can be taken back.
    if (entry->readyCounted != type) return;
    if (lobbyButton) SendChatMessageToAll(kLobbyChat, name + " is not ready anymore.", kRed);
    entry->ready = false;
    entry->readyCounted = 0;
    gamePlayers = GetLobbyConnectedPlayers();
    call("UpdateConnectedPlayersList", CallMode::Others, {gamePlayers});
    --readyPlayers;
}

// ---- the start -------------------------------------------------------------------------------

CoopController* MultiplayerManager::coopController() const {
    static constexpr int kMissions = 6;
    const std::array<const engine::ObjRef*, kMissions> cops{&bankRobberyCop,   &casinoRobberyCop, &cityRobberyCop,
                                                            &museumRobberyCop, &bankRobbery2Cop,  &betRobberyCop};
    const std::array<const engine::ObjRef*, kMissions> robbers{&bankRobberyRobber,   &casinoRobberyRobber,
                                                               &cityRobberyRobber,   &museumRobberyRobber,
                                                               &bankRobbery2Robber,  &betRobberyRobber};
    if (mission < 1 || mission > kMissions || team == Teams::NONE) return nullptr;
    const engine::ObjRef& holder = *(team == Teams::SWAT ? cops : robbers)[static_cast<size_t>(mission - 1)];
    if (!holder) return nullptr;
    for (const auto& component : holder->components())
        if (auto* controller = dynamic_cast<CoopController*>(component.get())) return controller;
    return nullptr;
}

void MultiplayerManager::PrepareToStartCoopGame(int type) {
    if (type == kLobbyReady || type == kBotsReady) {
        startCoopTimer = now();
        if (type == kBotsReady && team == Teams::SWAT)
            if (CoopController* c = coopController()) c->EnableAI(1);
    } else if (type == kSceneReady) {
        if (matchStarted) return;  // every report in, and the forced start after them
        connectedPlayers = readyPlayers;
        // The players stay ready (a ready player who leaves is no longer counted); the count
        // starts again for the bots' reports.
        readyPlayers = 0;
        for (PlayersList& p : playersList) p.readyCounted = 0;
        matchStarted = true;
        if (CoopController* c = coopController()) c->CreateMultiplayerAI();
    }
}

bool MultiplayerManager::coopStartSequence() {
    if (gameStarted) {
        // The players have their bots: the match starts three seconds later.
        if (now() - startCoopTimer < kBotsReadyWait) return false;
        startCoopTimer = -1;
        alivePlayers = connectedPlayers;
        serverTimeout = now();
        call("StartMatch", CallMode::All, {alivePlayers});
        return false;
    }
    const char* stop = readyPlayers < connectedPlayers ? "The start delayed until all players are ready!"
                       : connectedPlayers < 2          ? "Two or more players needed to start the game!"
                                                       : nullptr;
    if (stop) {
        SendChatMessageToAll(kLobbyChat, stop, kRed);
        startCoopTimer = -1;
        startCoopStep = 0;
        return true;
    }
    if (startCoopStep < kCountdownTicks && now() - startCoopTimer >= 1) {
        startCoopTimer = now();
        SendChatMessageToAll(kLobbyChat, "The game will start in " + std::to_string(10 - startCoopStep) + " seconds!", kRed);
        ++startCoopStep;
    }
    if (startCoopStep == kCountdownTicks) {
        startCoopTimer = -1;
        startCoopStep = 0;
        call("LoadCoopLevel", CallMode::All, {coopSceneName(mission), lastLevelPrefix + 1});
    }
    return false;
}

void MultiplayerManager::UpdateTimeUA(int time) {
    if (server()) return;
    lastTimeUA = timeUntilAutostart;
    timeUntilAutostart = time;
}

void MultiplayerManager::startCoopMatch(int aplayers) {
    gameStarted = true;
    alivePlayers = aplayers;
    matchStarted = true;
    if (CoopController* c = coopController()) c->matchStarted();
    if (server()) {
        for (PlayersList& p : playersList) p.alive = true;
        return;
    }
    // The cops of the casino, the street, the museum and the betting centre come in later,
    // when their mission's script brings them.
    if (team == Teams::ROBBER || mission == 1 || mission == 5) SpawnPlayer();
}

}  // namespace game
