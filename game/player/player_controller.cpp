/*
 * Runs the local player's frame and draws the controls over it. The start step caches components
 * and tagged objects that the later passes read through references which may be null. Each update
 * turns touches or keys into the stick values, and movement then cleans those values and sets the
 * speed that the animations and footsteps read, so input, movement and animation must keep that
 * order. Timers are shared between passes: update and the weapon code work with clock times, while
 * the GUI pass counts down the crosshair and flash values it draws. The validation runs at load
 * and covers what start and the weapon code later use without checking.
 */
#include "game/player/player_controller.h"

#include <cmath>

#include "engine/gui/gui.h"
#include "engine/physics/physics_world.h"
#include "game/core/step_timer.h"

namespace game {

namespace {

// Null when the reference is empty as well as when the object lacks the component, so callers need
// a single test.
engine::Animation* animationOf(const engine::ObjRef& o) {
    return o ? o->getComponent<engine::Animation>() : nullptr;
}

// Looks at the clip lists themselves: the loader's check runs before the animation resolves.
bool listsClip(const engine::Animation& a, const std::string& name) {
    // A clip may be listed on the component itself or in its clip file, so both are searched; the
    // file's list may be null.
    for (auto& c : a.clips)
        if (c.name == name) return true;
    if (a.clipFile.clips)
        for (auto& c : *a.clipFile.clips)
            if (c.name == name) return true;
    return false;
}

}  // namespace

float PlayerController::now() const { return world().time().time(); }

// Without a settings object there is no sound: a level started without one is silent, not an
// error.
bool PlayerController::sfx() const { return playerSettings && playerSettings->sfxEnabled; }

// A missing animation counts as length 0, so whoever waits for the clip to end goes on almost at
// once instead of waiting for ever.
float PlayerController::clipLength(engine::Animation* a, const char* name) {
    return a ? a->clip(name).length : 0;
}

// The mission number (1 bank ... 6 betting centre): single-player scenes stand at build
// positions 3 to 8, so a level is mission + 2.
int PlayerController::missionNumber() const {
    const int level = world().sceneIndex();
    // Build position 5 gives mission 3; a scene outside 3 to 8 gives 0, which callers must treat
    // as no mission.
    return level >= 3 && level <= 8 ? level - 2 : 0;
}

Teams PlayerController::playerTeam() const {
    // The health behaviour's team wins when statsTeam reports one; the profile's team comes next,
    // and SWAT stands in when neither is there.
    if (Teams t; statsTeam(t)) return t;
    return playerSettings ? playerSettings->team : Teams::SWAT;
}

bool PlayerController::validate(std::string& error) const {
    // Keeps the first failure only, so the checks can run on without early returns and the message
    // names the earliest problem. It hands the condition back so that a caller can skip checks
    // that would dereference the missing thing. The error string must be empty on entry, since the
    // result is judged by it.
    auto need = [&error](bool ok, const std::string& what) {
        if (!ok && error.empty()) error = what;
        return ok;
    };
    // Checks an Animation and its clips together; with no Animation it stops after that message,
    // because there is no list to look in.
    auto clips = [&](const engine::ObjRef& o, const char* field, std::initializer_list<const char*> names) {
        auto* a = animationOf(o);
        if (!need(a != nullptr, std::string(field) + " has no Animation")) return;
        for (const char* n : names) need(listsClip(*a, n), std::string(field) + " has no clip \"" + n + "\"");
    };
    need(object().getComponent<engine::CharacterController>() != nullptr, "the object has no CharacterController");
    need(object().getComponent<engine::AudioSource>() != nullptr, "the object has no AudioSource");
    if (need(bool(playerCamera), "playerCamera is not set"))
        clips(playerCamera, "playerCamera", {"CameraIdle", "CameraWalking", "PlayerDie"});
    if (need(bool(WeaponsParent), "WeaponsParent is not set"))
        need(WeaponsParent->getComponent<engine::AudioSource>() != nullptr, "WeaponsParent has no AudioSource");
    // The stick pictures are drawn only with touch controls, so a keyboard build may leave them
    // out.
    if (mobileVersion) {
        need(bool(joystickTexture), "joystickTexture is not set");
        need(bool(droneJoystick), "droneJoystick is not set");
    }
    // A spectator has no weapons, crosshair or hit effects, so none of these are asked of it.
    if (!spectatePlayer) {
        if (need(bool(weapsAnimationsParent), "weapsAnimationsParent is not set"))
            clips(weapsAnimationsParent, "weapsAnimationsParent", {"Idle", "Walk", "WeaponLoadIn", "WeaponLoadOut"});
        need(!weaponList.empty(), "weaponList is empty");
        for (size_t i = 0; i < weaponList.size(); ++i) {
            const WeaponInfo& w = weaponList[i];
            const std::string f = "weaponList[" + std::to_string(i) + "]";
            // Only element 0 of each list is required. The start step and the weapon switch-on
            // dereference weaponTransform[0] of the current weapon without a test, so relaxing
            // this check means adding one there.
            if (need(!w.weaponTransform.empty() && w.weaponTransform[0], f + ".weaponTransform is empty"))
                clips(w.weaponTransform[0], (f + ".weaponTransform[0]").c_str(), {"Fire", "Reload"});
            need(!w.muzzleFlash.empty() && w.muzzleFlash[0], f + ".muzzleFlash is empty");
            need(!w.shells.empty() && w.shells[0], f + ".shells is empty");
            need(!w.dust.empty() && w.dust[0], f + ".dust is empty");
        }
        need(bool(crosshair), "crosshair is not set");
        need(bool(crosshairHit), "crosshairHit is not set");
        if (mobileVersion) need(bool(shootingTex), "shootingTex is not set");
        need(bool(blood), "blood is not set");
        need(bool(hitDust), "hitDust is not set");
        need(bool(flame), "flame is not set");
    }
    return error.empty();
}

void PlayerController::start() {
    if (auto* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (auto* o = world().findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<OnlineMatch>();
    charCont = object().getComponent<engine::CharacterController>();

    // Only the yaw of the placed object is kept. Pitch and roll are dropped from the stored
    // rotation, and rotationY starts at the same angle so that the quaternion and the running
    // angle agree.
    const float yaw = transform().eulerAngles().y;
    playerRot = engine::eulerToQuat({0, yaw, 0});
    rotationY = yaw;

    audio = object().getComponent<engine::AudioSource>();
    if (WeaponsParent) waudio = WeaponsParent->getComponent<engine::AudioSource>();
    wanimation = animationOf(weapsAnimationsParent);
    canimation = animationOf(playerCamera);

    // The scale sizes every touch control: at the fallback 0.5 the stick is 512 * 0.5 = 256 pixels
    // wide.
    const float gui = playerSettings ? playerSettings->GUIResolution : 0.5f;
    joystickSize = 512 * gui;
    // Measured from the bottom left, as touches are; the GUI pass draws the same square from the
    // top left, so a change to the margin of 20 must be made in both places.
    joystickRect = {20, 20, 512 * gui, 512 * gui};
    shootingFinger = -1;
    sjoystickSize = 384 * gui;

    if (!spectatePlayer && !weaponList.empty()) {
        currentWeaponIndex = 0;
        cwanimation = animationOf(currentWeapon().weaponTransform[0]);
        // All models go off before the current one goes on, so exactly one is shown whatever the
        // scene left active.
        for (auto& w : weaponList)
            if (!w.weaponTransform.empty() && w.weaponTransform[0]) w.weaponTransform[0]->setActive(false);
        currentWeapon().weaponTransform[0]->setActive(true);
    }

    // -1 means no change is under way; any other value is the time at which the change began.
    changingWeapon = -1;
    const float W = static_cast<float>(world().app().screenWidth);
    // At width 1280 and scale 0.5 the left edge is 1280 - 192 - 30 = 1058, which leaves 30 pixels
    // on the right. The GUI pass computes the same place from sjoystickSize, so the picture and
    // the touch area must change together.
    shootingRect = {W - 384 * gui - 60 * gui, 60 * gui, 384 * gui, 384 * gui};

    directionalLight = world().findWithTag("Light");
    if (!spectatePlayer) {
        // Graphics level 1 turns off the scene light and the first weapon's dust; with no settings
        // both stay on.
        const bool on = !playerSettings || playerSettings->graphicsLevel != 1;
        if (directionalLight) directionalLight->setActive(on);
        if (hasWeapon() && !currentWeapon().dust.empty() && currentWeapon().dust[0])
            currentWeapon().dust[0]->object().setActive(on);
    }

    if (sfx() && waudio && hasWeapon()) waudio->playOneShot(currentWeapon().audio_Ready);

    // Runs once, so the avatar must have filled the registerPlayer hook before this object starts;
    // a hook set later is not called from here.
    if (multiplayerObject && multiplayerManager && multiplayerManager->gameType == GameType::Coop &&
        onlineSeam.registerPlayer)
        onlineSeam.registerPlayer(object());
}

void PlayerController::update() {
    // Stands before the controllerEnabled test so that losing the drone still ends the flight
    // while the controls are switched off.
    const float dt = world().time().deltaTime();
    // A drone shot down (or removed) takes the pilot back to his body.
    if (droneActive && droneLost()) DisableDrone();
    if (!controllerEnabled) return;

    if (mobileVersion) touchModel();
    else keyModel();

    // A lastShot set ahead of the clock works as a delay: the next reload step waits until that
    // moment has come.
    if (shotgunReloading && now() - lastShot >= 0) ReloadWeapon();

    // Must follow the input and precede the animations: it zeroes a stick too weak to walk and
    // sets currentSpeed, and both decide between idle and walk below.
    movement(dt);
    AnimationController();
    putBackFallen();
    footsteps();

    // The new weapon waits for the old one's lowering clip to run its length, counted from the
    // time stored in changingWeapon.
    if (changingWeapon != -1 && !spectatePlayer && now() - changingWeapon > clipLength(wanimation.get(), "WeaponLoadOut"))
        ChangeWeapon(1);

    AutoAim();
}

void PlayerController::movement(float dt) {
    if (droneActive) {
        // The stick flies the drone; the body stands, and the other peers see it stand.
        droneFlight(dt);
        // This zero also keeps the footsteps silent if the stick values stay non-zero in flight:
        // 0.4 / 0 is infinite, and no elapsed time exceeds it.
        currentSpeed = 0;
        if (online() && onlineSeam.setAvatarSpeed) onlineSeam.setAvatarSpeed(0);
        return;
    }
    if (!charCont) return;
    // The stick steers only on the ground. In the air the last moveDirection carries on, so a
    // player keeps his horizontal speed while falling; on landing it is rebuilt and the gathered
    // fall speed is dropped.
    if (charCont->isGrounded()) {
        const float ax = std::fabs(horizontal), ay = std::fabs(vertical);
        // A small deflection on the dominant axis walks as if it were 0.2.
        auto raise = [](float& v) {
            // Changes the stick value but not the speed taken from it: a deflection of 0.15 moves
            // as 0.2, while currentSpeed, and with it the walk clip, stays at 0.15.
            if (v > 0 && v < 0.2f) v = 0.2f;
            else if (v < 0 && v > -0.2f) v = -0.2f;
        };
        float t;
        if (ax > ay) {
            raise(horizontal);
            t = ax;
        } else {
            raise(vertical);
            t = ay;
        }
        // Below 0.1 the stick counts as released, and both axes are zeroed so that the raised 0.2
        // does not creep and the idle animation starts.
        currentSpeed = t < 0.1f ? 0 : t;
        if (currentSpeed == 0) horizontal = vertical = 0;
        if (online() && onlineSeam.setAvatarSpeed) onlineSeam.setAvatarSpeed(currentSpeed);
        moveDirection = {horizontal, 0, vertical};
        // The diagonal is not faster than the straight run.
        if (ax > 0.6f && ay >= 0.6f) moveDirection = glm::normalize(moveDirection);
        // A full diagonal (1, 0, 1) was normalized to about 0.71 on each axis, so at movementSpeed
        // 6 it runs at 6 and not 8.5. The rotation turns stick space into the direction the body
        // faces.
        moveDirection = transform().rotation() * moveDirection * movementSpeed;
    }
    // Applied on the ground too, which keeps a slight downward push. The step is multiplied by dt
    // twice, here into speed and below into distance, so the fall accelerates.
    moveDirection.y -= gravity * dt;
    charCont->Move(moveDirection * dt);
}

void PlayerController::putBackFallen() {
    engine::Vec3 p = transform().position();
    if (p.y >= -100) return;
    // While the loading screen shows, a low position is ignored, so it does not use up the one
    // rescue.
    if (playerSettings && playerSettings->loadingScreen && playerSettings->loadingScreen->showLoading) return;
    if (multiplayerFix) {
        // A second fall leaves the game; offline that means back to the menu.
        if (onlineSeam.disconnect) onlineSeam.disconnect();
        else world().requestLoad("MainMenu");
        return;
    }
    multiplayerFix = true;
    const int mission = missionNumber();
    // Only the height is replaced; x and z stay where he fell. Missions other than 1 and 2, and
    // scenes with no mission number, use 0.
    p.y = mission == 2 ? 1.5f : mission == 1 ? 1.25f : 0.0f;
    transform().setPosition(p);
    // Without this he would keep his fall speed: 100 m at gravity 20 builds up about 63 m/s.
    moveDirection = {0, 0, 0};
}

void PlayerController::footsteps() {
    if (!walking || spectatePlayer || !sfx() || !audio) return;
    // Faster walking shortens the gap: a step every 0.4 s at speed 1, every 0.8 s at 0.5.
    footstepRate = 0.4f / currentSpeed;
    if (now() - lastFootstep > footstepRate) {
        lastFootstep = now();
        audio->playOneShot(footstepSounds[static_cast<size_t>(world().random().range(0, 5))]);
    }
}

void PlayerController::AnimationController() {
    const bool still = horizontal == 0 && vertical == 0;
    // A spectator has no weapon clips to wait for, so only the camera's clips are switched.
    if (spectatePlayer) {
        if (still) StartIdleAnimation();
        else StartWalkingAnimation();
        return;
    }
    engine::Animation* w = wanimation.get();
    const bool loading = w && (w->isPlaying("WeaponLoadOut") || w->isPlaying("WeaponLoadIn"));
    // The raising and lowering clips must not be blended away, so the idle and walk states wait
    // until they end.
    if (loading) return;
    if (still) {
        if (w && !w->isPlaying("Idle") && idle) idle = false;  // so the idle clip restarts
        StartIdleAnimation();
    } else {
        // Another clip, such as a weapon change, may have replaced the walk while the flag stayed
        // set; clearing it makes the next call blend it in again.
        if (w && !w->isPlaying("Walk") && walking) walking = false;
        StartWalkingAnimation();
    }
}

void PlayerController::StartIdleAnimation() {
    walking = false;
    // Called every frame, so the flag lets the blend start once instead of restarting each time.
    if (idle) return;
    idle = true;
    if (!spectatePlayer && wanimation) wanimation->crossFade("Idle");
    if (canimation) canimation->crossFade("CameraIdle");
}

void PlayerController::StartWalkingAnimation() {
    idle = false;
    if (!walking) {
        walking = true;
        if (!spectatePlayer && wanimation) wanimation->crossFade("Walk", 0.1f);
        if (canimation) canimation->crossFade("CameraWalking", 0.1f);
    }
    // Set on every call, not just at the start, so the clips keep pace with a stick that moves
    // while walking.
    if (!spectatePlayer && wanimation) wanimation->setSpeed("Walk", currentSpeed);
    if (canimation) canimation->setSpeed("CameraWalking", currentSpeed);
}

// The warnings run down in fixed steps, also while the controller is disabled, so their length
// does not depend on the frame rate.
void PlayerController::fixedUpdate() {
    stepDown(teamKillWarning);
    stepDown(droneWarning);
}

void PlayerController::drawWarning(const char* text, float W, float H) {
    auto& gui = world().part<engine::Gui>();
    const float hw = std::floor(W / 2), hh = std::floor(H / 2);
    // The black copy, one pixel right and down, is drawn first so that the white text lies over it
    // as a shadow. Whole-pixel halves keep the text off fractional positions.
    gui.color = {0, 0, 0, 1};
    gui.label({hw - 109, hh - 39, 300, 40}, text);
    gui.color = engine::Color::white();
    gui.label({hw - 110, hh - 40, 300, 40}, text);
}

void PlayerController::onGUI() {
    auto& gui = world().part<engine::Gui>();
    const float dt = world().time().deltaTime();
    const float W = static_cast<float>(gui.screenWidth()), H = static_cast<float>(gui.screenHeight());
    const float hw = std::floor(W / 2), hh = std::floor(H / 2);
    const float g = playerSettings ? playerSettings->GUIResolution : 0.5f;
    if (controllerEnabled) {
        const float c = 64 * g;
        // The value is both timer and opacity: set to 1, the hit mark fades out over one second.
        // It stands still while the controller is disabled.
        if (crossHit > 0) {
            crossHit -= dt;
            gui.color = {1, 1, 1, crossHit};
            gui.drawTexture({hw - c / 2, hh - c / 2, c, c}, crosshairHit);
            gui.color = engine::Color::white();
        }
        float r = 0;
        if (crossRecoil > 0) {
            // The recoil widens the crosshair on each side: at scale 0.5, c is 32, so a recoil of
            // 0.5 gives r = 16 and a 64-pixel crosshair. It shrinks by 0.5 a second.
            r = c * crossRecoil;
            crossRecoil -= 0.5f * dt;
        }
        if (!spectatePlayer) {
            const float s = c + 2 * r;
            gui.drawTexture({hw - s / 2, hh - s / 2, s, s}, crosshair);
        }
        if (mobileVersion) {
            const float J = joystickSize;
            gui.color = {1, 1, 1, 0.5f};
            gui.drawTexture({20, H - J - 20, J, J}, joystickTexture);
            if (droneActive) gui.drawTexture({J + 40, H - J - 20 + 128 * g, 128 * g, 256 * g}, droneJoystick);
            if (muzzleActive) gui.color = engine::Color::white();
            if (!spectatePlayer) {
                const float S = sjoystickSize;
                gui.drawTexture({W - S - 60 * g, H - S - 60 * g, S, S}, shootingTex);
            }
        }
        // The colour is shared by everything drawn afterwards, so the half-transparent tint of the
        // controls must be undone here.
        gui.color = engine::Color::white();
    }
    if (teamKillWarning > 0) drawWarning(kTeamKillText, W, H);
    if (droneWarning > 0) drawWarning(kDroneSpaceText, W, H);
    if (showFlash > 0) {
        // Fades by 0.5 a second down to 1, then by 0.25: a flash set to 3 takes 4 s to reach 1 and
        // 4 more to vanish. It lies outside the controllerEnabled block, so it fades with the
        // controls off too.
        showFlash -= (showFlash < 1 ? 0.25f : 0.5f) * dt;
        gui.color = {1, 1, 1, showFlash};
        gui.drawTexture({0, 0, W, H}, flashTexture);
        gui.color = engine::Color::white();
    }
}

void PlayerController::describe(engine::Describe<PlayerController>& d) {
    using P = PlayerController;
    // The name strings are separate from the member pointers, so renaming a member does not change
    // the name it is registered under.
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
        .field("flashTexture", &P::flashTexture)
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
        .state("droneWarning", &P::droneWarning);
    // Registers in its own function because playerStats, playerHud, mpPlayerSettings and
    // droneController, absent from the list above, have types the header only forward-declares.
    describeLinks(d);
    d.method("ShootingController", &P::ShootingController)
        .method("ReloadWeapon", &P::ReloadWeapon)
        .method("ChangeWeapon", &P::ChangeWeapon)
        .method("BulletHit", &P::BulletHit)
        .method("GetBulletDirection", &P::GetBulletDirection)
        .method("Recoiling", &P::Recoiling)
        .method("AutoAim", &P::AutoAim)
        .method("ThrowGrenade", &P::ThrowGrenade)
        .method("CreateDrone", &P::CreateDrone)
        .method("DisableDrone", &P::DisableDrone)
        .method("DroneRecoiling", &P::DroneRecoiling)
        .method("droneLook", &P::droneLook)
        .method("AnimationController", &P::AnimationController)
        .method("StartIdleAnimation", &P::StartIdleAnimation)
        .method("StartWalkingAnimation", &P::StartWalkingAnimation);
}

}  // namespace game
