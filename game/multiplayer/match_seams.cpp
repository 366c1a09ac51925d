// The one place where online play reaches into the local player: when this peer's own avatar
// is created, its player controller's online hooks (OnlineSeam) and the health's link to the
// match (OnlineLink) are filled in here, and so are a grenade's whenever one is created over the
// network, so the player layer knows nothing of the manager. Hooks left empty (bots, chat) do
// nothing more than their offline part.
#include "engine/core/world.h"
#include "engine/net/network.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/multiplayer/tdm_level.h"
#include "game/player/drone_controller.h"
#include "game/player/grenade.h"
#include "game/player/mp_player_settings.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"

namespace game {

using engine::CallMode;

namespace {

// The avatar behind a collider that a bullet hit: on the object or one of its parents.
MPPlayerSettings* avatarBehind(engine::Object& hit) {
    for (engine::Object* o = &hit; o; o = o->parent())
        if (auto* a = o->getComponent<MPPlayerSettings>()) return a;
    return nullptr;
}

}  // namespace

void MultiplayerManager::ownAvatarCreated(engine::Object& avatar) {
    engine::Ref<MPPlayerSettings> self = avatar.getComponent<MPPlayerSettings>();
    engine::Ref<engine::NetworkView> view = avatar.getComponent<engine::NetworkView>();
    if (!self || !view) return;

    // The health writes what the avatar streams to the other peers.
    world().part<OnlineLink>().setAvatarHealth = [self](float health) {
        if (self) self->currentHealth = health;
    };

    PlayerController* controller = avatar.getComponent<PlayerController>();
    if (!controller) return;
    controller->mpPlayerSettings = self.get();
    PlayerController::OnlineSeam& seam = controller->onlineSeam;
    seam.sendToOthers = [this, view](const char* method) {
        if (view) net().rpc(*view, method, CallMode::Others);
    };
    seam.changeBWeapon = [this, view](int weapon) {
        if (!view) return;
        // Built in place: GCC's optimiser warns about a braced list of these variants here.
        std::vector<engine::net::Value> args;
        args.emplace_back(std::int32_t{weapon});
        net().rpc(*view, "ChangeBWeapon", CallMode::Others, std::move(args));
    };
    seam.markActive = [this] { inactivity = now(); };
    seam.setAvatarSpeed = [self](float speed) {
        if (self) self->currentSpeed = speed;
    };
    seam.disconnect = [this] { Disconnect(); };
    seam.toggleChat = [this] { toggleChatInput(); };
    seam.damageAI = [this](engine::Object& hit, float damage, float revtime) { return hitBot(hit, damage, revtime); };
    // A shot on another player's living avatar is a claim the server decides on.
    seam.damageTDMPlayer = [this](engine::Object& hit, float damage) {
        MPPlayerSettings* victim = avatarBehind(hit);
        if (!victim || !victim->nView || !(victim->currentHealth > 0)) return;
        DamageTDMPlayer(net().me(), victim->nView->viewID, damage);
    };
    // The reward drone: created on every peer in a group of its own; a hit on someone else's
    // drone still flying is a claim the server decides on.
    seam.createDrone = [this](const engine::Template& prefab, engine::Vec3 position, engine::Quat rotation) {
        ++droneGroup;
        std::string error;
        engine::Object* o = net().instantiate(prefab, position, rotation, droneGroup, &error);
        if (!o) world().log().diagnostic("drone: " + error);
        return o;
    };
    seam.damageDrone = [this](engine::Object& hit, float damage) {
        auto* d = hit.getComponent<DroneController>();
        if (!d || !d->nView || d->isMine() || !(d->health > 0) || d->isDown()) return;
        std::vector<engine::net::Value> args;  // built in place, as for ChangeBWeapon above
        args.emplace_back(damage);
        args.emplace_back(net().me());
        net().rpc(*d->nView, "DamageDrone", CallMode::Server, std::move(args));
    };
    // The throw creates the grenade on every peer, in the network group it was counted in.
    seam.createGrenade = [this](const engine::Template& prefab, engine::Vec3 position, engine::Quat rotation, int group) {
        std::string error;
        engine::Object* o = net().instantiate(prefab, position, rotation, group, &error);
        if (!o) world().log().diagnostic("grenade: " + error);
        return o;
    };
}

void MultiplayerManager::spectatorCreated(engine::Object& spectator) {
    if (PlayerController* controller = spectator.getComponent<PlayerController>())
        controller->onlineSeam.toggleChat = [this] { toggleChatInput(); };
}

void MultiplayerManager::toggleChatInput() {
    Chat* box = chat ? chat->getComponent<Chat>() : nullptr;
    if (box && box->ChatInput) box->ChatInput->setActive(!box->ChatInput->activeSelf());
}

void MultiplayerManager::grenadeCreated(Grenade& grenade) {
    engine::Ref<engine::NetworkView> view = grenade.object().getComponent<engine::NetworkView>();
    if (!view) return;
    Grenade::OnlineSeam& seam = grenade.onlineSeam;
    seam.isMine = [view] { return view && view->isMine(); };
    seam.isServer = [this] { return server(); };
    seam.ownsPlayer = [](engine::Object& player) {
        const MPPlayerSettings* avatar = avatarBehind(player);
        return avatar && avatar->isMine();
    };
    // The thrower's copy claims its blast's hits on living avatars; the server decides.
    seam.damageTDMPlayer = [this, view](engine::Object& hit, float damage) {
        if (gameType != GameType::TDM || !view) return;
        MPPlayerSettings* victim = avatarBehind(hit);
        if (!victim || !victim->nView || !(victim->currentHealth > 0)) return;
        DamageTDMPlayerByGrenade(net().me(), view->viewID, victim->nView->viewID, damage);
    };
    // Network groups count per player and so repeat between players: the grenade's own
    // identity names what is kept of it. Only the server keeps buffered items, so on the
    // thrower's peer this finds nothing; the server's copy drops them itself when it goes.
    seam.removeRPCs = [this, view](int /*group*/) {
        if (view) net().removeRPCs(view->viewID);
    };
    if (!server()) return;
    // Bots are hurt and stunned by the server's own copy, which alone blasts them.
    seam.damageMPAI = [this](engine::Object& bot, float damage) { grenadeHitBot(bot, damage); };
    seam.stunMPAI = [this](engine::Object& bot, float seconds) { grenadeStunnedBot(bot, seconds); };
    const engine::ViewId id = view->viewID;
    grenadeThrown(grenade, id, view->owner);
    engine::Ref<MultiplayerManager> self(this);
    engine::Ref<Grenade> copy(&grenade);
    seam.exploded = [self, copy, id] {
        if (self && copy) self->grenadeExploded(id, copy->transform().position());
    };
    seam.gone = [self, id] {
        if (self) self->grenadeGone(id);
    };
}

}  // namespace game
