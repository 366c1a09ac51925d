#include "game/missions/museum_robbery_robber.h"

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void MuseumRobberyRobber::describe(engine::Describe<MuseumRobberyRobber>& d) {
    using M = MuseumRobberyRobber;
    d.base<MissionFrame>()
        .field("SecurityCamera1", &M::SecurityCamera1)
        .field("SecurityCamera2", &M::SecurityCamera2)
        .field("checkpoints", &M::checkpoints)
        .state("leftBots", &M::leftBots)
        .state("rightBots", &M::rightBots)
        .state("startTime", &M::startTime);
}

bool MuseumRobberyRobber::validate(std::string& error) const {
    // The escape reads every one of them; a scene with fewer would leave waves unreachable.
    if (static_cast<int>(checkpoints.size()) != kCheckpoints) {
        error = "needs " + std::to_string(kCheckpoints) + " checkpoints, has " + std::to_string(checkpoints.size());
        return false;
    }
    return true;
}

void MuseumRobberyRobber::start() {
    currentEvent = 0;
    findCommon();
    setActive(Player, false);
    setActive(SecurityCamera1, true);
    setActive(SecurityCamera2, false);
    takeBots(Robbers, RobberAI, false);
    takeBots(SWATS, SWATAI, true);
    setReactionTimes(SWATAI);
    currentEvent = kCamera1;
    ingotid = 1;
    lastMoney = 0;
    objFade = 40;
    nextEventIn = now() + 3;
    // Only the way out wins here.
    if (playerStats) playerStats->maxKills = kUnreachableKills;
    startTime = now();
}

std::optional<engine::Vec3> MuseumRobberyRobber::checkpoint(int i) const {
    if (i < 0 || i >= static_cast<int>(checkpoints.size()) || !checkpoints[static_cast<size_t>(i)]) return std::nullopt;
    return checkpoints[static_cast<size_t>(i)]->transform.position();
}

bool MuseumRobberyRobber::fellAfterShowing(int swat) const {
    const engine::Object* o = bot(SWATS, swat);
    const AI* ai = o ? o->getComponent<AI>() : nullptr;
    return ai && o->activeSelf() && ai->health <= 0;
}

void MuseumRobberyRobber::passIfOut(engine::Vec3 p) {
    if (p.x > kExitX && playerStats) playerStats->missionPassed = true;
}

void MuseumRobberyRobber::fixedUpdate() {
    if (now() - startTime > kReminderSeconds) {
        objFade = 40;
        startTime = now();
    }
    if (currentEvent == kRobbery) vaultRobbery(kVault, kRefusal);
    else if (currentEvent == kLootComplete) vaultHold(kVault);

    if (currentEvent == kCamera1 && now() > nextEventIn) {
        setActive(SecurityCamera1, false);
        setActive(SecurityCamera2, true);
        nextEventIn = now() + 5;
        currentEvent = kCamera2;
    }
    if (currentEvent == kCamera2 && now() > nextEventIn) {
        setActive(SecurityCamera2, false);
        showPlayer({0, 270, 0});
        nextEventIn = now() + 1;
        requestAd();
        currentEvent = kRobbery;
    }
    if (currentEvent == kRobbery && robbing && stolenMoney >= kLootTarget) {
        show(SWATS, {0, 1, 2, 3});
        // The ally keeps to the player on the way out.
        if (AI* partner = ally()) partner->navCheckpoint = nullptr;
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
        send(SWATS, {0, 1});
        currentEvent = kGalleries;
    }
    escape();
}

void MuseumRobberyRobber::escape() {
    const engine::Vec3 p = playerPosition();
    const auto c0 = checkpoint(kSouthGallery), c1 = checkpoint(kNorthGallery);
    const auto c2 = checkpoint(kHallSouthWest), c3 = checkpoint(kHallNorthEast);
    const auto c4 = checkpoint(kNorthGalleryEnd), c5 = checkpoint(kSouthGalleryEnd);
    const auto c6 = checkpoint(kCorridor), c7 = checkpoint(kCorridorSouth);

    if (currentEvent == kGalleries) {
        if (c1 && p.z >= c1->z && !leftBots) {
            send(SWATS, {4});
            show(SWATS, {5, 6, 7});
            leftBots = true;
        }
        if (c0 && p.z <= c0->z && !rightBots) {
            show(SWATS, {15, 16, 17, 18});
            send(SWATS, {16, 18});
            rightBots = true;
        }
        if (fellAfterShowing(5) || fellAfterShowing(17)) {
            if (c2 && p.z <= c2->z) send(SWATS, {19});
            if (c3 && p.z >= c3->z) send(SWATS, {10});
            currentEvent = kGuardDown;
        }
    }
    if (currentEvent == kGuardDown && c2 && c3 && c2->z <= p.z && p.z <= c3->z && c2->x < p.x && p.x < c3->x) {
        show(SWATS, {26, 27, 28, 29, 30});
        currentEvent = kSculptureHall;
        return;
    }
    if ((currentEvent == kGuardDown || currentEvent == kSculptureHall) && c4 && p.x >= c4->x) {
        if (p.z >= c4->z) {
            show(SWATS, {9});
            send(SWATS, {8});
            if (currentEvent == kGuardDown) show(SWATS, {11, 12, 13, 14});
            currentEvent = kWayOut;
        }
        if (c5 && p.z <= c5->z) {
            show(SWATS, {20});
            send(SWATS, {21});
            if (currentEvent == kGuardDown) show(SWATS, {22, 23, 24, 25});
            currentEvent = kWayOut;
            passIfOut(p);
            return;
        }
    }
    if (currentEvent == kSculptureHall && c6 && c7 && p.x >= c6->x && c7->z <= p.z && p.z <= c6->z) {
        send(SWATS, {31, 32});
        currentEvent = kWayOut;
        passIfOut(p);
        return;
    }
    // The doors: out past them after the alarm is out of the museum.
    if (currentEvent >= kGalleries) passIfOut(p);
}

void MuseumRobberyRobber::update() {
    const AI* swat0 = botAI(SWATS, 0);
    backgroundGunfire(swat0 ? swat0->shotSound : engine::Asset<engine::SoundClip>());
}

void MuseumRobberyRobber::onGUI() {
    if ((currentEvent == kCamera1 || currentEvent == kCamera2) && introOverlay(0.7f)) {
        setActive(SecurityCamera1, false);
        nextEventIn = now();
        currentEvent = kCamera2;
    }
    // From the guard's fall on (and at the loot's completion, kLootComplete being the largest
    // number), the objective is the reminder.
    const char* text = currentEvent <= kRobbery ? kObjective : currentEvent <= kGalleries ? kObjectiveEscape : kObjectiveReminder;
    objectiveWindow(text);
    lootProgress(kRobbingText, kDoneText);
}

}  // namespace game
