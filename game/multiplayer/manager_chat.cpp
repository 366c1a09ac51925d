// The manager's chat and kick vote: the relay of player lines and system lines, team lines to
// the team only, the kick list, the vote and its thresholds. The server writes who said a line
// and keys a vote to the registry, so nothing a client writes can speak for someone else.
#include <algorithm>

#include "engine/core/world.h"
#include "game/multiplayer/chat.h"
#include "game/multiplayer/lobby.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/multiplayer/tdm_level.h"

namespace game {

using engine::CallMode;
using engine::PeerHandle;

namespace {

constexpr const char* kSwatMarker = " <color=blue>(team)</color>";
constexpr const char* kRobberMarker = " <color=red>(team)</color>";
constexpr float kKickedCloseDelay = 2;  // seconds a kicked client has to leave by itself

// A line in the log: no control characters, so a line cannot forge another.
std::string printable(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return s;
}

std::string handleText(PeerHandle p) { return std::to_string(p.id); }

}  // namespace

Chat* MultiplayerManager::chatOf(int chatid) const {
    if (chatid == 2) return chat ? chat->getComponent<Chat>() : nullptr;
    if (chatid == 1 && lobby) return world().findComponent<Chat>();
    return nullptr;
}

void MultiplayerManager::chatLine(int chatid, const std::string& text, int color) {
    if (chatid != 1 && chatid != 2) return;
    // Every line is kept in the record too, so that a run without a chat on screen still says
    // what it was told.
    world().log().record("chat " + std::to_string(chatid) + " " + std::to_string(color) + " " + printable(text));
    if (addChatLine) addChatLine(chatid, text, color);
    if (Chat* c = chatOf(chatid)) c->AddChatLine(text, chatColour(color));
}

std::string MultiplayerManager::relayedLine(const std::string& text, const char* marker) {
    const PlayersList* sender = GetPlayerInfo(net().currentSender());
    if (!sender) {
        ++chatRefused;
        return {};
    }
    const std::string body = chatBody(text, sender->pName);
    std::string why;
    if (hasMarkup(body)) why = "markup";
    else if (engine::cutToCharacters(body, kChatBodyLimit) != body) why = "too long";
    else if (body.empty()) why = "empty";
    else if (!chatRateLimit.allow(sender->playerNetwork.id, now())) why = "too many lines";
    if (!why.empty()) {
        ++chatRefused;
        serverLog("chat line of " + sender->pName + " dropped: " + why, sender->playerNetwork);
        return {};
    }
    return withoutMarkup(sender->pName) + marker + ": " + body;
}

void MultiplayerManager::OnPlayerSendChatMessage(int chatid, std::string text) {
    if (!server() || (chatid != 1 && chatid != 2)) return;
    const std::string line = relayedLine(text, "");
    if (!line.empty()) SendChatMessageToAll(chatid, line, 1);
}

void MultiplayerManager::OnReceiveChatMessage(int chatid, std::string text, int color) { chatLine(chatid, text, color); }

void MultiplayerManager::OnPlayerSendTeamMessage(int chatid, std::string text, int tmpteam) {
    if (!server() || (chatid != 1 && chatid != 2)) return;
    // A team line goes from a player on that team to that team's players only.
    const PlayersList* sender = GetPlayerInfo(net().currentSender());
    if (!sender || sender->team == Teams::NONE || teamCode(sender->team) != tmpteam) {
        ++chatRefused;
        return;
    }
    const Teams side = sender->team;
    const std::string line = relayedLine(text, side == Teams::SWAT ? kSwatMarker : kRobberMarker);
    if (line.empty()) return;
    for (const PlayersList& p : playersList)
        if (p.team == side) call("OnReceiveTeamMessage", CallMode::Peer, {chatid, line, 1, tmpteam}, p.playerNetwork);
}

void MultiplayerManager::OnReceiveTeamMessage(int chatid, std::string text, int color, int tmpteam) {
    if (server() || teamCode(team) != tmpteam || tmpteam == 0) return;
    chatLine(chatid, text, color);
}

// ---- the kick list and the vote ----

void MultiplayerManager::RequestPlayers(PeerHandle player) {
    if (!server()) return;
    if (!GetPlayerInfo(player)) {
        ++voteRefused;
        return;
    }
    std::string list;
    for (const PlayersList& p : playersList)
        if (p.playerNetwork != player) list += stripName(p.pName) + "," + handleText(p.playerNetwork) + ";";
    call("SendPlayers", CallMode::Peer, {list}, player);
}

void MultiplayerManager::SendPlayers(std::string ret) {
    if (!server() && tdmLevel) tdmLevel->ShowPlayersToKick(ret);
    forward("SendPlayers", {std::move(ret)});
}

void MultiplayerManager::StartKick(PeerHandle starter, std::string player) {
    if (!server()) return;
    const PlayersList* from = GetPlayerInfo(starter);
    if (!from || gameType != GameType::TDM) {
        ++voteRefused;
        return;
    }
    if (totalVotes != 0) {
        call("OnReceiveChatMessage", CallMode::Peer, {2, std::string("请稍等 untill current vote end"), 1}, starter);
        return;
    }
    // The vote is on a registered player: the handle text only finds the entry.
    const PlayersList* target = nullptr;
    for (const PlayersList& p : playersList)
        if (handleText(p.playerNetwork) == player) target = &p;
    if (!target) {
        ++voteRefused;
        return;
    }
    kickTime = now();
    proVotes = totalVotes = 1;  // the starter's own
    kickTarget = target->playerNetwork;
    kickTargetId = target->pId;
    kickVoterPeers = {starter.id};
    kickVoterIds.clear();
    if (!from->pId.empty()) kickVoterIds.push_back(from->pId);
    kickPlayer = handleText(target->playerNetwork);
    serverLog(from->pName + " started a kick vote on " + target->pName, starter);
    call("AskVotes", CallMode::Others, {starter, target->playerNetwork, target->pName});
    call("OnReceiveChatMessage", CallMode::Peer, {2, std::string("Kick Vote started!"), 3}, starter);
}

void MultiplayerManager::AskVotes(PeerHandle starter, PeerHandle kplayer, std::string name) {
    if (!server() && tdmLevel) tdmLevel->ShowVote(starter, kplayer, name);
    forward("AskVotes", {starter, kplayer, std::move(name)});
}

void MultiplayerManager::PlayerVote(int vote) {
    if (!server()) return;
    const PeerHandle from = net().currentSender();
    const PlayersList* voter = GetPlayerInfo(from);
    const bool again = std::find(kickVoterPeers.begin(), kickVoterPeers.end(), from.id) != kickVoterPeers.end() ||
                       (voter && !voter->pId.empty() &&
                        std::find(kickVoterIds.begin(), kickVoterIds.end(), voter->pId) != kickVoterIds.end());
    if (!voter || totalVotes == 0 || from == kickTarget || again) {
        ++voteRefused;
        return;
    }
    kickVoterPeers.push_back(from.id);
    if (!voter->pId.empty()) kickVoterIds.push_back(voter->pId);
    if (vote == 1) ++proVotes;
    ++totalVotes;

    const int n = connectedPlayers;
    if (kickVotePasses(proVotes, n)) {
        const PeerHandle target = kickTarget;
        const std::string targetId = kickTargetId;
        SendChatMessageToAll(2, "Kick vote passed!", 3);
        call("HideVoting", CallMode::Others);
        if (!targetId.empty() && std::find(kickedPlayers.begin(), kickedPlayers.end(), targetId) == kickedPlayers.end())
            kickedPlayers.push_back(targetId);
        clearKickVote();
        if (const PlayersList* p = GetPlayerInfo(target)) {
            serverLog(p->pName + " kicked by vote", target);
            call("KickPlayerFromVote", CallMode::Peer, {}, target);
            spawn(closeKickedPlayer(target));
        }
        return;
    }
    // Everyone who may vote has voted (the target is never asked), or as many as are connected.
    int voters = 0;
    for (const PlayersList& p : playersList) voters += p.playerNetwork != kickTarget;
    if (totalVotes >= n || totalVotes >= voters) {
        clearKickVote();
        SendChatMessageToAll(2, "Kick Vote failed!", 2);
        call("HideVoting", CallMode::Others);
    }
}

// A kicked client that does not leave by itself is closed.
engine::Routine MultiplayerManager::closeKickedPlayer(PeerHandle peer) {
    co_await engine::wait(kKickedCloseDelay);
    const auto open = net().connections();
    if (std::find(open.begin(), open.end(), peer) == open.end()) co_return;
    net().closeConnection(peer, true);
}

void MultiplayerManager::clearKickVote() {
    proVotes = totalVotes = 0;
    kickTime = 0;
    kickPlayer.clear();
    kickTarget = {};
    kickTargetId.clear();
    kickVoterPeers.clear();
    kickVoterIds.clear();
}

void MultiplayerManager::HideVoting() {
    if (!server() && tdmLevel) tdmLevel->HideVotePanel();
    forward("HideVoting");
}

}  // namespace game
