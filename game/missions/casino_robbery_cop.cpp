#include "game/missions/casino_robbery_cop.h"

#include <algorithm>

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void CasinoRobberyCop::describe(engine::Describe<CasinoRobberyCop>& d) {
    d.base<MissionFrame>()
        .field("SecurityCamera", &CasinoRobberyCop::SecurityCamera)
        .field("stairs", &CasinoRobberyCop::stairs)
        .state("ssStartTime", &CasinoRobberyCop::ssStartTime);
}

void CasinoRobberyCop::start() {
    currentEvent = 0;
    findCommon();
    setActive(Player, false);
    setActive(SecurityCamera, true);
    takeBots(SWATS, SWATAI, false);  // the team stays as placed
    takeBots(Robbers, RobberAI, false);
    setReactionTimes(RobberAI);
    for (int i = 2; i < static_cast<int>(Robbers.size()); ++i) hide(Robbers, {i});
    ssStartTime = -1;
    lastShot = now();
    currentEvent = 1;
    nextEventIn = now() + 2;
}

void CasinoRobberyCop::setShooting(int swat) {
    if (AI* ai = botAI(SWATS, swat)) ai->shooting = true;
}

engine::Asset<engine::SoundClip> CasinoRobberyCop::robberShot(int robber) const {
    const AI* ai = botAI(Robbers, robber);
    return ai ? ai->shotSound : engine::Asset<engine::SoundClip>();
}

void CasinoRobberyCop::shotDead(int swat) {
    scriptedDeath(botAI(SWATS, swat));
    shoots = -1;
    if (sfx()) playOnce(shootingSounds, robberShot(0));
}

void CasinoRobberyCop::fixedUpdate() {
    if (currentEvent == 1) setShooting(0);
    if (currentEvent == 1 && now() > nextEventIn) {
        nextEventIn = now() + 3;
        setShooting(1);
        currentEvent = 2;
    }
    if (currentEvent == 2 && now() > nextEventIn) {
        shotDead(0);
        ssStartTime = now();  // one more second of gunfire
        nextEventIn = now() + 0.5f;
        currentEvent = 3;
    }
    if (currentEvent == 3 && now() > nextEventIn) {
        shotDead(1);
        nextEventIn = now() + 0.5f;
        currentEvent = 4;
    }
    if (currentEvent == 4 && now() > nextEventIn) {
        setActive(SecurityCamera, false);
        showPlayer({0, 0, 0});
        requestAd();
        send(Robbers, {0, 1});
        currentEvent = 5;
    }
    // At least, not exactly: two robbers can fall in one step (a grenade, or the player and the
    // ally together), and a wave that waited for an exact count would then never come.
    if (currentEvent == 5 && kills() >= 2) {
        send(Robbers, {2, 3});
        requestAd();
        currentEvent = 6;
    }
    if (currentEvent == 6 && kills() >= 4) {
        send(Robbers, {4, 5});
        currentEvent = 7;
    }
    if (currentEvent == 7 && kills() >= 6) {
        send(Robbers, {6, 7});
        currentEvent = 8;
    }
    if (currentEvent == 8 && kills() >= 7 && stairs) {
        const engine::Vec3 s = stairs->transform.position();
        const AI* partner = ally();
        if (glm::length(playerPosition() - s) < kStairsReach ||
            (partner && glm::length(partner->transform().position() - s) <= kStairsReach)) {
            send(Robbers, {8, 9});
            currentEvent = 9;
        }
    }
    if (currentEvent == 9 && kills() >= 10) {
        send(Robbers, {10, 11});
        currentEvent = 10;
    }
    if (currentEvent == 10 && kills() >= 12) {
        show(Robbers, {12});
        currentEvent = 11;
    }
    if (currentEvent == 11 && kills() >= 13) {
        show(Robbers, {14});
        send(Robbers, {13});
        currentEvent = 12;
    }
}

void CasinoRobberyCop::update() {
    // The intro gunfire: bursts of 14 shots with a rest between, until a second after the
    // last SWAT officer falls.
    if (ssStartTime == -1 || now() - ssStartTime < 1) {
        if (now() - lastShot > ssRate) {
            lastShot = now();
            if (++shoots >= kGunfireBurst) shoots = kGunfirePause;
            else if (shoots > 0 && sfx()) playOnce(shootingSounds, robberShot(0));
        }
    }
    if (kills() >= 2) startMissionMusic();
}

void CasinoRobberyCop::onGUI() {
    if (currentEvent >= 1 && currentEvent <= 4) {
        setShooting(0);
        // Skip jumps to the shooting at once; it never takes a later intro step back.
        if (introOverlay(0.6f)) {
            nextEventIn = now();
            currentEvent = std::max(currentEvent, 2);
        }
    }
    // The objective stays until the second kill, then fades.
    objectiveWindow(kObjective, kills() >= 2);
}

}  // namespace game
