#include "game/missions/museum_robbery_cop.h"

#include <algorithm>

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void MuseumRobberyCop::describe(engine::Describe<MuseumRobberyCop>& d) {
    using M = MuseumRobberyCop;
    d.base<MissionFrame>()
        .field("SecurityCamera1", &M::SecurityCamera1)
        .field("shootingSounds1", &M::shootingSounds1)
        .field("shootingSounds2", &M::shootingSounds2)
        .state("ssStartTime", &M::ssStartTime)
        .field("checkpoints", &M::checkpoints);
}

bool MuseumRobberyCop::validate(std::string& error) const {
    if (static_cast<int>(checkpoints.size()) != kCheckpoints) {
        error = "needs " + std::to_string(kCheckpoints) + " checkpoints, has " + std::to_string(checkpoints.size());
        return false;
    }
    return true;
}

void MuseumRobberyCop::start() {
    currentEvent = 0;
    findCommon();
    setActive(Player, false);
    setActive(SecurityCamera1, true);
    takeBots(SWATS, SWATAI, false);
    takeBots(Robbers, RobberAI, false);
    setReactionTimes(RobberAI);
    for (int i = 2; i < static_cast<int>(Robbers.size()); ++i) hide(Robbers, {i});
    setShooting(0);
    ssStartTime = -1;
    lastShot = now();
    currentEvent = 1;
    nextEventIn = now() + 1.5f;
}

std::optional<engine::Vec3> MuseumRobberyCop::checkpoint(int i) const {
    if (i < 0 || i >= static_cast<int>(checkpoints.size()) || !checkpoints[static_cast<size_t>(i)]) return std::nullopt;
    return checkpoints[static_cast<size_t>(i)]->transform.position();
}

void MuseumRobberyCop::setShooting(int swat) {
    if (AI* ai = botAI(SWATS, swat)) ai->shooting = true;
}

engine::Asset<engine::SoundClip> MuseumRobberyCop::robberShot(int robber) const {
    const AI* ai = botAI(Robbers, robber);
    return ai ? ai->shotSound : engine::Asset<engine::SoundClip>();
}

void MuseumRobberyCop::fixedUpdate() {
    if (currentEvent == 1) setShooting(0);
    if (currentEvent == 1 && now() > nextEventIn) {
        nextEventIn = now() + 6;
        setShooting(1);
        currentEvent = 2;
    }
    if (currentEvent == 2 && now() > nextEventIn) {
        scriptedDeath(botAI(SWATS, 0));
        shoots = -1;
        if (sfx()) playOnce(shootingSounds1, robberShot(0));
        nextEventIn = now() + 0.5f;
        currentEvent = 3;
    }
    if (currentEvent == 3 && now() > nextEventIn) {
        scriptedDeath(botAI(SWATS, 1));
        shoots = -1;
        if (sfx()) playOnce(shootingSounds2, robberShot(1));
        ssStartTime = now();  // one more second of gunfire
        nextEventIn = now() + 1;
        requestAd();
        currentEvent = 4;
    }
    if (currentEvent == 4 && now() > nextEventIn) {
        showPlayer({0, 0, 0});
        setActive(SecurityCamera1, false);
        nextEventIn = now() + 0.5f;
        requestAd();
        send(Robbers, {0, 1});
        startMissionMusic();
        currentEvent = 5;
    }

    const engine::Vec3 p = playerPosition();
    if (currentEvent == 5) {
        const auto c0 = checkpoint(0), c1 = checkpoint(1), c2 = checkpoint(2);
        if ((c0 && p.z < c0->z) || (c1 && p.z > c1->z) || (c2 && p.x < c2->x)) {
            show(Robbers, {2, 3, 4, 5, 6, 7});
            currentEvent = 6;
        }
    }
    if (currentEvent == 6 && kills() >= 4) {
        const auto c3 = checkpoint(3), c4 = checkpoint(4);
        if ((c3 && glm::length(p - *c3) <= kHallReach) || (c4 && glm::length(p - *c4) <= kHallReach)) {
            show(Robbers, {8, 9, 10, 11, 12});
            currentEvent = 7;
        }
    }
    if (currentEvent == 7) {
        if (const auto c5 = checkpoint(5); c5 && p.x < c5->x) {
            show(Robbers, {14});
            send(Robbers, {13});
            currentEvent = 8;
        }
    }
}

void MuseumRobberyCop::update() {
    // The intro gunfire from two places: robber 0's gun for the first 14 shots of a burst,
    // robber 1's after, then a rest, until a second after the last SWAT officer falls.
    if (ssStartTime == -1 || now() - ssStartTime < 1) {
        if (now() - lastShot > ssRate) {
            lastShot = now();
            if (++shoots >= kGunfireBurst) shoots = kGunfirePause;
            else if (shoots > 0 && sfx()) {
                if (shoots < kSecondGun) playOnce(shootingSounds1, robberShot(0));
                else playOnce(shootingSounds2, robberShot(1));
            }
        }
    }
}

void MuseumRobberyCop::onGUI() {
    // Skip jumps to the shooting at once; it never takes a later intro step back.
    if (currentEvent >= 1 && currentEvent <= 4 && introOverlay(0.7f)) {
        nextEventIn = now();
        currentEvent = std::max(currentEvent, 2);
    }
    // The objective stays until the second kill, then fades.
    objectiveWindow(kObjective, kills() >= 2);
}

}  // namespace game
