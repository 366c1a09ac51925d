#include "game/missions/casino_robbery_robber.h"

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void CasinoRobberyRobber::describe(engine::Describe<CasinoRobberyRobber>& d) {
    d.base<MissionFrame>()
        .field("SecurityCamera", &CasinoRobberyRobber::SecurityCamera)
        .field("Civilians", &CasinoRobberyRobber::Civilians)
        .field("stairs", &CasinoRobberyRobber::stairs);
}

void CasinoRobberyRobber::start() {
    currentEvent = 0;
    findCommon();
    setActive(Player, false);
    setActive(SecurityCamera, true);
    takeBots(Robbers, RobberAI, false);  // the crew stays as placed
    takeBots(SWATS, SWATAI, true);
    setReactionTimes(SWATAI);
    currentEvent = kCamera;
    ingotid = 1;
    lastMoney = 0;
    objFade = 40;
    nextEventIn = now() + kIntroSeconds;
}

bool CasinoRobberyRobber::nearStairs(engine::Vec3 p) const {
    return stairs && glm::length(p - stairs->transform.position()) <= kStairsReach;
}

void CasinoRobberyRobber::fixedUpdate() {
    if (currentEvent == kRobbery) vaultRobbery(kVault, kRefusal);
    else if (currentEvent == kLootComplete) vaultHold(kVault);

    if (currentEvent == kCamera && now() > nextEventIn) {
        // The camera and the entry in one step: there is only one view.
        setActive(SecurityCamera, false);
        showPlayer({0, 0, 0});
        nextEventIn = now() + 1;
        requestAd();
        currentEvent = kRobbery;
    }
    if (currentEvent == kRobbery && robbing && stolenMoney >= kLootTarget) {
        if (AI* partner = ally()) partner->navCheckpoint = stairs;
        show(SWATS, {0, 1, 2});
        requestAd();
        currentEvent = kLootComplete;
    }
    if (currentEvent == kLootComplete && stolenMoney >= kLootTarget && !robbing) {
        objFade = 30;
        startMissionMusic();
        shoots = 1;
        currentEvent = kAlarm;
    }
    if (currentEvent == kAlarm && shoots >= kCrewShotAfter) {
        if (AI* victim = botAI(Robbers, kFallingCrewMember)) scriptedDeath(victim);
        for (int i = 0; i < static_cast<int>(Robbers.size()); ++i)
            if (i != kFallingCrewMember) hide(Robbers, {i});
        setActive(Civilians, false);
        send(SWATS, {0});
        currentEvent = kWaves;
    }
    if (waves_.empty())
        waves_ = {
            {.event = 5, .kills = 1, .send = {1, 2}},
            {.event = 6, .kills = 3, .show = {3, 4}},
            {.event = 7, .kills = 5, .send = {5, 9}},
            {.event = 8, .kills = 6, .show = {6, 7, 8}},
            {.event = 9, .kills = 9, .send = {10}},
            {.event = 10, .send = {11, 12}, .where = [this] { return nearTheWayOut(); }},
            {.event = 11, .kills = 12, .show = {13, 14}},
        };
    releaseWaves(SWATS, waves_);
}

bool CasinoRobberyRobber::nearTheWayOut() const {
    const AI* partner = ally();
    return nearStairs(playerPosition()) || (partner && nearStairs(partner->transform().position()));
}

void CasinoRobberyRobber::update() {
    const AI* swat0 = botAI(SWATS, 0);
    backgroundGunfire(swat0 ? swat0->shotSound : engine::Asset<engine::SoundClip>());
}

void CasinoRobberyRobber::onGUI() {
    if (currentEvent == kCamera && introOverlay(0.6f)) {
        // The camera goes now; the next fixed step brings the player in.
        setActive(SecurityCamera, false);
        nextEventIn = now();
    }
    objectiveWindow(currentEvent > kRobbery ? kObjectiveEscape : kObjective);
    lootProgress(kRobbingText, kDoneText);
}

}  // namespace game
