// Grenades in an online match, on the server: how many a player may throw, and the damage their
// throwers claim.
//
// A player holds one grenade and one stun grenade a life. The server counts what each player's
// current avatar has created of the two templates and refuses a creation beyond that, from a
// player with no living avatar, or farther from that avatar than a throw starts: the grenade
// then comes to be nowhere but on the cheat's own peer, and the refusal counts as the
// network's other refusals do. For the same reason a player's new avatar is refused while his
// current one lives: it would start a fresh life (full health, new grenades) in the middle of one.
//
// Only the thrower's peer claims a fragmentation grenade's damage to players, and it names the
// grenade ("DamageTDMPlayerByGrenade"). The server keeps each thrown grenade from its creation
// until a while after its own copy has exploded, and believes a claim only for a fragmentation
// grenade of the claimant's that exploded within the blast's reach of where the server saw the
// victim (with room for what the streams lag), of at most what one blast deals, once per victim.
// Each peer's copy burns its fuse from the moment that peer heard of the grenade, so a claim can
// arrive before the server's copy has exploded: it waits for that blast. A grenade is not the
// weapon in hand: its hits take no fire-interval slot, and it still hurts after its thrower has
// fallen, for the side he threw it for.
#include <algorithm>

#include "engine/core/world.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/player/grenade.h"
#include "game/player/mp_player_settings.h"

