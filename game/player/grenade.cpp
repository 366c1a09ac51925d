#include "game/player/grenade.h"

#include "engine/core/world.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "game/core/step_timer.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"

namespace game {

namespace {

constexpr engine::Vec3 kSightOrigin{0, 1.7f, 0};  // above the blast
constexpr engine::Vec3 kSightTarget{0, 0.5f, 0};  // above the target's feet

float fragmentationDamage(float distance) { return 130 - 10 * distance; }

// Once the thrown grenade lies still its pose no longer changes: the stream slows to this many
// updates a second, enough for a nudge to show.
constexpr float kRestSendRate = 2;
constexpr float kRestSpeed = 0.1f;  // metres a second

}  // namespace

void Grenade::describe(engine::Describe<Grenade>& d) {
    d.field("grenadeType", &Grenade::type)
        .field("lifeTime", &Grenade::lifeTime)
        .field("explosionPrefab", &Grenade::explosionPrefab)
        .field("grenadeSmoke", &Grenade::grenadeSmoke)
        .field("audio", &Grenade::audio)
        .field("collideSound", &Grenade::collideSound)
        .field("stunSound", &Grenade::stunSound)
        .field("multiplayer", &Grenade::multiplayer)
        .state("nView", &Grenade::nView)
        .state("multiplayerManager", &Grenade::multiplayerManager)
        .state("playerSettings", &Grenade::playerSettings)
        .state("currentPosition", &Grenade::currentPosition)
        .state("currentRotation", &Grenade::currentRotation)
        .method("Explode", &Grenade::Explode);
}

// The links are made as the grenade appears, not at its start: it can hit something in the
// fixed steps that come before.
void Grenade::awake() {
    auto& w = world();
    lastFuseStep_ = w.time().fixedStepCount();
    // Another peer's copy glides from where it was created until its stream says otherwise.
    currentPosition = transform().position();
    currentRotation = transform().rotation();
    if (auto* o = w.findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<OnlineMatch>();
    if (auto* o = w.findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (!audio) audio = object().getComponent<engine::AudioSource>();
    // Thrown from inside the thrower's body: grenades pass through players.
    auto& physics = w.part<engine::PhysicsWorld>();
    if (physics.layersCollide(kLayer, kPlayerLayer)) physics.setLayerCollision(kLayer, kPlayerLayer, false);
}

void Grenade::start() {
    if (!multiplayerManager)
        if (auto* o = world().findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<OnlineMatch>();
    if (!playerSettings)
        if (auto* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
}

// Another peer's grenade follows its state stream.
void Grenade::update() {
    if (mine()) return;
    const float t = 10 * world().time().deltaTime();
    transform().setPosition(engine::lerp(transform().position(), currentPosition, t));
    transform().setRotation(engine::slerp(transform().rotation(), currentRotation, t));
}

void Grenade::fixedUpdate() {
    if (multiplayer && nView && mine()) {
        const auto* body = object().getComponent<engine::Rigidbody>();
        const bool still = body && glm::length(body->velocity()) < kRestSpeed;
        nView->sendRate = still ? kRestSendRate : flightSendRate_;
    }
    // The fuse burns from the first step after the grenade came to be, although a new
    // behaviour hears its first step only after it has started: the steps missed are caught up.
    const std::int64_t step = world().time().fixedStepCount();
    while (lastFuseStep_ < step) {
        ++lastFuseStep_;
        if (stepDown(lifeTime)) {
            Explode();
            return;
        }
    }
}

void Grenade::onCollisionEnter(const engine::Collision& /*collision*/) {
    if (sfx() && audio) audio->playOneShot(collideSound);
}

void Grenade::onDestroy() {
    if (multiplayer && onlineSeam.gone) onlineSeam.gone();
}

// Created over the network (on every peer, the thrower's included): the match fills in the
// hooks; on the other peers the body follows the thrower's stream instead of the physics.
void Grenade::onNetworkInstantiate() {
    if (!multiplayer) return;
    nView = object().getComponent<engine::NetworkView>();
    if (nView) flightSendRate_ = nView->sendRate;
    if (!multiplayerManager)
        if (auto* o = world().findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<OnlineMatch>();
    if (multiplayerManager) multiplayerManager->grenadeCreated(*this);
    if (!mine())
        if (auto* body = object().getComponent<engine::Rigidbody>()) body->isKinematic = true;
}

void Grenade::writeStream(engine::net::StreamWriter& out) {
    out.writePosition(transform().position());
    out.writeRotation(transform().rotation());
}

bool Grenade::readStream(engine::net::StreamReader& in) {
    return in.readPosition(incoming_.position) && in.readRotation(incoming_.rotation);
}

void Grenade::applyStream() {
    currentPosition = incoming_.position;
    currentRotation = incoming_.rotation;
}

float Grenade::stunBlinding(float angle, float distance) {
    if (angle < 20) return 8;
    if (angle < 90) return 15 - angle / 6;
    return distance < 3 ? 3 : 0;
}

engine::Object* Grenade::spawn(const engine::Asset<engine::Template>& t) {
    if (!t) return nullptr;
    std::string error;
    engine::Object* o = world().instantiate(*t.get(), transform().position(), engine::kIdentity, &error);
    if (!o) world().log().diagnostic("Grenade " + object().path() + ": " + error);
    return o;
}

bool Grenade::sees(engine::Object& target, const char* tag) const {
    const engine::Vec3 from = transform().position() + kSightOrigin;
    const engine::Vec3 to = target.transform.position() + kSightTarget;
    const auto hit = world().part<engine::PhysicsWorld>().raycast(from, to - from, engine::kInfinity,
                                                                   engine::kAllLayers & ~(1u << kLayer));
    return hit && hit->object && hit->object->tag == tag;
}

void Grenade::Explode() {
    if (object().isDestroyed()) return;
    lifeTime = 0;
    // A dedicated server shows and plays nothing: its copy makes no explosion or smoke.
    const bool server = multiplayer && onlineSeam.isServer && onlineSeam.isServer();
    engine::Object* explosion = server ? nullptr : spawn(explosionPrefab);
    if (!server && type == kFragmentation && !(playerSettings && playerSettings->graphicsLevel == 1)) spawn(grenadeSmoke);

    blastPlayers(explosion);
    // Online, bots are hurt by the server's copy alone.
    if (!multiplayer || (onlineSeam.isServer && onlineSeam.isServer())) blastBots();

    if (multiplayer && mine() && onlineSeam.removeRPCs && multiplayerManager)
        onlineSeam.removeRPCs(type == kStun ? multiplayerManager->stunGroup : multiplayerManager->grenadeGroup);
    if (multiplayer && onlineSeam.exploded) onlineSeam.exploded();
    world().destroy(&object());
}

void Grenade::blastPlayers(engine::Object* explosion) {
    const engine::Vec3 here = transform().position();
    for (engine::Object* player : world().findAllWithTag("Player")) {
        if (!sees(*player, "Player")) continue;
        const float d = engine::distance(here, player->transform.position());
        if (type == kFragmentation) {
            if (!(d < kBlastRadius)) continue;
            const float damage = fragmentationDamage(d);
            if (!multiplayer) {
                if (auto* stats = player->getComponent<PlayerStats>()) stats->GetHit(damage);
            } else if (mine() && onlineSeam.damageTDMPlayer) {
                onlineSeam.damageTDMPlayer(*player, damage);
            }
        } else if (type == kStun) {
            const float a = engine::angleBetween(here - player->transform.position(), player->transform.forward());
            const float blinding = stunBlinding(a, d);
            if (blinding <= 0) continue;
            // Every copy blinds only its own peer's player.
            if (multiplayer && !(onlineSeam.ownsPlayer && onlineSeam.ownsPlayer(*player))) continue;
            auto* pc = player->getComponent<PlayerController>();
            if (!pc) continue;
            pc->showFlash = blinding;
            if (!sfx() || !explosion) continue;
            if (auto* source = explosion->getComponent<engine::AudioSource>()) {
                source->pitch = 1;
                source->spatialBlend = 0;  // heard in the head, not from the blast
                source->playOneShot(stunSound);
            }
        }
    }
}

void Grenade::blastBots() {
    const engine::Vec3 here = transform().position();
    const Teams ours = multiplayer ? (multiplayerManager ? multiplayerManager->team : Teams::NONE)
                                   : (playerSettings ? playerSettings->team : Teams::SWAT);
    for (engine::Object* bot : world().findAllWithTag("Enemy")) {
        if (!sees(*bot, "Enemy")) continue;
        const float d = engine::distance(here, bot->transform.position());
        if (type == kFragmentation && !(d < kBlastRadius)) continue;
        const float a = engine::angleBetween(here - bot->transform.position(), bot->transform.forward());
        const float standStill = a < 90 ? 8.0f : 4.0f;
        if (multiplayer) {
            // The MPAI and its team check live with the networking layer.
            if (type == kFragmentation && onlineSeam.damageMPAI) onlineSeam.damageMPAI(*bot, fragmentationDamage(d));
            if (type == kStun && onlineSeam.stunMPAI) onlineSeam.stunMPAI(*bot, standStill);
            continue;
        }
        auto* ai = bot->getComponent<Bot>();
        if (!ai || ai->Team == ours) continue;
        if (type == kFragmentation) ai->GetHit(fragmentationDamage(d), 0);
        else if (type == kStun) ai->takeABreak = standStill;
    }
}

}  // namespace game
