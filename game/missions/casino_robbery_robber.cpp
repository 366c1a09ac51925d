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
    currentEvent = 1;
    ingotid = 1;
    lastMoney = 0;
    objFade = 40;
    nextEventIn = now() + kIntroSeconds;
}

bool CasinoRobberyRobber::nearStairs(engine::Vec3 p) const {
    return stairs && glm::length(p - stairs->transform.position()) <= kStairsReach;
}

void CasinoRobberyRobber::fixedUpdate() {
    if (currentEvent == 2) vaultRobbery(kVault, kRefusal);
    else if (currentEvent == 557) vaultHold(kVault);

    if (currentEvent == 1 && now() > nextEventIn) {
        // The camera and the entry in one step: there is only one view.
        setActive(SecurityCamera, false);
        showPlayer({0, 0, 0});
        nextEventIn = now() + 1;
        requestAd();
        currentEvent = 2;
    }
    if (currentEvent == 2 && robbing && stolenMoney >= kLootTarget) {
        if (AI* partner = ally()) partner->navCheckpoint = stairs;
        show(SWATS, {0, 1, 2});
        requestAd();
        currentEvent = 557;
    }
    if (currentEvent == 557 && stolenMoney >= kLootTarget && !robbing) {
        objFade = 30;
        startMissionMusic();
        shoots = 1;
        currentEvent = 4;
    }
    if (currentEvent == 4 && shoots >= 5) {
        if (AI* victim = botAI(Robbers, 4)) scriptedDeath(victim);
        for (int i = 0; i < static_cast<int>(Robbers.size()); ++i)
            if (i != 4) hide(Robbers, {i});
        setActive(Civilians, false);
        send(SWATS, {0});
        currentEvent = 5;
    }
    if (currentEvent == 5 && kills() >= 1) {
        send(SWATS, {1, 2});
        currentEvent = 6;
    }
    if (currentEvent == 6 && kills() >= 3) {
        show(SWATS, {3, 4});
        currentEvent = 7;
    }
    if (currentEvent == 7 && kills() >= 5) {
        send(SWATS, {5, 9});
        currentEvent = 8;
    }
    if (currentEvent == 8 && kills() >= 6) {
        show(SWATS, {6, 7, 8});
        currentEvent = 9;
    }
    if (currentEvent == 9 && kills() >= 9) {
        send(SWATS, {10});
        currentEvent = 10;
    }
    if (currentEvent == 10) {
        const AI* partner = ally();
        if (nearStairs(playerPosition()) || (partner && nearStairs(partner->transform().position()))) {
            send(SWATS, {11, 12});
            currentEvent = 11;
        }
    }
    if (currentEvent == 11 && kills() >= 12) {
        show(SWATS, {13, 14});
        currentEvent = 12;
    }
}

void CasinoRobberyRobber::update() {
    const AI* swat0 = botAI(SWATS, 0);
    backgroundGunfire(swat0 ? swat0->shotSound : engine::Asset<engine::SoundClip>());
}

void CasinoRobberyRobber::onGUI() {
    if (currentEvent == 1 && introOverlay(0.6f)) {
        // The camera goes now; the next fixed step brings the player in.
        setActive(SecurityCamera, false);
        nextEventIn = now();
    }
    objectiveWindow(currentEvent > 3 ? kObjectiveEscape : kObjective);
    lootProgress(kRobbingText, kDoneText);
}

}  // namespace game
