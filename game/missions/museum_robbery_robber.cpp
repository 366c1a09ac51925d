/*
 * Drives the robbers' mission from the vault to the street. The frame's intro and vault helpers,
 * given their numbers and actions by vaultScript, carry the events up to kGalleries, and escape
 * takes over there. It compares the player's position with eight marks, lets out SWAT groups to
 * suit the way taken and moves currentEvent towards kWayOut. leftBots and rightBots keep a
 * gallery's group from coming out twice, and the win is passIfOut raising missionPassed.
 */
#include "game/missions/museum_robbery_robber.h"

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void MuseumRobberyRobber::describe(engine::Describe<MuseumRobberyRobber>& d) {
    using M = MuseumRobberyRobber;
    d.base<MissionFrame>()
        .state("leftBots", &M::leftBots)
        .state("rightBots", &M::rightBots)
        .state("startTime", &M::startTime);
}

// The escape reads every one of them; a scene with fewer would leave waves unreachable.
bool MuseumRobberyRobber::validate(std::string& error) const { return hasMarks(checkpoints, kCheckpoints, error); }

void MuseumRobberyRobber::start() {
    robberSetUp(false, 3);
    // Only the way out wins here.
    if (playerStats) playerStats->maxKills = kUnreachableKills;
    startTime = now();
}

VaultScript MuseumRobberyRobber::vaultScript() {
    return {.robbery = kRobbery,
            .lootComplete = kLootComplete,
            .alarm = kAlarm,
            .next = kGalleries,
            .vault = kVault,
            .refusal = kRefusal,
            .fallingCrewMember = kFallingCrewMember,
            .lootIn = [this] {
                // Four SWAT are shown once the loot is in, but 0 and 1 are not sent until
                // crewDown.
                show(SWATS, {0, 1, 2, 3});
                // The ally keeps to the player on the way out.
                if (AI* partner = ally()) partner->navCheckpoint = nullptr;
            },
            .crewDown = [this] { send(SWATS, {0, 1}); }};
}

// Zero health alone is not enough: the bot's object must be active too. A missing bot, or one
// without an AI, counts as not fallen.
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
    const VaultScript script = vaultScript();
    vaultTest(script);
    twoViewIntro(5, engine::Vec3{0, 270, 0});
    vaultEvents(script);
    escape();
}

// The steps read currentEvent as the ones above left it, so a guard's fall can lead on into the
// hall or a gallery's end in the same call. A missing mark switches off the tests that use it.
void MuseumRobberyRobber::escape() {
    const engine::Vec3 p = playerPosition();
    const auto c0 = checkpoint(kSouthGallery), c1 = checkpoint(kNorthGallery);
    const auto c2 = checkpoint(kHallSouthWest), c3 = checkpoint(kHallNorthEast);
    const auto c4 = checkpoint(kNorthGalleryEnd), c5 = checkpoint(kSouthGalleryEnd);
    const auto c6 = checkpoint(kCorridor), c7 = checkpoint(kCorridorSouth);

    if (currentEvent == kGalleries) {
        // The event stays at kGalleries until a guard falls, so a player who turns back can bring
        // out both galleries' groups. The flags keep either from being sent again on the next
        // step.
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
        // Bot 5 belongs to the north group and 17 to the south. The player's z at this moment
        // picks who is sent, 19 or 10; between the two marks nobody is, and the event moves on all
        // the same.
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
    // Coming straight from kGuardDown the player has gone round the hall, so four more SWAT are
    // shown. From kSculptureHall the hall's five are out already and the group stays small.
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
            // This branch returns before the check at the end, so it makes the exit test itself;
            // the north branch falls through to it.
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

void MuseumRobberyRobber::update() { backgroundGunfire(shotSound(SWATS, 0)); }

void MuseumRobberyRobber::onGUI() {
    twoViewIntroOverlay();
    // From the guard's fall on (and at the loot's completion, kLootComplete being the largest
    // number), the objective is the reminder.
    const char* text = currentEvent <= kRobbery ? kObjective : currentEvent <= kGalleries ? kObjectiveEscape : kObjectiveReminder;
    objectiveWindow(text);
    lootProgress(kRobbingText, kDoneText);
}

}  // namespace game
