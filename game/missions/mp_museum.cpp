// The museum's online sides. The cops push through the halls as the robbers fall back room by
// room; the robbers take the diamonds from the vault at the far end and escape through the
// building to the street, which is the win, whatever the kills.
#include <algorithm>

#include "game/missions/online_missions.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {


// ---- the cops ----------------------------------------------------------------------------------

void MPMuseumRobberyCOP::describe(engine::Describe<MPMuseumRobberyCOP>& d) {
    d.base<OnlineCop>().field("shootingSounds2", &MPMuseumRobberyCOP::shootingSounds2);
}
engine::ObjRef MultiplayerManager::*MPMuseumRobberyCOP::managerField() const { return &MultiplayerManager::museumRobberyCop; }
// Seconds that start adds to now() for nextEventIn, which ends the first wait.
float MPMuseumRobberyCOP::startDelay() const { return 1.5f; }
void MPMuseumRobberyCOP::sideStart() { openingUnderFire(); }

std::string MPMuseumRobberyCOP::objectiveText() const {
    return "Objective:\n劫匪全副武装，你的团队无法对付他们!\nHelp your team by clearing the museum of robbers.";
}

// Beats from kGunfireBurst on sound from the second place and earlier ones from the first, with
// the same clip for both.
void MPMuseumRobberyCOP::gunfireBeat(int beat) {
    playOnce(beat >= kGunfireBurst ? shootingSounds2 : shootingSounds, cutGunSound);
}

// A trigger fires on the client and merely moves the event to 1000, 1001 or 1002. The
// unconditional row after it then runs on whichever peer reaches that number, and its release acts
// on the server alone.
std::vector<OnlineMission::Rule> MPMuseumRobberyCOP::script() {
    // One of the three bounds is enough. The marks are read at each test, not when the table is
    // built.
    auto outOfTheHall = [this](engine::Vec3 p) {
        return p.z < markOr(checkpoints, 0).z || p.z > markOr(checkpoints, 1).z || p.x < markOr(checkpoints, 2).x;
    };
    // Either door will do, at a distance strictly under 10. The trigger at 6 also asks for
    // killsAbove(3), so the wave needs a fourth kill as well.
    auto byTheGalleries = [this](engine::Vec3 p) { return near(markOr(checkpoints, 3), 10)(p) || near(markOr(checkpoints, 4), 10)(p); };
    return join(firstWait(false, [this] { officersShoot(); }), {
        // The first officer's fall keeps the gunfire going as it was.
        at(kWaitForStart, waitOver(), [this] { officerFalls(0, false); wait(0.5f); }, 3),
        at(3, waitOver(), [this] { officerFalls(1); ssStartTime = now(); wait(1); }, 4),
        at(4, waitOver(), [this] { setActive(SecurityCamera1, false); spawnPlayer(); go({0, 1}); requestAd(); }, 5),
        trigger(5, outOfTheHall, 1000, killsAbove(0)),
        at(1000, {}, [this] { release(1000); }, 6),
        trigger(6, byTheGalleries, 1001, killsAbove(3)),
        at(1001, {}, [this] { release(1001); }, 7),
        trigger(7, [this](engine::Vec3 p) { return p.x < markOr(checkpoints, 5).x; }, 1002),
        at(1002, {}, [this] { release(1002); go({13}); }, 8),
        at(8, killsAtLeast(15), [this] { passedByFlags(); }, 9),
    });
}

// Bots 0 to 14 stand in one group each, 2 + 6 + 5 + 2 = 15, the number killsAtLeast(15) waits for.
// Adding or dropping a bot means looking at that rule too.
std::map<int, std::vector<int>> MPMuseumRobberyCOP::botGroups() const {
    return {{1, {0, 1}}, {1000, {2, 3, 4, 5, 6, 7}}, {1001, {8, 9, 10, 11, 12}}, {1002, {13, 14}}};
}

// ---- the robbers -------------------------------------------------------------------------------

void MPMuseumRobberyROBBER::describe(engine::Describe<MPMuseumRobberyROBBER>& d) {
    d.base<OnlineRobber>().state("startTime", &MPMuseumRobberyROBBER::startTime);
}
engine::ObjRef MultiplayerManager::*MPMuseumRobberyROBBER::managerField() const { return &MultiplayerManager::museumRobberyRobber; }
float MPMuseumRobberyROBBER::startDelay() const { return 3.5f; }
// The same four numbers as MuseumRobberyRobber::kVault, so a moved vault needs both changed.
GroundBox MPMuseumRobberyROBBER::vault() const { return {-90.5f, -72.5f, -9.5f, 10}; }

void MPMuseumRobberyROBBER::sideStart() {
    OnlineRobber::sideStart();
    // The reminder interval counts from the scene's start, the wait for other players included.
    startTime = now();
}

