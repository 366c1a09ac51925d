// The drone half of the player controller: the launch and the recall, piloting with the
// player's own controls (the look turns the drone and pitches its gun, the stick flies it)
// while the body stands, and the drone gun's fire control. The drone itself is DroneController.
#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "game/player/drone_controller.h"
#include "game/player/mp_player_settings.h"
#include "game/player/player_controller.h"

namespace game {

namespace {

float ease(float d) { return std::fabs(d) < 0.5f ? d * std::fabs(d) : d; }

// Toward 0 by `step`, from either side.
float settle(float v, float step) { return v > 0 ? v - step : v < 0 ? v + step : v; }

}  // namespace

// The drone turns by at most 2 degrees a frame for a small drag; a drag worth 8 degrees or
// more turns it by that much divided by 1.7.
float PlayerController::droneTurn(float yaw) { return std::fabs(yaw) < 8 ? glm::clamp(yaw, -2.0f, 2.0f) : yaw / 1.7f; }

float PlayerController::droneGunPitch(float pitch) { return glm::clamp(pitch, DroneController::kGunPitchMin, DroneController::kGunPitchMax); }

bool PlayerController::droneLost() const { return !droneController || droneController->droneDisabled; }

float PlayerController::droneLaunchHeight() const {
    const auto* capsule = object().getComponent<engine::CharacterController>();
    const float head = capsule ? capsule->center.y + capsule->height / 2 : 0;
    return std::max(kDroneSpace, head + kDroneOverHead);
}

void PlayerController::CreateDrone() {
    if (drone != 1 || droneActive || !dronePrefab) return;
    auto& physics = world().part<engine::PhysicsWorld>();
    const std::uint32_t mask = engine::kAllLayers & ~(1u << object().layer) & ~(1u << DroneController::kOwnDroneLayer);
    const float height = droneLaunchHeight();
    if (physics.raycast(transform().position(), transform().up(), height + kDroneTop, mask)) {
        droneWarning = 3;
        return;
    }
    // Drones exist only online: the match creates it on every peer.
    engine::Object* made = onlineSeam.createDrone
                               ? onlineSeam.createDrone(*dronePrefab.get(), transform().position() + engine::Vec3{0, height, 0},
                                                        engine::kIdentity)
                               : nullptr;
    DroneController* d = made ? made->getComponent<DroneController>() : nullptr;
    if (!d) return;
    drone = 2;
    droneAmmo = kDroneAmmo;
    droneActive = true;
    made->transform.setRotation(engine::eulerToQuat({0, 180, 0}) * made->transform.rotation());

    droneController = d;
    droneBody = d->body;
    droneGun = d->gun;
    droneModel = d->model;
    droneAudio = d->audio;
    droneCamera = d->rcamera;
    droneMuzzle = d->muzzleflash ? d->muzzleflash->getComponent<engine::ParticleSystem>() : nullptr;
    if (d->gunSound) droneGunSound = d->gunSound;
    if (d->droneNoAmmo) droneNoAmmo = d->droneNoAmmo;
    rotationY = made->transform.eulerAngles().y;
    rotationX = DroneController::kGunLevel;  // straight ahead at launch
    if (droneGun) droneGun->transform.setLocalEulerAngles({rotationX, 0, -180});
    droneflaX = droneflaY = 0;

    if (multiplayerManager) multiplayerManager->mpPlayerCamera = droneCamera;
    if (playerCamera) playerCamera->setActive(false);
    d->launched();
    if (droneAudio) droneAudio->play();
}

void PlayerController::DisableDrone() {
    if (!droneActive) return;
    DroneController* d = droneController.get();
    if (d && !d->droneDisabled) d->tellServerDisabled();
    droneActive = false;
    drone = 0;  // gone for this life
    cameraRot = engine::kIdentity;
    if (playerCamera) {
        playerCamera->setActive(true);
        playerCamera->transform.localRotation = engine::kIdentity;
    }
    if (multiplayerManager) multiplayerManager->mpPlayerCamera = playerCamera;
    muzzleActive = false;
    if (d) d->recalled();
    if (mpPlayerSettings && mpPlayerSettings->body) mpPlayerSettings->body->setActive(false);
    droneCamera = nullptr;
}

// The look while piloting: the drag turns the drone and pitches its gun; while not firing the
// body rolls into the turn. The gun's barrel rises with its angle, so a drag up adds to it: the
// gun view follows the finger (and the mouse, below) as the player's own view does.
void PlayerController::droneLook(engine::Vec2 delta, float dt) {
    if (!droneActive || !droneController) return;
    const float sensitivity = playerSettings ? playerSettings->lookSensitivity : 10;
    const float s = shooting ? sensitivity / 2.5f : sensitivity;
    const float y = droneTurn(s * ease(delta.x) * dt), p = s * ease(delta.y) * dt;
    turnDrone(y);
    rotationX = droneGunPitch(rotationX + p);
    if (droneGun) droneGun->transform.setLocalEulerAngles({rotationX, 0, -180});
    if (!shooting) droneflaY = glm::clamp(droneflaY - (y > 4 ? y * 0.5f : y), -10.0f, 10.0f);
}

void PlayerController::turnDrone(float yaw) {
    rotationY += yaw;
    droneController->transform().setEulerAngles({0, rotationY, 0});
}

// The key model's look and the up and down buttons while piloting.
void PlayerController::droneKeyLook(float mouseX, float mouseY) {
    if (!droneActive || !droneController) return;
    auto& input = world().part<engine::Input>();
    const float sensitivity = playerSettings ? playerSettings->lookSensitivity : 10;
    const float dt = world().time().deltaTime();
    turnDrone(glm::clamp(mouseX * dt * sensitivity * 10, -2.0f, 2.0f));
    rotationX = droneGunPitch(rotationX + mouseY * dt * sensitivity * 5);
    if (droneGun) droneGun->transform.setLocalEulerAngles({rotationX, 0, -180});
    if (!shooting) droneflaY = glm::clamp(droneflaY - 5 * dt * mouseX, -10.0f, 10.0f);
    if (droneBody) {
        if (input.getButton("DroneUp")) droneBody->addForce(droneBody->transform().up() * (100 * dt));
        if (input.getButton("DroneDown")) droneBody->addForce(droneBody->transform().up() * (-100 * dt));
    }
}

// The stick flies the drone in place of the body's movement; the model tilts with it.
void PlayerController::droneFlight(float dt) {
    if (!droneController) return;
    if (droneBody) {
        const engine::Quat r = droneController->transform().rotation();
        droneBody->addForce(r * engine::Vec3{horizontal, 0, vertical} * (-300 * dt));
        droneBody->setAngularVelocity({0, 0, 0});  // the pilot alone turns it
    }
    if (vertical != 0) droneflaX += 30 * vertical * dt;
    else droneflaX = settle(droneflaX, 10 * dt);
    droneflaX = glm::clamp(droneflaX, -20.0f, 20.0f);
    if (horizontal != 0) droneflaY -= 30 * horizontal * dt;
    else droneflaY = settle(droneflaY, 10 * dt);
    droneflaY = glm::clamp(droneflaY, -10.0f, 10.0f);
    if (droneModel) droneModel->transform.setLocalEulerAngles({droneflaX, 180, droneflaY});
    dronePitch += (horizontal != 0 || vertical != 0 ? 0.1f : -0.1f) * dt;
    dronePitch = glm::clamp(dronePitch, 0.65f, 0.75f);
    if (droneAudio) droneAudio->pitch = dronePitch;
}

// The drone gun: ten shots a second at most, one exact-ish ray of 15 each.
void PlayerController::droneFire() {
    const float t = now();
    if (!(t - lastShot > kDroneFireInterval)) return;
    lastShot = t;
    if (droneAmmo <= 0) {
        if (droneAudio) droneAudio->playOneShot(droneNoAmmo);
        return;
    }
    if (droneAudio) droneAudio->playOneShot(droneGunSound);
    droneAmmo -= 1;
    if (!muzzleActive) {
        if (droneMuzzle) droneMuzzle->play();
        muzzleActive = true;
        if (onlineSeam.markActive) onlineSeam.markActive();
        if (droneController) droneController->sendToOthers("StartShooting");
    }
    BulletHit();
    DroneRecoiling();
}

void PlayerController::droneMuzzleStop() {
    if (!muzzleActive || !(now() - lastShot > 2 * kDroneFireInterval)) return;
    if (droneMuzzle) droneMuzzle->stop();
    muzzleActive = false;
    if (droneController) droneController->sendToOthers("StopShooting");
}

// A shot shakes the camera a little, in whichever view renders.
void PlayerController::DroneRecoiling() {
    auto& random = world().random();
    const engine::Vec3 r{random.range(-0.2f, 0.2f), random.range(-0.2f, 0.2f), random.range(-0.2f, 0.2f)};
    if (droneCamera && droneController) {
        if (droneController->cameraPos == 1) droneCamera->transform.setLocalEulerAngles(r);
        else if (droneController->cameraPos == -1) droneCamera->transform.setLocalEulerAngles({r.x - 90, r.y + 180, r.z});
    }
    crossRecoil = 0.2f;
}

}  // namespace game
