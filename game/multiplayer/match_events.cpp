// A running team match on the server: hits between players, deaths and kill credit, the best
// player, the end conditions, and the expulsion of cheaters.
//
// Clients claim their hits ("DamageTDMPlayer", and "DamageDrone" on a drone, match_drones.cpp)
// and report their own deaths ("OnPlayerDeath");
// the server believes neither blindly. A claim is refused, counted and changes nothing when it
// asks for more than one shot of the shooter's weapon can deal, when the shooter has no living
// avatar, or when the victim is not an avatar in the match; the refusals that honest play can
// never produce are strikes, and past damageStrikesBeforeKick of them the shooter is expelled.
// The server also keeps each avatar's health from the hits it forwarded (a team match has no
// regeneration), so a client that ignores its damage still dies when that account runs out.
#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/multiplayer/tdm_level.h"
#include "game/player/mp_player_settings.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"

namespace game {

using engine::CallMode;
using engine::PeerHandle;

namespace {

constexpr int kShotgunPellets = 5;
// What incendiary bullets add to a ray's damage (the fraction marks it as fire).
constexpr float kFireBonus = 15.1f;
constexpr int kOrange = 5;

size_t sideIndex(Teams t) { return t == Teams::ROBBER ? 1 : 0; }

MPPlayerSettings* avatarOf(const PlayersList& p) {
    return p.mpPlayerSettings ? p.mpPlayerSettings->getComponent<MPPlayerSettings>() : nullptr;
}

}  // namespace

// The most one shot of the avatar's weapon in hand can deal: every pellet of a shotgun, each
// with incendiary bullets. An avatar without the player's weapon records may deal a life.
float MultiplayerManager::oneShotDamage(const MPPlayerSettings& avatar) {
    const auto* controller = avatar.object().getComponent<PlayerController>();
    const int i = avatar.currentWeaponIndex;
    if (!controller || i < 0 || i >= static_cast<int>(controller->weaponList.size())) return 100;
    const WeaponInfo& w = controller->weaponList[static_cast<size_t>(i)];
    return static_cast<float>(w.isShotgun ? kShotgunPellets : 1) * (w.weaponDamage + kFireBonus);
}

int MultiplayerManager::GetRankByKills(int kills) { return kills / 50 + 1; }

// ---- hits ------------------------------------------------------------------------------------

void MultiplayerManager::DamageTDMPlayer(PeerHandle me, engine::ViewId playerview, float damage) {
    if (!server()) {
        // The shooter's peer: the server decides.
        if (net().isClient()) call("DamageTDMPlayer", CallMode::Server, {me, playerview, damage});
        return;
    }
    PlayersList* shooter = gameType == GameType::TDM ? GetPlayerInfo(me) : nullptr;
    if (!shooter) return;
    engine::NetworkView* view = nullptr;
    if (!victimOfClaim(*shooter, playerview, view)) return;
    if (!shooterMayClaim(*shooter, damage)) return;
    UpdatePlayerHealthTDM(me, view->owner, damage);
}

bool MultiplayerManager::shooterMayClaim(PlayersList& shooter, float damage) {
    using R = MatchRefusals;
    MPPlayerSettings* shooterAvatar = avatarOf(shooter);
    if (!shooterAvatar) return refuseDamage(shooter, &R::shooterWithoutAvatar, true, "the shooter has no avatar"), false;
    if (!shooter.alive || shooter.health <= 0 || shooterAvatar->currentAnim == MPPlayerSettings::kDead)
        return refuseDamage(shooter, &R::deadShooter, false, "the shooter has fallen"), false;
    // While his drone flies the player fires its gun, never his weapon.
    const float most = flyingDrone(shooter) ? PlayerController::kDroneDamage : oneShotDamage(*shooterAvatar);
    if (!(damage > 0) || damage > most + kDamageSlack)
        return refuseDamage(shooter, &R::oversizedDamage, true,
                            "a hit of " + engine::formatFloat(damage) + " is more than one shot deals"),
               false;
    return true;
}

float MultiplayerManager::shooterFireInterval(const PlayersList& shooter) {
    if (flyingDrone(shooter)) return PlayerController::kDroneFireInterval;
    MPPlayerSettings* avatar = avatarOf(shooter);
    const BWeaponInfo* weapon = avatar ? avatar->currentWeapon() : nullptr;
    return weapon ? weapon->fireRate : 0;
}

PlayersList* MultiplayerManager::victimOfClaim(PlayersList& shooter, engine::ViewId playerview, engine::NetworkView*& view) {
    using R = MatchRefusals;
    view = nullptr;
    if (!matchStarted) return refuseDamage(shooter, &R::victimOutOfMatch, false, "no match is running"), nullptr;
    view = net().find(playerview);
    if (!view) return refuseDamage(shooter, &R::victimOutOfMatch, false, "the victim's avatar is gone"), nullptr;
    MPPlayerSettings* victimAvatar = view->object().getComponent<MPPlayerSettings>();
    PlayersList* victim = GetPlayerInfo(view->owner);
    if (!victimAvatar || (!victim && view->owner == net().me()))
        return refuseDamage(shooter, &R::notAnAvatar, true, "the victim is not an avatar"), nullptr;
    // An avatar of a player who left, an older life's body, or a fallen player: late shots.
    if (!victim || victim->mpPlayerSettings.get() != &view->object() || !victim->alive || victim->health <= 0)
        return refuseDamage(shooter, &R::victimOutOfMatch, false, "the victim is not alive in the match"), nullptr;
    return victim;
}

void MultiplayerManager::refuseDamage(PlayersList& shooter, std::int64_t MatchRefusals::*reason, bool strike,
                                      const std::string& why) {
    ++(matchRefusals.*reason);
    if (!strike) return;
    ++shooter.damageStrikes;
    serverLog("damage claim of " + shooter.pName + " refused: " + why + " (strike " +
                  std::to_string(shooter.damageStrikes) + ")",
              shooter.playerNetwork);
    if (shooter.damageStrikes >= damageStrikesBeforeKick) KickCheater(shooter.playerNetwork);
}

void MultiplayerManager::UpdatePlayerHealthTDM(PeerHandle killer, PeerHandle player, float damage) {
    PlayersList* victim = GetPlayerInfo(player);
    PlayersList* shooter = GetPlayerInfo(killer);
    if (!server() || !victim || !shooter) return;
    // One hit per fire interval of the weapon in hand (or the drone gun); the slot is taken even
    // by a hit on a team mate that is dropped below.
    if (now() - shooter->lastShoot < shooterFireInterval(*shooter)) return;
    shooter->lastShoot = now();
    if (victim->team == shooter->team && killer != player) return;  // no friendly fire; oneself yes
    applyTDMHit(killer, player, damage);
}

void MultiplayerManager::applyTDMHit(PeerHandle killer, PeerHandle player, float damage) {
    PlayersList* victim = GetPlayerInfo(player);
    if (!victim) return;
    victim->lastDamager = killer;
    call("UpdatePlayerHealth", CallMode::Peer, {damage}, player);
    victim->health = std::max(victim->health - damage, 0.0f);
    if (victim->health > 0) return;
    // The account is out: the player is dead whatever his client makes of the hit.
    if (MPPlayerSettings* avatar = avatarOf(*victim)) avatar->fallByServer();
    tdmPlayerDied(player);
}

// The local player's health takes a hit the server accepted (a bot's in a co-operative game,
// another player's in a team match).
void MultiplayerManager::UpdatePlayerHealth(float damage) {
    if (server()) return;
    PlayerStats* stats = world().part<OnlineLink>().myPlayerStats.get();
    if (stats && stats->health > 0) {
        stats->GetHit(damage);
        if (stats->health <= 0) call("OnPlayerDeath", CallMode::All, {net().me()});
    }
}

// ---- deaths ----------------------------------------------------------------------------------

void MultiplayerManager::OnPlayerDeath(PeerHandle player) {
    if (gameType == GameType::TDM) {
        if (server()) tdmPlayerDied(player);
        return;
    }
    coopPlayerDied(player);
}

void MultiplayerManager::tdmPlayerDied(PeerHandle player) {
    PlayersList* entry = GetPlayerInfo(player);
    if (!entry || !entry->alive) return;  // a second report of one death credits nobody again
    entry->alive = false;
    entry->health = 0;
    entry->droneGranted = false;  // a drone not launched is lost with the life
    if (entry->team != Teams::NONE && entry->spawnCounted) --aliveTeamPlayers[sideIndex(entry->team)];
    entry->spawnCounted = false;
    const std::string victimName = entry->pName;
    const PeerHandle damager = entry->lastDamager;
    SetPlayerTeam(player, 0);  // `entry` may not outlive the lists this sends

    // The kill goes to whoever last hurt him, himself included; nobody when nobody did.
    if (PlayersList* killer = GetPlayerInfo(damager)) {
        ++killer->kills;
        SendChatMessageToAll(2, victimName + " was killed by " + killer->pName, kOrange);
    } else {
        SendChatMessageToAll(2, victimName + " died", kOrange);
    }
    endIfASideIsOut();
}

void MultiplayerManager::endIfASideIsOut() {
    if (!matchStarted || (aliveTeamPlayers[0] > 0 && aliveTeamPlayers[1] > 0)) return;
    getBestPlayerName();
    gameOverTimer2 = 4;
}

// The registry in order: the first to the most kills; nobody with a kill leaves "-".
void MultiplayerManager::getBestPlayerName() {
    std::string best = "-";
    rewardDrone = net().me();
    int most = 0;
    for (const PlayersList& p : playersList)
        if (p.kills > most) {
            best = p.pName;
            rewardDrone = p.playerNetwork;
            most = p.kills;
        }
    if (tdmLevel) tdmLevel->bestPlayer = best;
}

// ---- cheaters --------------------------------------------------------------------------------

void MultiplayerManager::KickCheater(PeerHandle cheater) {
    PlayersList* p = server() ? GetPlayerInfo(cheater) : nullptr;
    if (!p) return;
    if (std::find(kickedPlayers.begin(), kickedPlayers.end(), p->pId) != kickedPlayers.end()) return;  // on his way out
    kickedPlayers.push_back(p->pId);
    ++matchRefusals.cheatersKicked;
    serverLog(p->pName + " expelled as a cheater (peer " + std::to_string(cheater.id) + ")", cheater);
    call("KickPlayerFromVote", CallMode::Peer, {}, cheater);
    spawn(closeKickedCheater(cheater));
}

// A cheat's client may not leave when told to: the server closes the connection itself.
engine::Routine MultiplayerManager::closeKickedCheater(PeerHandle cheater) {
    co_await engine::wait(kickGraceSeconds);
    const auto open = net().connections();
    if (std::find(open.begin(), open.end(), cheater) == open.end()) co_return;
    net().closeConnection(cheater, false);  // its leaving is heard as any other
}

void MultiplayerManager::implausibleMovement(PeerHandle owner, bool expel) {
    ++matchRefusals.implausibleMoves;
    PlayersList* p = GetPlayerInfo(owner);
    if (!p) return;
    serverLog(p->pName + " moved farther than a player can (peer " + std::to_string(owner.id) + ")", owner);
    if (expel) KickCheater(owner);
}

}  // namespace game
