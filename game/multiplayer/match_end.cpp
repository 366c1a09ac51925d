// The end of a team match: the winner the server announces 4 s after the end condition, the
// kills it saves to the web service, the ranks it reads back, and what every peer does at
// "MatchEnd". After its 60th match the server ends (its supervisor starts a fresh one).
#include <utility>
#include <vector>

#include "engine/core/world.h"
#include "engine/http/http_client.h"
#include "game/core/player_settings.h"
#include "game/core/web_client.h"
#include "game/multiplayer/master_server_tools.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/multiplayer/tdm_level.h"

namespace game {

using engine::CallMode;
using engine::PeerHandle;

namespace {

constexpr int kMatchesPerServer = 60;

}  // namespace

// A side out and the other standing wins, with the best player; otherwise (the time ran out,
// or both sides fell) nobody does.
void MultiplayerManager::sendMatchEnd() {
    const int swat = aliveTeamPlayers[0], robbers = aliveTeamPlayers[1];
    const std::string best = tdmLevel ? tdmLevel->bestPlayer : std::string("-");
    if (swat <= 0 && robbers >= 1) call("MatchEnd", CallMode::All, {1, best});
    else if (robbers <= 0 && swat >= 1) call("MatchEnd", CallMode::All, {0, best});
    else call("MatchEnd", CallMode::All, {-1, std::string("-")});
}

void MultiplayerManager::MatchEnd(int winner, std::string bPlayer) {
    matchStarted = false;
    gameOverTimer = 0;
    if (server()) {
        serverLog("match end: " + std::string(winner == 0 ? "SWAT" : winner == 1 ? "ROBBER" : "draw") + ", best player " +
                  bPlayer);
        matchEndOnServer();
    } else {
        matchEndOnClient(winner, bPlayer);
    }
    forward("MatchEnd", {winner, std::move(bPlayer)});
}

namespace {
struct KillsToSave {
    std::string id, name;
    int kills = 0;
};
}  // namespace

void MultiplayerManager::matchEndOnServer() {
    std::string ids;
    std::vector<KillsToSave> saves;
    for (PlayersList& p : playersList) {
        ids += p.pId + ",";
        if (p.kills > 0) {
            saves.push_back({p.pId, p.pName, p.kills});
            p.globalKills += p.kills;
            p.kills = 0;
        }
        p.team = Teams::NONE;
        p.spawnCounted = false;
        net().destroyPlayerObjects(p.playerNetwork);
        net().removeRPCs(p.playerNetwork);
    }
    ++matchesWon;
    const bool last = matchesWon >= kMatchesPerServer;
    // The kills are stored before the ranks are read back, so the badges show this match's;
    // the last match's posts finish before the server ends.
    spawn([](MultiplayerManager& m, std::vector<KillsToSave> posts, std::string list, bool end) -> engine::Routine {
        for (const KillsToSave& k : posts) co_await m.SaveKills(k.id, k.name, k.kills);
        if (end) {
            co_await engine::wait(1);  // "MatchEnd" reaches the clients first
            m.exitServer(ServerExit::TdmMatchLimit);
            co_return;
        }
        if (!list.empty()) co_await m.GetPlayersData(list);
    }(*this, std::move(saves), std::move(ids), last));
}

void MultiplayerManager::matchEndOnClient(int winner, const std::string& bPlayer) {
    if (playerSettings) {
        if (playerSettings->roundsWithoutAds > 0) --playerSettings->roundsWithoutAds;
        playerSettings->isPlaying = false;
    }
    team = Teams::NONE;
    if (tdmLevel) {
        tdmLevel->bestPlayer = bPlayer;
        tdmLevel->MatchEnded(winner);  // the result panel, then the side choice again
    }
    // The bots of a scene have no part between matches.
    for (engine::Object* o : world().findAllWithTag("Enemy")) o->setActive(false);
}

// The reply is not read: a lost post loses those kills for the web service only (they stay in
// globalKills while the server runs).
engine::Routine MultiplayerManager::SaveKills(std::string id, std::string name, int kills) {
    const std::string base = playerSettings ? playerSettings->db_Address : std::string();
    const std::vector<std::string> headers =
        web::serverHeaders(serverId, masterServerTools ? masterServerTools->serverSecret : std::string());
    co_await world().http().postForm(web::killsUrl(base), web::killsForm(id, name, kills), headers);
}

}  // namespace game
