// A co-operative match between the players and the server's bots: where the bots find their
// places, their targets and the damage they deal; the players' hits on bots; deaths and the loss
// when nobody is left alive.
//
// Hits on a bot are applied first by the peer whose player dealt them, then the server decides
// for everyone else: a claimed hit ("DamageAI") is refused, counted and changes nothing when it
// asks for more than one shot of the sender's weapon or one grenade can deal, when the sender
// has no living avatar, or when it names no bot of the other side; otherwise the server applies
// it to its own copy and passes it to the other clients. Only the server hurts players for bots.
#include <algorithm>

#include "engine/core/world.h"
#include "game/core/player_settings.h"
#include "game/multiplayer/coop_controller.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/player/mp_player_settings.h"
#include "game/player/online_bot.h"

namespace game {

using engine::CallMode;
using engine::PeerHandle;

namespace {

// A fragmentation grenade at the centre of its blast; a claim may be one of those.
constexpr float kGrenadeMost = 130;
// The longest hit reaction a hit can cost a bot: a shotgun pellet's (a bullet's is 0.1, a
// grenade's 0); a longer one would hold a bot still on every peer.
constexpr float kLongestRecovery = 1;
constexpr float kLossDelay = 4;  // from the last death to the game over

OnlineBot* botBehind(engine::Object& hit) {
    for (engine::Object* o = &hit; o; o = o->parent())
        if (auto* bot = o->getComponent<OnlineBot>()) return bot;
    return nullptr;
}

OnlineBot* botAt(const std::vector<engine::ObjRef>& bots, int id) {
    if (id < 0 || id >= static_cast<int>(bots.size()) || !bots[static_cast<size_t>(id)]) return nullptr;
    return bots[static_cast<size_t>(id)]->getComponent<OnlineBot>();
}

MPPlayerSettings* avatarOf(const PlayersList& p) {
    return p.mpPlayerSettings ? p.mpPlayerSettings->getComponent<MPPlayerSettings>() : nullptr;
}

}  // namespace

// ---- the bots' places and targets -----------------------------------------------------------------

std::vector<engine::ObjRef>* MultiplayerManager::enemyBotPlaces() {
    CoopController* c = gameType == GameType::Coop ? coopController() : nullptr;
    return c ? c->enemyBotPlaces() : nullptr;
}

void MultiplayerManager::botRegistered(int index, engine::Object& bot) {
    if (CoopController* c = coopController()) c->botRegistered(index, bot);
}

void MultiplayerManager::botsReceived() {
    if (!net().isClient()) return;
    const std::string name = playerSettings ? playerSettings->multiplayerName : std::string();
    call("PlayerReady", CallMode::Server, {1, name, net().me(), kBotsReady});
}

void MultiplayerManager::SetEnemy(int player, int id) {
    if (OnlineBot* bot = botAt(mpAI, id)) bot->SetEnemy(player);
}

void MultiplayerManager::HideEnemy(int id) {
    if (OnlineBot* bot = botAt(mpAI, id)) bot->HideEnemy();
}

void MultiplayerManager::botsMeetAvatar(engine::Object& avatar) {
    if (!avatar.getComponent<MPPlayerSettings>()) return;  // only a player's avatar is a target
    for (const engine::ObjRef& ref : mpAI)
        if (OnlineBot* bot = ref ? ref->getComponent<OnlineBot>() : nullptr) bot->AddEnemy(avatar);
}

// ---- bots hurt players ---------------------------------------------------------------------------

void MultiplayerManager::DamagePlayer(PeerHandle player, float damage) {
    if (!server() || gameType != GameType::Coop) return;
    const PlayersList* p = GetPlayerInfo(player);
    if (!p || !p->alive) return;
    call("UpdatePlayerHealth", CallMode::Peer, {damage}, player);
}

// ---- players hurt bots ---------------------------------------------------------------------------

PlayerController::OnlineSeam::BotHit MultiplayerManager::hitBot(engine::Object& hit, float damage, float revtime) {
    using BotHit = PlayerController::OnlineSeam::BotHit;
    OnlineBot* bot = botBehind(hit);
    if (!bot || !bot->alive()) return BotHit::NoBot;
    if (bot->Team == team) return BotHit::SameTeam;
    bot->GetHit(damage, revtime);
    if (net().isClient()) call("DamageAI", CallMode::Server, {bot->id, damage, revtime});
    return BotHit::Damaged;
}

void MultiplayerManager::grenadeHitBot(engine::Object& hit, float damage) {
    OnlineBot* bot = server() ? botBehind(hit) : nullptr;
    if (!bot || !bot->alive() || bot->Team == team || !(damage > 0)) return;
    bot->GetHit(damage, 0);
    call("DamageAI", CallMode::Others, {bot->id, damage, 0.0f});
    forward("DamageAI", {bot->id, damage, 0.0f});
}

void MultiplayerManager::grenadeStunnedBot(engine::Object& hit, float seconds) {
    OnlineBot* bot = server() ? botBehind(hit) : nullptr;
    if (!bot || !bot->alive() || bot->Team == team) return;
    bot->takeABreak = seconds;  // the clients' copies follow its stream, standing with it
}

void MultiplayerManager::DamageAI(int id, float damage, float revtime) {
    if (!server()) {
        // The server has checked it and passes it on.
        if (net().currentSender() != engine::kServerPeer) return;
        if (OnlineBot* bot = botAt(mpAI, id)) bot->GetHit(damage, revtime);
        forward("DamageAI", {id, damage, revtime});
        return;
    }
    const PeerHandle sender = net().currentSender();
    PlayersList* shooter = gameType == GameType::Coop ? GetPlayerInfo(sender) : nullptr;
    if (!shooter) return;
    using R = MatchRefusals;
    if (!gameStarted) return refuseDamage(*shooter, &R::victimOutOfMatch, false, "no game is running");
    OnlineBot* bot = botAt(mpAI, id);
    if (!bot || bot->Team == team) {
        ++matchRefusals.notAnEnemyBot;  // gone already, or never one to shoot at
        return;
    }
    MPPlayerSettings* avatar = avatarOf(*shooter);
    if (!avatar) return refuseDamage(*shooter, &R::shooterWithoutAvatar, true, "the shooter has no avatar");
    if (!shooter->alive || !(avatar->currentHealth > 0) || avatar->currentAnim == MPPlayerSettings::kDead)
        return refuseDamage(*shooter, &R::deadShooter, false, "the shooter has fallen");
    const float most = std::max(oneShotDamage(*avatar), kGrenadeMost);
    if (!(damage > 0) || damage > most + kDamageSlack || !(revtime >= 0 && revtime <= kLongestRecovery))
        return refuseDamage(*shooter, &R::oversizedDamage, true,
                            "a hit of " + engine::formatFloat(damage) + " on a bot is more than one shot deals");

    bot->GetHit(damage, revtime);
    for (PeerHandle p : net().connections())
        if (p != sender) call("DamageAI", CallMode::Peer, {id, damage, revtime}, p);
    forward("DamageAI", {id, damage, revtime});
}

// ---- deaths and the loss -------------------------------------------------------------------------

void MultiplayerManager::coopPlayerDied(PeerHandle player) {
    if (server()) {
        // The server acts only for a registered player.
        PlayersList* entry = GetPlayerInfo(player);
        if (!entry) return;
        entry->alive = false;
    }
    // Each player dies once a game, however often the report arrives.
    if (std::find(coopDead_.begin(), coopDead_.end(), player.id) != coopDead_.end()) return;
    coopDead_.push_back(player.id);
    alivePlayers = std::max(alivePlayers - 1, 0);
    if (alivePlayers <= 0 && gameOverTimer2 <= 0) gameOverTimer2 = kLossDelay;
    forward("OnPlayerDeath", {player});
}

}  // namespace game