namespace game {

using engine::CallMode;
using engine::PeerHandle;
using engine::ViewId;

namespace {

constexpr int kGrenadesPerLife = 1;     // of each kind
constexpr float kMostBlastDamage = 130;  // a blast at the victim's own feet
constexpr float kDamageSlack = 0.01f;
// How far the victim may stand beyond the blast's reach where the server saw him: the streams
// of both the grenade and the victim lag behind their owners.
constexpr float kReachSlack = 4;
// How long the server remembers an exploded grenade for claims still on their way.
constexpr float kKeepExplodedSeconds = 10;
// How far from the thrower's avatar, where the server saw it, a grenade may start: a throw
// leaves from the waist (0.7 m up), and the avatar's stream may trail a running thrower by a
// few of its updates.
constexpr float kThrowStartReach = 5;

MPPlayerSettings* livingAvatar(const PlayersList& p) {
    auto* a = p.mpPlayerSettings ? p.mpPlayerSettings->getComponent<MPPlayerSettings>() : nullptr;
    return a && a->currentAnim != MPPlayerSettings::kDead && a->currentHealth > 0 ? a : nullptr;
}

}  // namespace

bool MultiplayerManager::avatarLives(const PlayersList& p) const {
    return livingAvatar(p) && (gameType != GameType::TDM || (p.alive && p.health > 0));
}

bool MultiplayerManager::isAvatarTemplate(const std::string& templateName) const {
    if (playerPrefab && templateName == playerPrefab->name) return true;
    return std::any_of(tdmPlayerPrefabs.begin(), tdmPlayerPrefabs.end(),
                       [&](const auto& t) { return t && templateName == t->name; });
}

bool MultiplayerManager::allowClientCreation(PeerHandle from, const std::string& templateName, engine::Vec3 at,
                                             std::string& why) {
    if (isAvatarTemplate(templateName)) {
        PlayersList* p = GetPlayerInfo(from);
        if (!p || !avatarLives(*p)) return true;
        why = "a new avatar while his avatar lives";
        ++matchRefusals.avatarWhileAlive;
        serverLog("avatar of " + p->pName + " refused: " + why, from);
        return false;
    }
    const bool grenade = grenadeTemplate && templateName == grenadeTemplate->name;
    const bool stun = stunTemplate && templateName == stunTemplate->name;
    if (!grenade && !stun) return true;
    PlayersList* p = GetPlayerInfo(from);
    const bool alive = p && avatarLives(*p);
    if (!alive && p && p->mpPlayerSettings) {
        // His avatar is here but has fallen: over a slow link an honest throw can cross the
        // fall on its way. Refused and counted with the shots that crossed it, as no cheat.
        why = "a grenade thrown as its thrower fell";
        ++matchRefusals.deadShooter;
        return false;
    }
    const auto refuse = [&](std::int64_t MatchRefusals::*reason, std::string reasonText) {
        why = std::move(reasonText);
        ++(matchRefusals.*reason);
        if (p) serverLog("grenade of " + p->pName + " refused: " + why, from);
        return false;
    };
    if (!alive) return refuse(&MatchRefusals::grenadesBeyondCount, "a grenade from a player without a living avatar");
    if ((grenade ? p->grenadesThrown : p->stunsThrown) >= kGrenadesPerLife)
        return refuse(&MatchRefusals::grenadesBeyondCount, "a grenade beyond the life's count");
    // The nearer of where the thrower's last update put him and where the server's copy eased to.
    const MPPlayerSettings* avatar = livingAvatar(*p);
    const float d = std::min(engine::distance(at, avatar->currentPosition), engine::distance(at, avatar->transform().position()));
    if (!(d <= kThrowStartReach))
        return refuse(&MatchRefusals::grenadeFarFromThrower, "a grenade created " + engine::formatFloat(d) + " m from its thrower");
    return true;
}

void MultiplayerManager::grenadeThrown(Grenade& grenade, ViewId id, PeerHandle thrower) {
    forgetOldGrenades();
    PlayersList* p = GetPlayerInfo(thrower);
    if (!p) return;  // the server's own: none are thrown
    (grenade.type == Grenade::kStun ? p->stunsThrown : p->grenadesThrown) += 1;
    ThrownGrenade& g = thrownGrenades_[id.id];
    g = ThrownGrenade{};
    g.thrower = thrower;
    g.team = p->team;
    g.type = grenade.type;
}

void MultiplayerManager::grenadeExploded(ViewId id, engine::Vec3 at) {
    auto it = thrownGrenades_.find(id.id);
    if (it == thrownGrenades_.end()) return;
    ThrownGrenade& g = it->second;
    g.exploded = true;
    g.explodedAt = now();
    g.at = at;
    auto held = std::move(g.held);
    g.held.clear();
    for (const auto& [victim, damage] : held) decideGrenadeClaim(g, victim, damage);
}

// The server's copy is gone: so is what it keeps for late joiners (the creation and any call
// through it). A grenade that never exploded here (its thrower left, the match ended) hurts nobody.
void MultiplayerManager::grenadeGone(ViewId id) {
    if (auto* n = world().findPart<engine::Network>()) n->removeRPCs(id);  // none while the world closes
    auto it = thrownGrenades_.find(id.id);
    if (it == thrownGrenades_.end() || it->second.exploded) return;
    matchRefusals.unknownGrenade += static_cast<std::int64_t>(it->second.held.size());
    thrownGrenades_.erase(it);
}

void MultiplayerManager::forgetOldGrenades() {
    std::erase_if(thrownGrenades_, [&](const auto& entry) {
        return entry.second.exploded && now() - entry.second.explodedAt > kKeepExplodedSeconds;
    });
}

void MultiplayerManager::DamageTDMPlayerByGrenade(PeerHandle me, ViewId grenade, ViewId playerview, float damage) {
    if (!server()) {
        if (net().isClient()) call("DamageTDMPlayerByGrenade", CallMode::Server, {me, grenade, playerview, damage});
        return;
    }
    PlayersList* thrower = gameType == GameType::TDM ? GetPlayerInfo(me) : nullptr;
    if (!thrower) return;
    using R = MatchRefusals;
    forgetOldGrenades();
    auto it = thrownGrenades_.find(grenade.id);
    // Someone else's grenade, or a stun grenade (which deals nothing), is never an honest claim;
    // an unknown one may be a grenade the server refused or forgot long ago.
    if (it == thrownGrenades_.end())
        return refuseDamage(*thrower, &R::unknownGrenade, false, "no grenade of his has that id");
    ThrownGrenade& g = it->second;
    if (!(g.thrower == me) || g.type != Grenade::kFragmentation)
        return refuseDamage(*thrower, &R::unknownGrenade, true, "the grenade is not a fragmentation grenade of his");
    if (!(damage > 0) || damage > kMostBlastDamage + kDamageSlack)
        return refuseDamage(*thrower, &R::oversizedDamage, true,
                            "a hit of " + engine::formatFloat(damage) + " is more than a grenade deals");
    if (std::find(g.victims.begin(), g.victims.end(), playerview) != g.victims.end())
        return refuseDamage(*thrower, &R::repeatedGrenadeVictim, true, "a second hit on one victim by one grenade");
    engine::NetworkView* view = nullptr;
    if (!victimOfClaim(*thrower, playerview, view)) return;
    g.victims.push_back(playerview);
    if (!g.exploded) {
        g.held.emplace_back(playerview, damage);
        return;
    }
    decideGrenadeClaim(g, playerview, damage);
}

void MultiplayerManager::decideGrenadeClaim(ThrownGrenade& g, ViewId playerview, float damage) {
    PlayersList* thrower = GetPlayerInfo(g.thrower);
    if (!thrower) return;  // he left, and his grenade's hits with him
    engine::NetworkView* view = nullptr;
    PlayersList* victim = victimOfClaim(*thrower, playerview, view);
    if (!victim) return;
    const MPPlayerSettings* avatar = view->object().getComponent<MPPlayerSettings>();
    const float d = engine::distance(g.at, avatar->currentPosition);
    if (!(d < Grenade::kBlastRadius + kReachSlack))
        return refuseDamage(*thrower, &MatchRefusals::grenadeOutOfReach, false,
                            "the victim stood " + engine::formatFloat(d) + " from the blast");
    const PeerHandle player = view->owner;
    if (victim->team == g.team && !(g.thrower == player)) return;  // no friendly fire; oneself yes
    applyTDMHit(g.thrower, player, damage);
}

}  // namespace game
