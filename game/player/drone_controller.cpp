#include "game/player/drone_controller.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/gui/gui.h"
#include "engine/physics/physics_world.h"
#include "engine/render/renderer.h"
#include "game/core/step_timer.h"
#include "game/player/self_destroy.h"

namespace game {

namespace {

// Where the gun camera sits on the turret, and how it is turned there.
constexpr engine::Vec3 kGunCameraPosition{0, 0.01163f, -0.0007f};
constexpr engine::Vec3 kGunCameraEuler{-90, 180, 0};
// A drone that falls after it is down.
constexpr float kFallingMass = 50;

engine::Quat nlerp(engine::Quat a, engine::Quat b, float t) {
    t = glm::clamp(t, 0.0f, 1.0f);
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(a * (1 - t) + b * t);
}

void procceed(engine::ObjRef& o) {
    if (!o) return;
    if (auto* s = o->getComponent<SelfDestroy>()) s->Procceed();
    else o->world().destroy(o.get());
    o = nullptr;
}

}  // namespace

void DroneController::describe(engine::Describe<DroneController>& d) {
    using D = DroneController;
    d.field("gun", &D::gun)
        .field("model", &D::model)
        .field("muzzleflash", &D::muzzleflash)
        .field("fcamera", &D::fcamera)
        .field("rcamera", &D::rcamera)
        .field("gunSound", &D::gunSound)
        .field("droneNoAmmo", &D::droneNoAmmo)
        .field("droneDown", &D::droneDown)
        .field("audio", &D::audio)
        .field("body", &D::body)
        .field("animation", &D::animation)
        .field("bloodTex", &D::bloodTex)
        .state("playerSettings", &D::playerSettings)
        .state("multiplayerManager", &D::multiplayerManager)
        .state("hitTime", &D::hitTime)
        .state("droneDisabled", &D::droneDisabled)
        .state("health", &D::health)
        .state("cameraPos", &D::cameraPos)
        .state("shooting", &D::shooting)
        .state("lastShot", &D::lastShot)
        .state("dieTime", &D::dieTime)
        .state("nView", &D::nView)
        .state("currentPosition", &D::currentPosition)
        .state("currentRotation", &D::currentRotation)
        .state("gunRotation", &D::gunRotation)
        .property("down", [](D& c) { return c.isDown(); })
        .method("DamageDrone", &D::DamageDrone)
        .method("DisableDrone", &D::DisableDrone)
        .method("UpdateDroneHealth", &D::UpdateDroneHealth)
        .method("StartShooting", &D::StartShooting)
        .method("StopShooting", &D::StopShooting);
}

engine::Network& DroneController::net() const { return world().part<engine::Network>(); }
float DroneController::now() const { return world().time().time(); }

void DroneController::findShared() {
    if (engine::Object* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (engine::Object* o = world().findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<OnlineMatch>();
    nView = object().getComponent<engine::NetworkView>();
    if (!audio) audio = object().getComponent<engine::AudioSource>();
}

void DroneController::awake() { object().dontDestroyOnLoad(); }

// Every peer: only the pilot's copy flies and looks; the others follow its stream.
void DroneController::onNetworkInstantiate() {
    findShared();
    setUp_ = true;
    if (audio) audio->mute = !sfx();
    currentPosition = transform().position();
    currentRotation = transform().rotation();
    gunRotation = gun ? gun->transform.rotation() : currentRotation;
    if (!isMine()) {
        droneDisabled = true;
        dropCameras();
    }
    if (net().isServer() && multiplayerManager && nView) multiplayerManager->droneCreated(nView->owner, object());
}

void DroneController::start() {
    if (!setUp_) findShared();
}

// A menu scene has no drone: a client's drone goes with the match it belonged to.
void DroneController::onSceneLoaded(int buildIndex) {
    if (buildIndex <= 2 && !net().isServer()) world().destroy(&object());
}

// The follow camera was detached at launch: it goes with the drone, however the drone goes.
void DroneController::onDestroy() { dropCameras(); }

void DroneController::dropCameras() {
    procceed(rcamera);
    procceed(fcamera);
}

void DroneController::launched() {
    object().layer = kOwnDroneLayer;
    if (body) {
        body->isKinematic = false;
        body->useGravity = false;
    }
    if (fcamera) fcamera->setParent(nullptr, true);
    cameraPos = 1;
}

void DroneController::recalled() {
    dropCameras();
    droneDisabled = true;
    if (muzzleflash)
        if (auto* p = muzzleflash->getComponent<engine::ParticleSystem>()) p->stop();
    if (body) {
        body->isKinematic = false;
        body->useGravity = true;
        body->mass = kFallingMass;
    }
    if (audio) audio->stop();
    if (animation) animation->stop();
    if (dieTime < 0) {
        dieTime = 0;
        dieSteps_ = 0;
    }
    down_ = true;
}

void DroneController::sendToOthers(const char* method) {
    if (nView && net().active()) net().rpc(*nView, method, engine::CallMode::Others);
}

void DroneController::tellServerDisabled() {
    if (nView && net().isClient()) net().rpc(*nView, "DisableDrone", engine::CallMode::Server);
}

// ---- the stream ------------------------------------------------------------------------------

// The gun turns about its own x only (its local rotation is the pitch after a half turn of
// roll), so its world rotation travels as that pitch: 14 bytes an update, as small as an avatar's.
float DroneController::gunPitch() const {
    if (!gun) return kGunLevel;
    engine::Quat pitchOnly = gun->transform.localRotation * glm::inverse(engine::eulerToQuat({0, 0, -180}));
    if (pitchOnly.w < 0) pitchOnly = -pitchOnly;  // the same turn, read on the short side
    return glm::clamp(glm::degrees(2 * std::atan2(pitchOnly.x, pitchOnly.w)), kGunPitchMin, kGunPitchMax);
}

engine::Quat DroneController::gunWorld(engine::Quat body, float pitch) {
    return body * engine::eulerToQuat({pitch, 0, -180});
}

void DroneController::writeStream(engine::net::StreamWriter& out) {
    out.writePosition(transform().position());
    out.writeRotation(transform().rotation());
    out.writeRanged(gunPitch(), kGunPitchMin, kGunPitchMax, 10);
}

bool DroneController::readStream(engine::net::StreamReader& in) {
    return in.readPosition(incoming_.position) && in.readRotation(incoming_.rotation) &&
           in.readRanged(kGunPitchMin, kGunPitchMax, 10, incoming_.gunPitch);
}

void DroneController::applyStream() {
    currentPosition = incoming_.position;
    currentRotation = incoming_.rotation;
    gunRotation = gunWorld(currentRotation, incoming_.gunPitch);
}

// ---- every frame and fixed step ----------------------------------------------------------------

void DroneController::update() {
    const float dt = world().time().deltaTime();
    if (setUp_ && !isMine()) {
        const float t = kSmoothing * dt;
        transform().setPosition(engine::lerp(transform().position(), currentPosition, glm::clamp(t, 0.0f, 1.0f)));
        transform().setRotation(nlerp(transform().rotation(), currentRotation, t));
        if (gun) gun->transform.setRotation(nlerp(gun->transform.rotation(), gunRotation, t));
    }
    if (shooting && now() - lastShot > kShotSoundInterval) {
        lastShot = now();
        if (audio) audio->playOneShot(gunSound);
    }
}

void DroneController::fixedUpdate() {
    if (dieTime != -1) {
        ++dieSteps_;
        dieTime = stepsToSeconds(dieSteps_);
        if (dieSteps_ >= stepsIn(kRemovalSeconds)) {
            dieTime = -1;
            if (isMine() && nView) net().removeRPCsInGroup(nView->group);
            if (net().isServer()) {
                net().destroy(object());
                return;
            }
        }
    }
    if (droneDisabled) return;
    placeCamera();
}

// The follow camera renders while it sees the drone; a wall between them switches to the gun
// camera, which stays at least 25 fixed steps after the wall is gone.
void DroneController::placeCamera() {
    if (!fcamera || !rcamera) return;
    auto& physics = world().part<engine::PhysicsWorld>();
    const engine::Vec3 from = transform().position();
    const engine::Vec3 toward = fcamera->transform.position() - from;
    if (glm::length(toward) < 1e-6f) return;
    const auto hit = physics.raycast(from, glm::normalize(toward), kCameraReach, engine::kAllLayers & ~(1u << kOwnDroneLayer));
    if (hit && hit->object) {
        if (hit->object->tag != "Finish" && cameraPos == 1) {
            rcamera->setParent(gun.get(), false);
            rcamera->transform.localPosition = kGunCameraPosition;
            rcamera->transform.setLocalEulerAngles(kGunCameraEuler);
            showMuzzleRenderer(false);
            cameraPos = -1;
        }
        return;
    }
    if (cameraPos < -0.5f) {
        cameraPos += kGunViewReturn;
    } else if (cameraPos < 1) {
        cameraPos = 1;
        rcamera->setParent(fcamera.get(), false);
        rcamera->transform.localPosition = {0, 0, 0};
        rcamera->transform.localRotation = engine::kIdentity;
        showMuzzleRenderer(true);
        engine::Transform& f = fcamera->transform;
        f.setPosition(f.position() - f.forward() * 1.0f - f.up() * 0.5f);
    }
}

void DroneController::showMuzzleRenderer(bool on) {
    if (!muzzleflash) return;
    if (auto* r = muzzleflash->getComponent<engine::ShapeRenderer>()) r->setEnabled(on);
}

void DroneController::onGUI() {
    if (!(hitTime > 0) || !isMine() || !bloodTex) return;
    auto& gui = world().part<engine::Gui>();
    hitTime -= 0.5f * world().time().deltaTime();
    gui.color = {1, 1, 1, hitTime};
    gui.drawTexture({0, 0, static_cast<float>(gui.screenWidth()), static_cast<float>(gui.screenHeight())}, bloodTex);
    gui.color = engine::Color::white();
}

// ---- remote calls ----------------------------------------------------------------------------

// A shooter's hit, on the server: the match checks the claim against the shooter's weapon (or
// drone gun) and the sides; the server alone counts the drone down.
void DroneController::DamageDrone(float dmg, engine::net::PeerHandle issuer) {
    if (!net().isServer() || !nView) return;
    if (dieTime >= 0 || down_) return;  // late shots at a falling drone
    if (!multiplayerManager || !multiplayerManager->droneHitAllowed(issuer, nView->owner, dmg)) return;
    health -= dmg;
    if (health <= 0) {
        DisableDrone();
        multiplayerManager->GiveDroneKill(issuer);
    }
    net().rpc(*nView, "UpdateDroneHealth", engine::CallMode::Others, {health});
}

void DroneController::DisableDrone() {
    if (net().isServer()) {
        if (down_) return;  // one end for each drone
        droneDisabled = true;
        dieTime = 0;
        dieSteps_ = 0;
        health = 0;
        if (nView) net().rpc(*nView, "DisableDrone", engine::CallMode::Others);
    }
    droneDisabled = true;
    goDown();
}

void DroneController::goDown() {
    if (audio) audio->stop();
    if (animation) animation->stop();
    // Once on each peer, also where the pilot's own recall took it down first.
    if (!downSounded_ && audio) audio->playOneShot(droneDown);
    downSounded_ = true;
    down_ = true;
}

void DroneController::UpdateDroneHealth(float hp) {
    if (net().isServer()) return;
    health = hp;
    if (!isMine()) return;
    hitTime = 1;
    if (health <= 0) DisableDrone();
}

void DroneController::StartShooting() {
    if (muzzleflash)
        if (auto* p = muzzleflash->getComponent<engine::ParticleSystem>()) p->play();
    shooting = true;
}

void DroneController::StopShooting() {
    if (muzzleflash)
        if (auto* p = muzzleflash->getComponent<engine::ParticleSystem>()) p->stop();
    shooting = false;
}

}  // namespace game
