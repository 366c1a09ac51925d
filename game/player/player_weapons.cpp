// The weapon half of the player controller: usable weapons and changes, the fire control,
// muzzle effects, reloads, spread and recoil, hit resolution by ray and tag, incendiary
// bullets and auto-aim.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/physics/physics_world.h"
#include "game/player/drone_controller.h"
#include "game/player/player_controller.h"

namespace game {

namespace {

// The bot behind a collider: on the object itself or on one of its parents.
Bot* botOf(engine::Object* o) {
    for (; o; o = o->parent())
        if (auto* ai = o->getComponent<Bot>()) return ai;
    return nullptr;
}

// Needs a non-null object; one without a parent is its own root.
engine::Object* rootOf(engine::Object* o) {
    while (o->parent()) o = o->parent();
    return o;
}

}  // namespace

// Gives null when there is no camera to aim with. BulletHit then fires nothing, while
// GetBulletDirection falls back to the body's rotation.
engine::Transform* PlayerController::aimCamera() const {
    const engine::ObjRef& cam = droneActive && droneCamera ? droneCamera : playerCamera;
    return cam ? &cam->transform : nullptr;
}

// Walks up the parents, so a collider on a limb or other child part also counts as the player's
// own.
bool PlayerController::isOwn(const engine::Object* o) const {
    for (; o; o = o->parent())
        if (o == &object()) return true;
    return false;
}

// Returns null both for an unset template, silently, and for a failed instantiation, which is
// logged. Test the result before using it, as BulletHit does for the fire it attaches.
engine::Object* PlayerController::spawnAt(const engine::Asset<engine::Template>& t, engine::Vec3 point, engine::Quat rotation) {
    if (!t) return nullptr;
    std::string error;
    engine::Object* o = world().instantiate(*t.get(), point, rotation, &error);
    if (!o) world().log().diagnostic("PlayerController " + object().path() + ": " + error);
    return o;
}

// Leaves muzzleActive alone; callers that end continuous fire must clear it themselves.
void PlayerController::stopEffects(WeaponInfo& w) {
    if (!w.muzzleFlash.empty() && w.muzzleFlash[0]) w.muzzleFlash[0]->stop();
    if (!w.shells.empty() && w.shells[0]) w.shells[0]->stop();
}

void PlayerController::startMuzzle(WeaponInfo& w) {
    if (!w.muzzleFlash.empty() && w.muzzleFlash[0]) w.muzzleFlash[0]->play();
    if (!w.shells.empty() && w.shells[0]) w.shells[0]->play();
    // A shotgun never sets the flag, so StopMuzzle ignores it and its effects start anew with each
    // shot.
    if (!w.isShotgun) muzzleActive = true;
    if (online()) {
        if (onlineSeam.markActive) onlineSeam.markActive();
        if (onlineSeam.sendToOthers) onlineSeam.sendToOthers("StartShooting");
    }
}

// The first N - 3 weapons; all of them once every achievement is completed.
int PlayerController::usableWeapons() const {
    // With 12 weapons, 9 are usable; with 3 or fewer, none are until the achievements are
    // completed.
    const int n = static_cast<int>(weaponList.size());
    if (playerSettings && playerSettings->AchievementsCompleted()) return n;
    return n > 3 ? n - 3 : 0;
}

// Steps through the usable weapons and wraps round: with 9 usable, index 8 leads to 0. If the
// current index lies outside that range, the local change keeps it and the remote call gets 0.
int PlayerController::nextWeaponIndex(bool forRemoteCall) const {
    const int usable = usableWeapons();
    if (currentWeaponIndex < 0 || currentWeaponIndex >= usable) return forRemoteCall ? 0 : currentWeaponIndex;
    return currentWeaponIndex + 1 < usable ? currentWeaponIndex + 1 : 0;
}

// A change takes two calls. Step 0 lowers the weapon, tells the peers the next index and notes the
// time in changingWeapon; a call with another step swaps the models, raises the new weapon and
// sets changingWeapon back to -1.
void PlayerController::ChangeWeapon(int step) {
    if (spectatePlayer || !hasWeapon()) return;
    const float t = now();
    if (step == 0) {
        const float in = clipLength(wanimation.get(), "WeaponLoadIn"), out = clipLength(wanimation.get(), "WeaponLoadOut");
        // Since lastShot may lie in the future, this also blocks a change during a reload or
        // another change. With clips of 0.5 s each, a change at 10 sets lastShot to 11, and the
        // next one can start at 12.
        if (t - lastShot < in + out) return;
        stopEffects(currentWeapon());
        muzzleActive = false;
        if (online() && onlineSeam.changeBWeapon) onlineSeam.changeBWeapon(nextWeaponIndex(true));
        lastShot = t + in + out;  // no firing during the change
        if (wanimation) wanimation->play("WeaponLoadOut");
        changingWeapon = t;
        return;
    }
    // The old model must be hidden before the index moves, because currentWeapon() follows the
    // index.
    if (auto& model = currentWeapon().weaponTransform; !model.empty() && model[0]) model[0]->setActive(false);
    currentWeaponIndex = nextWeaponIndex(false);
    WeaponInfo& w = currentWeapon();
    // Cleared first so that a weapon without a model does not play the previous weapon's clips.
    cwanimation = nullptr;
    if (!w.weaponTransform.empty() && w.weaponTransform[0]) {
        cwanimation = w.weaponTransform[0]->getComponent<engine::Animation>();
        w.weaponTransform[0]->setActive(true);
    }
    if (sfx() && waudio) waudio->playOneShot(w.audio_Ready);
    if (wanimation) wanimation->play("WeaponLoadIn");
    changingWeapon = -1;
}

// One call fires at most one shot. lastShot is the gate for it: reloads and weapon changes push it
// into the future, which holds fire until that time plus the fire interval.
void PlayerController::ShootingController() {
    if (droneActive) return droneFire();
    if (spectatePlayer || !hasWeapon()) return;
    WeaponInfo& w = currentWeapon();
    const float t = now();
    // Firing cuts a shell reload short, once two shells are in.
    if (shotgunReloading && w.currentAmmo >= 2 && t - lastShot < 0.4f) {
        shotgunReloading = false;
        // The rate test below now fails, so this call fires nothing; a later one can shoot once
        // 0.1 s and the fire interval have passed.
        lastShot = t + 0.1f;
        if (sfx() && waudio) waudio->playOneShot(w.audio_Reload2);
    }
    if (!(w.fireRate < t - lastShot)) return;
    if (w.currentAmmo < 1) {
        ReloadWeapon();
        return;
    }
    lastShot = t;
    if (cwanimation) {
        cwanimation->stop();
        cwanimation->play("Fire");
    }
    if (sfx() && waudio) waudio->playOneShot(w.audio_Fire);
    if (w.fireRate == 0.3f) {
        // These weapons restart their muzzle effects with every shot.
        stopEffects(w);
        muzzleActive = false;
        startMuzzle(w);
    } else if (!(muzzleActive && !w.isShotgun)) {
        // Continuous weapons start their effects once and let them run until StopMuzzle, a reload
        // or a weapon change ends them; shotguns come here with each shot.
        startMuzzle(w);
    }
    w.currentAmmo -= 1;
    if (flameFirst) {
        // The first shot of each life arms one magazine of incendiary bullets.
        if (playerSettings && playerSettings->AchievementsCompleted()) w.flames = w.maxAmmo;
        // Cleared even when the achievements are not completed, so completing them later in the
        // same life does not arm the magazine here.
        flameFirst = false;
    }
    // The hit is resolved before the recoil, so the kick moves the aim only for the following
    // shot.
    BulletHit();
    Recoiling();
}

void PlayerController::StopMuzzle() {
    if (droneActive) return droneMuzzleStop();
    if (!muzzleActive || !hasWeapon()) return;
    // Waits for two fire intervals without a shot, so effects do not flicker between the shots of
    // a burst: at 0.1 s per shot they end after 0.2 s.
    if (now() - lastShot > 2 * currentWeapon().fireRate) {
        stopEffects(currentWeapon());
        muzzleActive = false;
        if (online() && onlineSeam.sendToOthers) onlineSeam.sendToOthers("StopShooting");
    }
}

// Fills a magazine at once, but loads a shotgun by one shell per call. With room for 8 and 6
// loaded, the first call gives 7 and leaves shotgunReloading set; the second gives 8 and clears
// it.
void PlayerController::ReloadWeapon() {
    if (!hasWeapon()) return;
    WeaponInfo& w = currentWeapon();
    if (w.currentAmmo >= w.maxAmmo) return;
    stopEffects(w);
    muzzleActive = false;
    if (online() && onlineSeam.sendToOthers) onlineSeam.sendToOthers("StartReloading");
    const float t = now();
    if (w.isShotgun) {
        w.currentAmmo += 1;
        if (cwanimation) {
            cwanimation->stop("Reload");
            cwanimation->play("Reload");
        }
        if (sfx() && waudio) waudio->playOneShot(w.currentAmmo < w.maxAmmo ? w.audio_Reload : w.audio_Reload2);
        lastShot = t + 0.4f;
        shotgunReloading = w.currentAmmo < w.maxAmmo;
        return;
    }
    if (cwanimation) cwanimation->play("Reload");
    if (sfx() && waudio) waudio->playOneShot(w.audio_Reload);
    // Ammunition is full from the start of the reload, so only this future time keeps the weapon
    // from firing before the clip ends.
    lastShot = t + clipLength(cwanimation.get(), "Reload");
    w.currentAmmo = w.maxAmmo;
    w.flames = 0;  // a fresh magazine has no incendiary bullets left
}

// Index 0 is the single or central shot, and 1 to 4 are the outer pellets, one to each diagonal.
// The result is not of unit length, so the caller normalizes it.
engine::Vec3 PlayerController::GetBulletDirection(int alice) {
    engine::Transform* cam = aimCamera();
    const engine::Quat rotation = cam ? cam->rotation() : transform().rotation();
    const bool droneShot = droneActive;
    // The sideways offset per unit of forward distance. A recoil of 1 gives 0.02, about 1.1
    // degrees on each axis for a diagonal shot.
    const float q = droneShot ? 0.004f : (hasWeapon() ? currentWeapon().recoil * 0.02f : 0);
    auto& random = world().random();
    float u, v;
    if (alice <= 0 || alice > 4) {
        if (!droneShot && firstBullet) {
            // The first shot of a burst flies exactly straight.
            firstBullet = false;
            return rotation * engine::kForward;
        }
        // Three diagonals; up and to the right is never drawn.
        switch (random.range(0, 3)) {
            case 0: u = -1, v = 1; break;
            case 1: u = 1, v = -1; break;
            default: u = -1, v = -1; break;
        }
    } else {
        static constexpr float kPellets[4][2] = {{-1.1f, 1.1f}, {1.1f, -1.1f}, {1.1f, 1.1f}, {-1.1f, -1.1f}};
        u = kPellets[alice - 1][0];
        v = kPellets[alice - 1][1];
        // Adds outwards only: 1.1 becomes 1.1 to 2.1 and -1.1 becomes -1.1 to -2.1, so an outer
        // pellet never crosses into another quarter.
        u += std::copysign(random.range(0.0f, 1.0f), u);
        v += std::copysign(random.range(0.0f, 1.0f), v);
    }
    return rotation * engine::Vec3{u * q, v * q, 1};
}

void PlayerController::Recoiling() {
    if (!hasWeapon()) return;
    const float recoil = currentWeapon().recoil;
    // Right with chance 1/3, left with 2/3.
    const float sign = world().random().range(-1, 2) == 1 ? 1.0f : -1.0f;
    if (mobileVersion) {
        if (playerCamera) {
            auto& cam = playerCamera->transform;
            const engine::Vec3 e = cam.localEulerAngles();
            // Up by recoil (x grows downward), never past the pitch limit.
            const float x = engine::wrapDegrees(e.x - recoil);
            // Angles wrap round, so looking up reads as just under 360. From 311 a recoil of 2
            // gives 309, which fails both tests, and the pitch stays as it was.
            if (x < 50 || x > 310) cam.setLocalEulerAngles({x, e.y, 0});
        }
        // The yaw turns the whole body, while the pitch above turns only the camera.
        transform().setEulerAngles({0, transform().eulerAngles().y + sign * recoil, 0});
    } else {
        rotationX += recoil;
        rotationY += sign * recoil;
    }
    crossRecoil = recoil;
}

// Casts the rays of one shot and lets the tag of each struck object decide the outcome. Bots and
// drones are dealt with ray by ray, while hits on online players are gathered and sent after the
// loop.
void PlayerController::BulletHit() {
    engine::Transform* cam = aimCamera();
    if (!cam || (!droneActive && !hasWeapon())) return;
    auto& physics = world().part<engine::PhysicsWorld>();
    const bool droneShot = droneActive;
    const engine::Vec3 origin = cam->position();
    const int rays = !droneShot && currentWeapon().isShotgun ? 5 : 1;
    // A player hit by several pellets of one shot is claimed once, with their sum: the server
    // takes one hit per fire interval from a shooter.
    std::vector<std::pair<engine::Object*, float>> playerHits;
    // A drone's shots pass its own body.
    const std::uint32_t mask = droneShot ? engine::kAllLayers & ~(1u << DroneController::kOwnDroneLayer) : engine::kAllLayers;
    for (int i = 0; i < rays; ++i) {
        const engine::Vec3 direction = glm::normalize(GetBulletDirection(i));
        const auto hit = physics.raycast(origin, direction, engine::kInfinity, mask);
        if (!hit || !hit->object) continue;
        engine::Object* obj = hit->object;
        // Null for a drone's shot, so each later use of the weapon has to test for it.
        WeaponInfo* w = droneShot ? nullptr : &currentWeapon();
        // Incendiary bullets add 15.1: the fraction marks the damage as fire.
        const float damage = droneShot ? kDroneDamage : w->weaponDamage + (w->flames > 0 ? 15 + 0.1f : 0.0f);
        const std::string& tag = obj->tag;
        if (tag == "Enemy" || tag == "Friendly") {
            const float revtime = !droneShot && w->isShotgun ? 1.0f : 0.1f;
            if (online()) {
                using BotHit = OnlineSeam::BotHit;
                // An unfilled hook counts as no bot, so neither the warning nor the hit marker
                // shows.
                const BotHit r = onlineSeam.damageAI ? onlineSeam.damageAI(*obj, damage, revtime) : BotHit::NoBot;
                if (r == BotHit::SameTeam) teamKillWarning = 3;
                else if (r == BotHit::Damaged) crossHit = 1.2f;
            } else if (Bot* ai = botOf(obj)) {
                if (ai->Team == playerTeam()) {
                    teamKillWarning = 3;
                } else {
                    ai->GetHit(damage, revtime);
                    crossHit = 1.2f;
                    statsAttackedBy(*ai);  // the ally comes to help
                }
            }
            spawnAt(blood, hit->point, engine::kIdentity);
        } else if (tag == "Civilian" || tag == "Player") {
            // The ray ends at the player's own body without blood, damage or a spent incendiary
            // bullet; it does not go on to what lies behind.
            if (isOwn(obj)) continue;
            spawnAt(blood, hit->point, engine::kIdentity);
            if (online()) {
                // Pellets may strike different parts of one body, so their damage is summed under
                // the root object.
                engine::Object* body = rootOf(obj);
                auto same = std::find_if(playerHits.begin(), playerHits.end(), [&](auto& h) { return h.first == body; });
                if (same == playerHits.end()) playerHits.emplace_back(body, damage);
                else same->second += damage;
                crossHit = 1.2f;
            }
        } else if (tag == "Drone") {
            if (isOwn(obj)) continue;
            spawnAt(hitDust, hit->point, engine::kIdentity);
            if (online()) {
                if (onlineSeam.damageDrone) onlineSeam.damageDrone(*rootOf(obj), damage);
                crossHit = 1.2f;
            }
        } else if (tag == "Finish") {
            continue;
        } else {
            if (playerSettings && playerSettings->graphicsLevel > 1) spawnAt(hitDust, hit->point, engine::kIdentity);
            if (w && w->flames > 0) {
                w->flames -= 1;
                spawnAt(flame, hit->point, engine::eulerToQuat({90, 0, 0}));
            }
            // Skips the fire step below, which would otherwise spend a second incendiary bullet on
            // the same hit.
            continue;
        }
        // Fire on a body moves with it.
        if (w && w->flames > 0) {
            w->flames -= 1;
            if (engine::Object* fire = spawnAt(flame, hit->point, engine::eulerToQuat({90, 0, 0}))) fire->setParent(obj, true);
        }
    }
    // Offline the list is empty, because only the online branch fills it.
    if (onlineSeam.damageTDMPlayer)
        for (auto& [body, damage] : playerHits) onlineSeam.damageTDMPlayer(*body, damage);
}

// Locks on when the view ray meets an enemy and then steers the look targets towards it. The lock
// ends 2 seconds after the ray last met an enemy, or sooner if the target dies, is on the player's
// side or leaves the 10 degree cone.
void PlayerController::AutoAim() {
    if (!mobileVersion || online() || spectatePlayer || !playerCamera) return;
    auto& physics = world().part<engine::PhysicsWorld>();
    const engine::Transform& cam = playerCamera->transform;
    const float t = now();
    if (auto hit = physics.raycast(cam.position(), cam.forward()); hit && hit->object && hit->object->tag == "Enemy") {
        lastEnemyST = t;
        // The parents are searched for a bot only when the struck object changes, not on each
        // call.
        if (hit->object != lastEnemySpotted.get()) {
            enemySpotted = lastEnemySpotted = hit->object;
            enemyAI = botOf(hit->object);
        }
    }
    auto forget = [this] {
        // Clearing both references lets the same enemy be picked up again as if new.
        enemySpotted = lastEnemySpotted = nullptr;
    };
    if (t - lastEnemyST > 2) {
        forget();
        return;
    }
    if (!enemySpotted) return;
    if (enemyAI && enemyAI->health > 0 && enemyAI->Team != playerTeam()) {
        const engine::Vec3 v = enemySpotted->transform.position() + engine::Vec3{0, 1.6f, 0} - cam.position();
        if (engine::angleBetween(v, cam.forward()) < 10) {
            // The smoothing of the look turns the view onto the enemy's head.
            const engine::Vec3 e = engine::quatToEuler(engine::lookRotation(v));
            // The look is split in two: the pitch goes to the camera and the yaw to the body.
            cameraRot = engine::eulerToQuat({e.x, 0, 0});
            playerRot = engine::eulerToQuat({0, e.y, 0});
            return;
        }
    }
    forget();
}

}  // namespace game