void MPMuseumRobberyROBBER::everyFrame() {
    OnlineRobber::everyFrame();
    // The way out is long: the objective comes back every four minutes.
    if (now() - startTime > 240) {
        // Without this the test would hold on every later frame and keep setting objFade back to
        // 40.
        startTime = now();
        objFade = 40;
    }
}

std::string MPMuseumRobberyROBBER::objectiveText() const {
    if (currentEvent <= kMatchRuns)
        return "Objective:\nYour team took control over the museum!\nFind the diamonds and steal as much as you can grab!";
    // Compared by number, not by place in the script: the steps 1001 to 1009 count as above 6 too
    // and take the reminder heading.
    const char* head = currentEvent <= 6 ? "目标:" : "客观提醒:";
    return std::string(head) + "\n看起来你引起来防爆团的注意!\nEscape the museum even if you kill all SWATS in your way!";
}

// The event number remembers the way taken. From 5 the first gallery entered moves the event on,
// so the other gallery's group stays in. A player reaching a wing from 7 takes 1005 or 1007 and
// wakes six bots; one who crossed the hall first (8) takes 1004 or 1006 and wakes two, the hall's
// five being out already.
std::vector<OnlineMission::Rule> MPMuseumRobberyROBBER::script() {
    auto cp = [this](int i) { return markOr(checkpoints, i); };
    // The two wings share the x bound of mark 4 and differ in z, at or above mark 4 or at or below
    // mark 5. Between those two z values neither fires.
    auto intoTheEastWing = [cp](engine::Vec3 p) { return p.x >= cp(4).x && p.z >= cp(4).z; };
    auto intoTheWestWing = [cp](engine::Vec3 p) { return p.x >= cp(4).x && p.z <= cp(5).z; };
    // Marks 2 and 3 are opposite corners and may be given in either order, hence the min and max:
    // z values of 6 and -4 give the band -4 to 6. The z edges count as inside, the x edges do not.
    auto throughTheHall = [cp](engine::Vec3 p) {
        const float z0 = std::min(cp(2).z, cp(3).z), z1 = std::max(cp(2).z, cp(3).z);
        const float x0 = std::min(cp(2).x, cp(3).x), x1 = std::max(cp(2).x, cp(3).x);
        return p.z >= z0 && p.z <= z1 && p.x > x0 && p.x < x1;
    };
    // Tested from event 8 alone, so the player must have crossed the hall. Unlike the hall's
    // corners these are not sorted: mark 7 needs the smaller z.
    auto byTheSideDoor = [cp](engine::Vec3 p) { return p.x >= cp(6).x && p.z <= cp(6).z && p.z >= cp(7).z; };
    return join(waitingEvents(true), vaultEvents(3, {0, 1}), {
        trigger(5, [cp](engine::Vec3 p) { return p.z >= cp(1).z; }, 1001),
        trigger(5, [cp](engine::Vec3 p) { return p.z <= cp(0).z; }, 1002),
        at(1001, {}, [this] { release(1001); go({4}); }, 7),
        at(1002, {}, [this] { release(1002); go({16, 18}); }, 7),
        trigger(7, throughTheHall, 1003),
        at(1003, {}, [this] { release(1003); }, 8),
        trigger(7, intoTheEastWing, 1005),
        trigger(8, intoTheEastWing, 1004),
        trigger(7, intoTheWestWing, 1007),
        trigger(8, intoTheWestWing, 1006),
        trigger(8, byTheSideDoor, 1008),
        at(1004, {}, [this] { release(1004); go({8}); }, 10),
        at(1005, {}, [this] { release(1005); go({8}); }, 10),
        at(1006, {}, [this] { release(1006); go({21}); }, 10),
        at(1007, {}, [this] { release(1007); go({21}); }, 10),
        at(1008, {}, [this] { release(1008); go({31, 32}); }, 10),
        trigger(10, [](engine::Vec3 p) { return p.x > -3; }, 1009),
        at(1009, {}, [this] { passedByFlags(); }, 13),
    });
}

// Bots 8, 9, 20 and 21 stand in two rows on purpose. The events 1004 to 1008 all lead to 10, so a
// match passes through one of them and wakes one version of the group.
std::map<int, std::vector<int>> MPMuseumRobberyROBBER::botGroups() const {
    return {{3, {0, 1, 2, 3}},         {1001, {4, 5, 6, 7}}, {1002, {15, 16, 17, 18}},
            {1003, {26, 27, 28, 29, 30}}, {1004, {8, 9}},      {1005, {8, 9, 11, 12, 13, 14}},
            {1006, {20, 21}},           {1007, {20, 21, 22, 23, 24, 25}}, {1008, {31, 32}}};
}

}  // namespace game
