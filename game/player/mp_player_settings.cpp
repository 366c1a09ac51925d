/*
 * Runs one networked avatar on the owner's peer, the server and the other peers, with branches on
 * isMine() and isServer() choosing the role. The stream carries position, rotation, speed and
 * health: readStream decodes into a holding struct, applyStream copies that to the live fields,
 * and update eases a remote body toward them, while on the server each applied update also goes
 * through the movement check. Health at zero leads update to fall(), which starts a clock that
 * fixedUpdate counts until endOfDeath. Remote calls set the firing flag and weapon index that
 * remoteFiring reads. Start must have run before update or the name label do anything, which
 * setUp_ guards.
 */
#include "game/player/mp_player_settings.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/gui/gui.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "game/player/hud.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"
#include "game/player/visibility.h"

namespace game {

namespace {

// The label colour of each side.
constexpr engine::Color kSwatLabel{0, 0.28f, 1, 1};

// Build positions at which no avatar belongs: the start, boot and menu scenes, and the lobby.
bool sceneWithoutAvatars(int buildIndex) { return buildIndex < 3 || buildIndex == 9; }

}  // namespace

void MPPlayerSettings::describe(engine::Describe<MPPlayerSettings>& d) {
    using M = MPPlayerSettings;
    // The method names below are looked up by string: start() sends "SetPlayerName" by that text,
    // so a rename has to change both places.
    d.field("mainCamera", &M::mainCamera)
        .field("body", &M::body)
        .field("playerSkin", &M::playerSkin)
        .field("specPrefab", &M::specPrefab)
        .field("Team", &M::Team)
        .field("footstepSounds", &M::footstepSounds)
        .field("footstepRate", &M::footstepRate)
        .field("weaponList", &M::weaponList)
        .state("playerSettings", &M::playerSettings)
        .state("multiplayerManager", &M::multiplayerManager)
        .state("nView", &M::nView)
        .state("bodyAnimation", &M::bodyAnimation)
        .state("audio", &M::audio)
        .state("currentPosition", &M::currentPosition)
        .state("currentRotation", &M::currentRotation)
        .state("currentSpeed", &M::currentSpeed)
        .state("currentHealth", &M::currentHealth)
        .state("lastPosition", &M::lastPosition)
        .state("currentAnim", &M::currentAnim)
        .state("dieTime", &M::dieTime)
        .state("dead", &M::dead)
        .state("lastFootstep", &M::lastFootstep)
        .state("currentWeaponIndex", &M::currentWeaponIndex)
        .state("shooting", &M::shooting)
        .state("muzzleActive", &M::muzzleActive)
        .state("lastShot", &M::lastShot)
        .state("lastDisable", &M::lastDisable)
        .state("playerName", &M::playerName)
        .state("cheater", &M::cheater)
        .state("timesDetected", &M::timesDetected)
        .state("lastCheck", &M::lastCheck)
        .state("lastCheckPos", &M::lastCheckPos)
        .state("curCheckPos", &M::curCheckPos)
        .state("deltaSpeed", &M::deltaSpeed)
        .state("lastDetected", &M::lastDetected)
        .method("SetPlayerName", &M::SetPlayerName)
        .method("StartShooting", &M::StartShooting)
        .method("StopShooting", &M::StopShooting)
        .method("StartReloading", &M::StartReloading)
        .method("ChangeBWeapon", &M::ChangeBWeapon)
        .method("RewardDrone", &M::RewardDrone);
}

engine::Network& MPPlayerSettings::net() const { return world().part<engine::Network>(); }
float MPPlayerSettings::now() const { return world().time().time(); }

// Returns null for an empty list or an index outside it, so callers test the result. The pointer
// goes into the vector and does not survive a change of the list's size.
BWeaponInfo* MPPlayerSettings::currentWeapon() {
    if (currentWeaponIndex < 0 || currentWeaponIndex >= static_cast<int>(weaponList.size())) return nullptr;
    return &weaponList[static_cast<size_t>(currentWeaponIndex)];
}

// A tag that is not found leaves the reference as it was, which is why the rest of the code tests
// these references before use.
void MPPlayerSettings::findShared() {
    if (engine::Object* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (engine::Object* o = world().findWithTag("Multiplayer Manager"))
        multiplayerManager = o->getComponent<OnlineMatch>();
    nView = object().getComponent<engine::NetworkView>();
}

void MPPlayerSettings::awake() { object().dontDestroyOnLoad(); }

// The owner plays through the camera and the local player's behaviours; everyone else sees
// the body.
void MPPlayerSettings::ownerSetUp(bool mine) {
    if (mainCamera) mainCamera->setActive(mine);
    if (body) body->setActive(!mine);
    if (!mine) return;
    if (auto* c = object().getComponent<PlayerController>()) c->setEnabled(true);
    if (auto* s = object().getComponent<PlayerStats>()) s->setEnabled(true);
    if (auto* h = object().getComponent<HUD>()) h->setEnabled(true);
    if (playerSettings) playerSettings->isPlaying = true;
}

void MPPlayerSettings::onNetworkInstantiate() {
    // Must come first: isMine() reads nView and ownerSetUp writes to playerSettings, and both are
    // found here.
    findShared();
    ownerSetUp(isMine());
    if (net().isServer()) {
        warped();  // created where its owner spawned it
        // The movement budget starts full. At the default run speed that is 6 * 1.75 * 3 = 31.5
        // metres, so a new avatar's first updates are not counted against an empty allowance.
        deltaSpeed = runSpeed() * kCheckSpeedMargin * kCheckBurstSeconds;
        if (multiplayerManager && nView) multiplayerManager->avatarCreated(nView->owner, object());
    }
    if (isMine() && multiplayerManager) multiplayerManager->ownAvatarCreated(object());
}

void MPPlayerSettings::start() {
    findShared();
    // The smoothing targets begin at the spawn pose; left at their defaults, they would have
    // update() pull a remote body toward the origin until a stream update came.
    currentPosition = transform().position();
    currentRotation = transform().rotation();
    lastPosition = currentPosition;
    currentAnim = kIdle;

    currentWeaponIndex = 0;
    // All weapon models are switched off before the first is switched on, so exactly one shows
    // whatever state the template left them in.
    for (auto& w : weaponList)
        if (w.weaponTransform) w.weaponTransform->setActive(false);
    if (BWeaponInfo* w = currentWeapon(); w && w->weaponTransform) w->weaponTransform->setActive(true);

    if (body) {
        bodyAnimation = body->getComponent<engine::Animation>();
        audio = body->getComponent<engine::AudioSource>();
        // A dedicated server draws no body, and nothing there reads its limbs (a hit is its
        // shooter's claim, the avatar's collider is its own capsule): the clips keep their
        // states and speeds, but no pose is worked out from them.
        if (bodyAnimation && playerSettings && playerSettings->isServer) bodyAnimation->setEnabled(false);
    }
    currentHealth = 100;
    // From here update(), fallByServer() and onGUI() may act; before this the animation, weapon
    // and health fields are not ready.
    setUp_ = true;

    if (!isMine()) return;
    if (playerSettings) playerSettings->isPlaying = true;
    if (multiplayerManager) multiplayerManager->mpPlayerCamera = mainCamera;
    const std::string name = playerSettings ? playerSettings->multiplayerName : std::string();
    // Dereferencing nView needs no test, since isMine() is false without one. The view id goes
    // along so that the receiver can match the name to its avatar.
    net().rpc(*nView, "SetPlayerName", engine::CallMode::All, {name, nView->viewID});
}

// ---- the state stream ----

void MPPlayerSettings::writeStream(engine::net::StreamWriter& out) {
    out.writePosition(transform().position());
    out.writeRotation(transform().rotation());
    out.writeRanged(currentSpeed, 0, 1, 8);
    // A living player never reads as dead on the other side of the rounding.
    out.writeRanged(currentHealth > 0 ? std::max(currentHealth, 0.5f) : 0, 0, 100, 8);
}

// Reading stops at the first value that fails. Values land in incoming_ and not in the live
// fields, so a payload cut short cannot leave the avatar with a new position and an old rotation.
bool MPPlayerSettings::readStream(engine::net::StreamReader& in) {
    return in.readPosition(incoming_.position) && in.readRotation(incoming_.rotation) &&
           in.readRanged(0, 1, 8, incoming_.speed) && in.readRanged(0, 100, 8, incoming_.health);
}

void MPPlayerSettings::applyStream() {
    // This also keeps a death decided by fallByServer: a later update still claiming health cannot
    // overwrite the zero.
    if (currentAnim == kDead) return;  // a fallen body stays where it fell
    currentPosition = incoming_.position;
    currentRotation = incoming_.rotation;
    currentSpeed = incoming_.speed;
    currentHealth = incoming_.health;
    if (net().isServer()) checkMovement();
}

// ---- the server's movement check ----

float MPPlayerSettings::runSpeed() const {
    const auto* c = object().getComponent<PlayerController>();
    return c ? c->movementSpeed : kDefaultRunSpeed;
}

// Moves the baseline but leaves the budget as it stands, so the jump itself costs nothing and
// earlier spending is not refunded.
void MPPlayerSettings::warped() {
    lastCheck = now();
    lastCheckPos = curCheckPos = transform().position();
}

void MPPlayerSettings::checkMovement() {
    if (cheater) return;
    const float t = now();
    const float allowed = runSpeed() * kCheckSpeedMargin;
    curCheckPos = currentPosition;
    // Time since the last update refills the budget up to its cap. At run speed 6 the rate is 10.5
    // metres a second: an update 0.1 s after the last adds 1.05 metres, and three quiet seconds
    // fill it to 31.5. The max keeps a clock reading behind lastCheck from draining it.
    deltaSpeed = std::min(deltaSpeed + allowed * std::max(t - lastCheck, 0.0f), allowed * kCheckBurstSeconds);
    const engine::Vec3 d = curCheckPos - lastCheckPos;
    // Height is left out of the distance. With a full budget of 31.5, a horizontal jump of 40
    // metres leaves -8.5 and counts as an excess.
    deltaSpeed -= std::sqrt(d.x * d.x + d.z * d.z);
    lastCheck = t;
    // The baseline advances even after an excess, so the next update is measured from the new
    // place and the same jump is not charged twice.
    lastCheckPos = curCheckPos;
    if (deltaSpeed >= 0) {
        // Old detections lapse on an update within budget. After detections at 10 s and 20 s, such
        // an update later than 50 s clears the count; a third detection at 30 s would have
        // expelled the owner.
        if (timesDetected > 0 && t - lastDetected > kCheckForgetSeconds) timesDetected = 0;
        return;
    }
    deltaSpeed = 0;  // an excess counts once
    // Further excesses within a second of a counted one still empty the budget but add no
    // detection, so one burst of bad updates cannot reach the limit alone. The initial
    // lastDetected of -100 lets the first one count.
    if (t - lastDetected < 1) return;
    lastDetected = t;
    ++timesDetected;
    const bool expel = timesDetected >= kCheckDetectionsToExpel;
    cheater = expel;
    // Reported for each counted detection, with expel true on the third. After that the cheater
    // flag ends the checks for this avatar.
    if (multiplayerManager && nView) multiplayerManager->implausibleMovement(nView->owner, expel);
}

// ---- every frame ----

void MPPlayerSettings::moveAnimation(Teams team, float speed, int& anim, float& clipSpeed) {
    // Robbers have no walk: at speed 0.1 a robber runs with the clip at its lower limit of 0.6. A
    // SWAT avatar at 0.5 walks with the clip at 1.3, at 0.6 switches to running at 0.7, and at 1
    // runs at 1.1.
    if (team == Teams::ROBBER || speed >= 0.6f) {
        anim = kRunning;
        clipSpeed = std::clamp(speed + 0.1f, 0.6f, 1.1f);
    } else {
        anim = kWalking;
        clipSpeed = speed + 0.8f;
    }
}

void MPPlayerSettings::update() {
    if (!setUp_) return;
    // Tested before the owner's early return, because the owner's avatar has to fall too. The
    // kDead state makes fall() run once.
    if (currentHealth <= 0) {
        if (currentAnim != kDead) fall();
        return;
    }
    if (isMine()) return;  // the owner's controller moves the object itself

    const float dt = world().time().deltaTime();
    // Each frame covers a share of the remaining gap, not a fixed distance: a frame of 0.02 s
    // closes a fifth of it, so the body eases in and hides the steps between updates.
    transform().setPosition(engine::lerp(transform().position(), currentPosition, kSmoothing * dt));
    transform().setRotation(engine::slerp(transform().rotation(), currentRotation, kSmoothing * dt));

    // Holding the footstep clock at the present while idle makes the first step sound one full
    // interval after movement starts, not at once.
    if (currentAnim == kIdle) lastFootstep = now();
    const engine::Vec3 position = transform().position();
    if (position != lastPosition && currentSpeed > 0) {
        float clipSpeed = 1;
        moveAnimation(Team, currentSpeed, currentAnim, clipSpeed);
        if (bodyAnimation) bodyAnimation->setSpeed(currentAnim == kRunning ? "BOT_Run" : "BOT_Walk", clipSpeed);
    } else {
        currentAnim = kIdle;
    }
    lastPosition = position;
    bodyAnimationStep();
    remoteFiring();
}

// Setting dieTime to 0 starts the count in fixedUpdate. The owner's peer plays no death clip, as
// its body model is switched off.
void MPPlayerSettings::fall() {
    if (auto* cc = object().getComponent<engine::CharacterController>()) cc->setEnabled(false);
    currentAnim = kDead;
    if (isMine()) {
        if (playerSettings) playerSettings->isPlaying = false;
    } else if (bodyAnimation) {
        bodyAnimation->play("BOT_Die");
    }
    dieTime = 0;
}

void MPPlayerSettings::fallByServer() {
    currentHealth = 0;
    if (setUp_ && currentAnim != kDead) fall();
}

void MPPlayerSettings::bodyAnimationStep() {
    if (!bodyAnimation) return;
    if (currentAnim == kIdle) {
        bodyAnimation->crossFade("BOT_Idle");
        return;
    }
    const bool running = currentAnim == kRunning;
    bodyAnimation->crossFade(running ? "BOT_Run" : "BOT_Walk");
    if (!sfx() || !audio) return;
    // The interval shortens with speed: 0.3 s at full speed, 0.5 s at 0.6. The floor of 0.1 avoids
    // a division by zero and limits the interval to 3 s.
    footstepRate = running ? 0.3f / std::max(currentSpeed, 0.1f) : 0.5f;
    if (now() - lastFootstep > footstepRate) {
        lastFootstep = now();
        audio->playOnce(footstepSounds[static_cast<size_t>(world().random().range(0, 5))]);
    }
}

void MPPlayerSettings::remoteFiring() {
    BWeaponInfo* w = currentWeapon();
    if (!w) return;
    if (!shooting) {
        // While not firing, a muzzle flash that is still playing is stopped, but the look happens
        // once in three seconds and not each frame.
        if (now() - lastDisable > 3) {
            lastDisable = now();
            if (w->muzzleFlash && w->muzzleFlash->object().activeInHierarchy() && w->muzzleFlash->isPlaying())
                w->muzzleFlash->stop();
        }
        return;
    }
    // fireRate is the least time between shots in seconds, so a larger value fires more slowly.
    // Shots are paced locally between the owner's start and stop calls, not sent one by one.
    if (w->fireRate < now() - lastShot) {
        lastShot = now();
        // The fire clip plays on a standing body only; a moving one keeps its run or walk.
        if (currentAnim == kIdle && bodyAnimation) {
            bodyAnimation->stop();
            bodyAnimation->play("BOT_Fire");
        }
        if (sfx() && audio) audio->playOnce(w->audio_Fire);
        // A shotgun gives one shot sound per StartShooting call, without waiting for a stop.
        if (w->isShotgun) shooting = false;
    }
}

// ---- the end of a dead player ----

void MPPlayerSettings::fixedUpdate() {
    if (currentAnim != kDead || dead) return;
    if (dieTime < kDeathSeconds) {
        dieTime += world().time().fixedDeltaTime();
        // Counted in steps, so the sum's rounding cannot add a step.
        if (dieTime < kDeathSeconds - 0.001f) return;
        dieTime = kDeathSeconds;
    }
    endOfDeath();
}

void MPPlayerSettings::endOfDeath() {
    // Set before any of the returns below, so fixedUpdate does not run the ending again whichever
    // branch is taken.
    dead = true;
    const bool teamMatch = multiplayerManager && multiplayerManager->gameType == GameType::TDM;
    if (teamMatch) {
        if (isMine()) {
            if (multiplayerManager->ownAvatarEnded) multiplayerManager->ownAvatarEnded();
            if (playerSettings) playerSettings->isPlaying = false;
        }
        // Only the server destroys the avatar, over the network; the owner has just told its match
        // screen, and other peers do nothing here.
        if (net().isServer()) net().destroy(object());
        return;
    }
    // With nobody left alive there is no one to spectate, so the avatar stays as it fell and no
    // spectator is made.
    if (!multiplayerManager || multiplayerManager->alivePlayers <= 0) return;
    if (isMine()) {
        if (specPrefab) {
            if (engine::Object* spectator =
                    world().instantiate(*specPrefab.get(), transform().position(), transform().rotation())) {
                // The name labels of the other avatars are projected through mpPlayerCamera, so it
                // has to move to the spectator's camera before the dead avatar's own is switched
                // off below.
                if (auto* c = spectator->getComponent<PlayerController>()) multiplayerManager->mpPlayerCamera = c->playerCamera;
                multiplayerManager->spectatorCreated(*spectator);
            }
        }
        if (playerSettings) playerSettings->isPlaying = false;
    }
    if (mainCamera) mainCamera->setActive(false);
    if (body) body->setActive(false);
    if (auto* c = object().getComponent<PlayerController>()) c->setEnabled(false);
    if (auto* cc = object().getComponent<engine::CharacterController>()) cc->setEnabled(false);
    if (auto* s = object().getComponent<PlayerStats>()) s->setEnabled(false);
    if (auto* h = object().getComponent<HUD>()) h->setEnabled(false);
    setEnabled(false);
}

// ---- remote calls ----

void MPPlayerSettings::SetPlayerName(std::string name, engine::ViewId vid) {
    // A name carrying another avatar's view id is dropped.
    if (nView && vid == nView->viewID) playerName = std::move(name);
}

void MPPlayerSettings::StartShooting() {
    if (currentAnim == kDead) return;
    shooting = true;
    muzzleActive = true;
    if (BWeaponInfo* w = currentWeapon(); w && w->muzzleFlash) w->muzzleFlash->play();
}

void MPPlayerSettings::StopShooting() {
    shooting = false;
    muzzleActive = false;
    if (BWeaponInfo* w = currentWeapon(); w && w->muzzleFlash) w->muzzleFlash->stop();
}

void MPPlayerSettings::StartReloading() {
    StopShooting();
    if (BWeaponInfo* w = currentWeapon(); w && sfx() && audio) audio->playOnce(w->audio_Reload);
}

void MPPlayerSettings::ChangeBWeapon(int weapon) {
    // Comes before the index changes, because StopShooting stops the muzzle flash of the current
    // weapon; afterwards it would reach the new one and leave the old one's playing.
    StopShooting();
    // An index outside the list is a peer's mistake: keep the weapon in hand.
    if (weapon < 0 || weapon >= static_cast<int>(weaponList.size())) return;
    if (BWeaponInfo* w = currentWeapon(); w && w->weaponTransform) w->weaponTransform->setActive(false);
    currentWeaponIndex = weapon;
    BWeaponInfo& next = weaponList[static_cast<size_t>(weapon)];
    if (next.weaponTransform) next.weaponTransform->setActive(true);
    if (sfx() && audio) audio->playOnce(next.audio_Ready);
}

void MPPlayerSettings::RewardDrone() {
    // Sets the count and does not add to it, so a second reward before the first is used gives
    // nothing extra.
    if (auto* c = object().getComponent<PlayerController>()) c->drone = 1;
}

// ---- the name label ----

bool MPPlayerSettings::labelSeen(const engine::Camera& camera) const {
    // The visibility test comes first and spares the ray cast for an avatar out of view. The ray
    // starts at the camera's parent where there is one, and the loop relies on hits arriving
    // nearest first.
    if (playerSkin && !visibility::IsVisibleFrom(*playerSkin, camera)) return false;
    const engine::Object* eye = camera.object().parent() ? camera.object().parent() : &camera.object();
    const engine::Vec3 from = eye->transform.position();
    const auto rootOf = [](const engine::Object* o) {
        while (o && o->parent()) o = o->parent();
        return o;
    };
    // The first thing along the ray, past the viewer's own body, must be this avatar.
    for (const auto& hit : world().part<engine::PhysicsWorld>().raycastAll(from, transform().position() - from)) {
        const engine::Object* root = rootOf(hit.object);
        // Comparing roots skips each collider under the viewer's own hierarchy, not just the one
        // the ray starts in.
        if (!root || root == rootOf(eye)) continue;
        return root == &object() && object().tag == "Player";
    }
    return false;
}

void MPPlayerSettings::onGUI() {
    if (!setUp_ || net().isServer() || isMine() || !multiplayerManager || !multiplayerManager->mpPlayerCamera) return;
    const auto* camera = multiplayerManager->mpPlayerCamera->getComponent<engine::Camera>();
    if (!camera || !labelSeen(*camera)) return;
    auto& gui = world().part<engine::Gui>();
    const engine::Vec3 p = camera->worldToScreenPoint(transform().position() + engine::Vec3{0, kLabelHeight, 0});
    if (p.z < 0) return;  // behind the camera
    const float H = static_cast<float>(gui.screenHeight());
    int characters = 0;
    // Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: a name
    // of two Chinese characters is six bytes but counts as 2.
    for (unsigned char c : playerName) characters += (c & 0xC0) != 0x80;
    // Allows 6 pixels for half of the characters, in whole numbers: 5 characters give 2 * 6 = 12
    // pixels to the left of the head.
    const float halfWidth = static_cast<float>(characters / 2) * 6;
    gui.color = Team == Teams::SWAT ? kSwatLabel : engine::Color::red();
    // Screen points count upward from the bottom and the GUI downward from the top, hence H - p.y.
    gui.label({p.x - halfWidth, H - p.y, 300, 40}, playerName);
    // The colour is shared GUI state; without the reset, whatever draws next would take on this
    // team's tint.
    gui.color = engine::Color::white();
}

void MPPlayerSettings::onSceneLoaded(int buildIndex) {
    // awake() keeps the avatar alive across scene loads, so a client returning to a menu or the
    // lobby must remove its copies itself.
    if (!net().isServer() && sceneWithoutAvatars(buildIndex)) world().destroy(&object());
}

}  // namespace game
