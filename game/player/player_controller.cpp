#include "game/player/player_controller.h"

namespace game {

void PlayerController::start() {}
void PlayerController::update() {}
void PlayerController::fixedUpdate() {}
void PlayerController::onGUI() {}
void PlayerController::AnimationController() {}
void PlayerController::StartIdleAnimation() {}
void PlayerController::StartWalkingAnimation() {}
void PlayerController::ShootingController() {}
void PlayerController::ReloadWeapon() {}
void PlayerController::ChangeWeapon(int) {}
void PlayerController::BulletHit() {}
engine::Vec3 PlayerController::GetBulletDirection(int) { return engine::kForward; }
void PlayerController::Recoiling() {}
void PlayerController::AutoAim() {}
void PlayerController::StopMuzzle() {}
int PlayerController::usableWeapons() const { return 0; }
int PlayerController::nextWeaponIndex(bool) const { return 0; }
void PlayerController::ThrowGrenade(int) {}
void PlayerController::CreateDrone() {}
void PlayerController::DisableDrone() {}
std::string PlayerController::requiredAssetsMissing() const { return {}; }
void PlayerController::touchModel() {}
void PlayerController::keyModel() {}
void PlayerController::lookStep(engine::Vec2, float) {}
void PlayerController::swayToward(engine::Vec3, float) {}
void PlayerController::command(AI::friendlyCommands) {}
void PlayerController::movement(float) {}
void PlayerController::putBackFallen() {}
void PlayerController::footsteps() {}
float PlayerController::clipLength(engine::Animation*, const char*) const { return 0; }
bool PlayerController::sfx() const { return false; }
float PlayerController::now() const { return 0; }

void PlayerController::describe(engine::Describe<PlayerController>& d) {
    using P = PlayerController;
    d.state("playerSettings", &P::playerSettings)
        .state("multiplayerManager", &P::multiplayerManager)
        .state("teamAI", &P::teamAI)
        .state("charCont", &P::charCont)
        .state("audio", &P::audio)
        .state("waudio", &P::waudio)
        .field("playerCamera", &P::playerCamera)
        .state("canimation", &P::canimation)
        .field("weapsAnimationsParent", &P::weapsAnimationsParent)
        .state("wanimation", &P::wanimation)
        .field("WeaponsParent", &P::WeaponsParent)
        .state("cwanimation", &P::cwanimation)
        .state("directionalLight", &P::directionalLight)
        .field("spectatePlayer", &P::spectatePlayer)
        .field("multiplayerObject", &P::multiplayerObject)
        .field("mobileVersion", &P::mobileVersion)
        .field("controllerEnabled", &P::controllerEnabled)
        .field("joystickTexture", &P::joystickTexture)
        .field("droneJoystick", &P::droneJoystick)
        .field("shootingTex", &P::shootingTex)
        .state("joystickSize", &P::joystickSize)
        .state("joystickRect", &P::joystickRect)
        .state("sjoystickSize", &P::sjoystickSize)
        .state("shootingRect", &P::shootingRect)
        .state("touchOwner", &P::touchOwner)
        .state("shootingFinger", &P::shootingFinger)
        .state("rotating", &P::rotating)
        .state("shooting", &P::shooting)
        .state("lastChatTouch", &P::lastChatTouch)
        .state("cameraRot", &P::cameraRot)
        .state("playerRot", &P::playerRot)
        .state("rotationX", &P::rotationX)
        .state("rotationY", &P::rotationY)
        .field("movementSpeed", &P::movementSpeed)
        .field("gravity", &P::gravity)
        .state("currentSpeed", &P::currentSpeed)
        .state("moveDirection", &P::moveDirection)
        .state("horizontal", &P::horizontal)
        .state("vertical", &P::vertical)
        .field("footstepSounds", &P::footstepSounds)
        .state("footstepRate", &P::footstepRate)
        .state("lastFootstep", &P::lastFootstep)
        .state("idle", &P::idle)
        .state("walking", &P::walking)
        .state("multiplayerFix", &P::multiplayerFix)
        .field("weaponList", &P::weaponList)
        .state("currentWeaponIndex", &P::currentWeaponIndex)
        .property("currentWeapon", [](P& p) { return p.hasWeapon() ? p.currentWeapon() : WeaponInfo{}; })
        .field("crosshair", &P::crosshair)
        .field("crosshairHit", &P::crosshairHit)
        .state("crossRecoil", &P::crossRecoil)
        .state("crossHit", &P::crossHit)
        .state("lastShot", &P::lastShot)
        .state("muzzleActive", &P::muzzleActive)
        .field("blood", &P::blood)
        .field("hitDust", &P::hitDust)
        .state("changingWeapon", &P::changingWeapon)
        .state("shotgunReloading", &P::shotgunReloading)
        .state("firstBullet", &P::firstBullet)
        .state("flameFirst", &P::flameFirst)
        .field("flame", &P::flame)
        .state("teamKillWarning", &P::teamKillWarning)
        .state("lastEnemySpotted", &P::lastEnemySpotted)
        .state("enemySpotted", &P::enemySpotted)
        .state("enemyAI", &P::enemyAI)
        .state("lastEnemyST", &P::lastEnemyST)
        .field("grenade", &P::grenade)
        .field("stun", &P::stun)
        .field("grenadePrefab", &P::grenadePrefab)
        .field("stunPrefab", &P::stunPrefab)
        .field("grenadeThrowSound", &P::grenadeThrowSound)
        .state("grenadeForce", &P::grenadeForce)
        .state("stunForce", &P::stunForce)
        .state("showFlash", &P::showFlash)
        .field("drone", &P::drone)
        .state("droneTouchHolding", &P::droneTouchHolding)
        .field("dronePrefab", &P::dronePrefab)
        .state("droneBody", &P::droneBody)
        .state("droneGun", &P::droneGun)
        .state("droneModel", &P::droneModel)
        .state("droneCamera", &P::droneCamera)
        .state("droneMuzzle", &P::droneMuzzle)
        .state("droneAudio", &P::droneAudio)
        .field("droneGunSound", &P::droneGunSound)
        .field("droneNoAmmo", &P::droneNoAmmo)
        .state("droneActive", &P::droneActive)
        .state("droneflaX", &P::droneflaX)
        .state("droneflaY", &P::droneflaY)
        .field("dronePitch", &P::dronePitch)
        .state("droneAmmo", &P::droneAmmo)
        .state("droneWarning", &P::droneWarning)
        .method("ShootingController", &P::ShootingController)
        .method("ReloadWeapon", &P::ReloadWeapon)
        .method("ChangeWeapon", &P::ChangeWeapon)
        .method("BulletHit", &P::BulletHit)
        .method("GetBulletDirection", &P::GetBulletDirection)
        .method("Recoiling", &P::Recoiling)
        .method("AutoAim", &P::AutoAim)
        .method("ThrowGrenade", &P::ThrowGrenade)
        .method("CreateDrone", &P::CreateDrone)
        .method("DisableDrone", &P::DisableDrone)
        .method("StartIdleAnimation", &P::StartIdleAnimation)
        .method("StartWalkingAnimation", &P::StartWalkingAnimation);
}

}  // namespace game
