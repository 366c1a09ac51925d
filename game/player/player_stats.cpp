/*
 * Applies damage to the player's health and follows it through to death, slow healing and the
 * screen overlay. A hit lowers health, sets hitTime to 1 and, at zero health, runs the death steps
 * in the same call; the GUI pass then uses hitTime as the overlay's opacity and fades it. Online
 * and on difficulty 3 a running damage total can also kill, whatever health is left. Health of
 * exactly 0 marks the dead, so later hits and healing pass them by.
 */
#include "game/player/player_stats.h"

#include <cmath>

#include "engine/animation/animation.h"
#include "engine/gui/gui.h"
#include "engine/particles/particle_system.h"
#include "engine/platform/ad_bridge.h"
#include "game/core/step_timer.h"
#include "game/player/player_controller.h"
#include "game/player/weapon_info.h"

namespace game {

void PlayerStats::describe(engine::Describe<PlayerStats>& d) {
    d.state("playerSettings", &PlayerStats::playerSettings)
        .field("playerController", &PlayerStats::playerController)
        .field("Team", &PlayerStats::Team)
        .state("health", &PlayerStats::health)
        .state("kills", &PlayerStats::kills)
        .state("maxKills", &PlayerStats::maxKills)
        .state("missionPassed", &PlayerStats::missionPassed)
        .field("bloodTex", &PlayerStats::bloodTex)
        .field("flamesTex", &PlayerStats::flamesTex)
        .state("hitTime", &PlayerStats::hitTime)
        .state("showFlames", &PlayerStats::showFlames)
        .state("needHelp", &PlayerStats::needHelp)
        .state("attackedBy", &PlayerStats::attackedBy)
        .state("totalMpDamage", &PlayerStats::totalMpDamage)
        .method("GetHit", &PlayerStats::GetHit);
}

bool PlayerStats::online() const { return playerController && playerController->multiplayerObject; }

void PlayerStats::start() {
    if (engine::Object* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    // The controller's multiplayerObject must be set before this runs, or the link is not given
    // this object here.
    if (online()) world().part<OnlineLink>().myPlayerStats = this;
    hitTime = 0;
}

bool PlayerStats::isFireDamage(float damage) {
    // Taking the remainder by the whole part leaves the fraction: 45.1 gives 45 and then about
    // 0.1, which is fire. Below 1 the whole part is 0 and fmod would yield NaN, hence the early
    // return.
    const float whole = std::trunc(damage);
    if (whole == 0) return false;
    const float r = std::fmod(damage, whole);
    return r >= 0.09f && r <= 0.2f;
}

void PlayerStats::GetHit(float damage) {
    if (health == 0) return;
    // A damage that is not a number would leave health unreadable for everyone after it.
    if (!std::isfinite(damage)) return;
    if (isFireDamage(damage)) showFlames = true;
    health = std::max(health - damage, 0.0f);

    const bool hard = playerSettings && playerSettings->difficulty == 3;
    if (online() || hard) {
        totalMpDamage += damage;
        // The total starts at 13, so 100 points bring it to 113 and only damage beyond that kills.
        // The check precedes the avatar update so that the hook receives the final 0.
        if (totalMpDamage > kDamageLimit) health = 0;
        if (online()) {
            auto& link = world().part<OnlineLink>();
            if (link.setAvatarHealth) link.setAvatarHealth(health);
        }
    }
    hitTime = 1;
    if (health == 0) die();
}

// Runs once per death, because GetHit returns early while health is 0. The clips are stopped
// before "PlayerDie" starts.
void PlayerStats::die() {
    if (playerSettings) playerSettings->tmpControllerStatus = false;
    if (PlayerController* pc = playerController.get()) {
        pc->DisableDrone();
        pc->controllerEnabled = false;
        if (pc->wanimation) pc->wanimation->stop();
        if (pc->canimation) {
            pc->canimation->stop();
            pc->canimation->play("PlayerDie");
        }
        if (pc->hasWeapon()) {
            WeaponInfo& weapon = pc->currentWeapon();
            if (!weapon.muzzleFlash.empty() && weapon.muzzleFlash[0]) weapon.muzzleFlash[0]->stop();
            if (!weapon.shells.empty() && weapon.shells[0]) weapon.shells[0]->stop();
        }
    }
    world().ads().show("ADShowNative", "108");
}

void PlayerStats::fixedUpdate() {
    const int difficulty = playerSettings ? playerSettings->difficulty : 2;
    if (!online()) {
        if (difficulty <= 2 && health > 0 && health < 100) {
            health += 0.02f;
            if (difficulty == 1) health += 0.01f;
        }
    } else {
        auto* manager = world().findComponent<OnlineMatch>();
        auto& link = world().part<OnlineLink>();
        if (manager && manager->gameType == GameType::Coop && link.coopMode == 1 && health > 0 && health < 100) {
            health += 0.02f;
            // Healed points leave the total as well, or they would still count towards the limit:
            // 40 damage makes it 53, and healing 10 brings it to 43.
            totalMpDamage -= 0.02f;
            if (link.setAvatarHealth) link.setAvatarHealth(health);
        }
    }
    stepDown(needHelp);
}

void PlayerStats::onGUI() {
    if (!(hitTime > 0)) {
        // The flames picture stays until the overlay has faded, even if a plain hit follows the
        // fire hit.
        showFlames = false;
        return;
    }
    auto& gui = world().part<engine::Gui>();
    // A dead player's overlay keeps the opacity it had.
    if (health > 0) hitTime -= 0.5f * world().time().deltaTime();
    gui.color = engine::Color{1, 1, 1, hitTime};
    const float W = static_cast<float>(gui.screenWidth()), H = static_cast<float>(gui.screenHeight());
    gui.drawTexture({0, 0, W, H}, showFlames ? flamesTex : bloodTex);
    gui.color = engine::Color::white();
}

}  // namespace game
