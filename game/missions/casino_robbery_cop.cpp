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
    ssStartTime = kIntroGunfireRunning;
    lastShot = now();
    currentEvent = kUnderFire;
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
    shoots = kSilentBeat;
    if (sfx()) playOnce(shootingSounds, robberShot(0));
}

void CasinoRobberyCop::fixedUpdate() {
    if (currentEvent == kUnderFire) setShooting(0);
    if (currentEvent == kUnderFire && now() > nextEventIn) {
        nextEventIn = now() + 3;
        setShooting(1);
        currentEvent = kBothUnderFire;
    }
    if (currentEvent == kBothUnderFire && now() > nextEventIn) {
        shotDead(0);
        ssStartTime = now();  // one more second of gunfire
        nextEventIn = now() + 0.5f;
        currentEvent = kFirstOfficerDown;
    }
    if (currentEvent == kFirstOfficerDown && now() > nextEventIn) {
        shotDead(1);
        nextEventIn = now() + 0.5f;
        currentEvent = kSecondOfficerDown;
    }
    if (currentEvent == kSecondOfficerDown && now() > nextEventIn) {
        setActive(SecurityCamera, false);
        showPlayer({0, 0, 0});
        requestAd();
        send(Robbers, {0, 1});
        currentEvent = kWaves;
    }
    if (waves_.empty())
        waves_ = {
            {.event = 5, .kills = 2, .send = {2, 3}, .then = [this] { requestAd(); }},
            {.event = 6, .kills = 4, .send = {4, 5}},
            {.event = 7, .kills = 6, .send = {6, 7}},
            {.event = 8, .kills = 7, .send = {8, 9}, .where = [this] { return nearTheStaffStair(); }},
            {.event = 9, .kills = 10, .send = {10, 11}},
            {.event = 10, .kills = 12, .show = {12}},
            {.event = 11, .kills = 13, .show = {14}, .send = {13}},
        };
    releaseWaves(Robbers, waves_);
}

bool CasinoRobberyCop::nearTheStaffStair() const {
    if (!stairs) return false;
    const engine::Vec3 s = stairs->transform.position();
    const AI* partner = ally();
    return glm::length(playerPosition() - s) < kStairsReach ||
           (partner && glm::length(partner->transform().position() - s) <= kStairsReach);
}

void CasinoRobberyCop::update() {
    // The intro gunfire: bursts of 14 shots with a rest between, until a second after the
    // last SWAT officer falls.
    if (introGunfireGoesOn(ssStartTime)) {
        if (now() - lastShot > ssRate) {
            lastShot = now();
            if (++shoots >= kGunfireBurst) shoots = kGunfirePause;
            else if (shoots > 0 && sfx()) playOnce(shootingSounds, robberShot(0));
        }
    }
    if (kills() >= 2) startMissionMusic();
}

void CasinoRobberyCop::onGUI() {
    if (currentEvent >= kUnderFire && currentEvent <= kSecondOfficerDown) {
        setShooting(0);
        // Skip jumps to the shooting at once; it never takes a later intro step back.
        if (introOverlay(0.6f)) {
            nextEventIn = now();
            currentEvent = std::max(currentEvent, kBothUnderFire);
        }
    }
    // The objective stays until the second kill, then fades.
    objectiveWindow(kObjective, kills() >= 2);
}

}  // namespace game
