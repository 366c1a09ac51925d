// The casino's online sides. The cops come in from the street once both officers of the
// opening are down and clear the gaming floor; the robbers rob the vault below it and fight
// their way back up. The casino has one camera view.
#include "game/missions/online_missions.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

// ---- the cops ----------------------------------------------------------------------------------

void MPCasinoRobberyCOP::describe(engine::Describe<MPCasinoRobberyCOP>& d) { d.base<OnlineCop>(); }
engine::ObjRef MultiplayerManager::*MPCasinoRobberyCOP::managerField() const { return &MultiplayerManager::casinoRobberyCop; }
float MPCasinoRobberyCOP::startDelay() const { return 2; }
void MPCasinoRobberyCOP::sideStart() { openingUnderFire(); }

std::string MPCasinoRobberyCOP::objectiveText() const {
    return "Objective:\n劫匪全副武装，你的团队无法对付他们!\n通过清除赌场中的强盗来帮助您的团队.";
}

// The opening is timed by waits: each action sets the half second that the next event's waitOver()
// waits out, so the player spawns about a second after the first officer falls. Event 5 wants
// exactly two kills, the whole of group 1, and the count can rest there because group 5 is
// released only by that rule.
std::vector<OnlineMission::Rule> MPCasinoRobberyCOP::script() {
    return join(firstWait(false, [this] { officersShoot(); }), {
        at(kWaitForStart, waitOver(), [this] { officerFalls(0); ssStartTime = now(); wait(0.5f); }, 3),
        at(3, waitOver(), [this] { officerFalls(1); wait(0.5f); }, 4),
        at(4, waitOver(), [this] { setActive(SecurityCamera1, false); requestAd(); spawnPlayer(); go({0, 1}); }, 5),
        at(5, killsEqual(2), [this] { release(5); go({2, 3}); requestAd(); }, 6),
        at(6, killsAbove(3), [this] { release(6); go({4, 5}); }, 7),
        at(7, killsAtLeast(6), [this] { release(7); go({6, 7}); }, 8),
        trigger(8, near(stairs, 20), 1337, killsAbove(6)),
        at(1337, {}, [this] { release(1337); go({8, 9}); }, 9),
        at(9, killsAbove(9), [this] { release(9); go({10, 11}); }, 10),
        at(10, killsAtLeast(12), [this] { release(10); }, 11),
        at(11, killsAbove(12), [this] { release(11); go({13}); }, 12),
        at(12, killsAbove(14), [this] { passed(); }, 13),
    });
}

// Fifteen bots, 0 to 14, and the last rule needs more than fourteen kills. The other counts follow
// the running totals of the groups: 2, 4, 6, then 10, 12 and 13 ask for everyone listed so far.
// Only the stairs are looser, with seven kills of eight, so one bot may still be alive when the
// player gets there.
std::map<int, std::vector<int>> MPCasinoRobberyCOP::botGroups() const {
    return {{1, {0, 1}}, {5, {2, 3}}, {6, {4, 5}}, {7, {6, 7}}, {1337, {8, 9}}, {9, {10, 11}}, {10, {12}}, {11, {13, 14}}};
}

// ---- the robbers -------------------------------------------------------------------------------

void MPCasinoRobberyROBBER::describe(engine::Describe<MPCasinoRobberyROBBER>& d) { d.base<OnlineRobber>(); }
engine::ObjRef MultiplayerManager::*MPCasinoRobberyROBBER::managerField() const { return &MultiplayerManager::casinoRobberyRobber; }
float MPCasinoRobberyROBBER::startDelay() const { return 3.5f; }
GroundBox MPCasinoRobberyROBBER::vault() const { return {10.5f, 31, 73, 88.5f}; }
std::string MPCasinoRobberyROBBER::objectiveText() const { return bankRobberObjective(); }

// Here the waves overlap. One kill of the first three sends bots 1 and 2 on, six of seven release
// group 8, and nine of ten release group 9. The stairs at event 10 ask for no kills, only for a
// position within 15 of them, so the count catches up at event 11, which needs twelve.
std::vector<OnlineMission::Rule> MPCasinoRobberyROBBER::script() {
    return join(waitingEvents(false), vaultEvents(4, {0}), {
        at(5, killsAbove(0), [this] { go({1, 2}); }, 6),
        at(6, killsAbove(2), [this] { release(6); }, 7),
        at(7, killsAtLeast(5), [this] { release(7); go({5, 9}); }, 8),
        at(8, killsAbove(5), [this] { release(8); }, 9),
        at(9, killsAtLeast(9), [this] { release(9); go({10}); }, 10),
        trigger(10, near(stairs, 15), 1337),
        at(1337, {}, [this] { release(1337); go({11, 12}); }, 11),
        at(11, killsAbove(11), [this] { release(11); }, 12),
        at(12, killsAbove(14), [this] { passed(); }, 13),
    });
}

// Bot numbers do not follow the waves: bot 9 comes with bot 5 in group 7, ahead of 6, 7 and 8 in
// group 8. The total is fifteen, which the last rule of script() requires in full.
std::map<int, std::vector<int>> MPCasinoRobberyROBBER::botGroups() const {
    return {{3, {0, 1, 2}}, {6, {3, 4}}, {7, {5, 9}}, {8, {6, 7, 8}}, {9, {10}}, {1337, {11, 12}}, {11, {13, 14}}};
}

}  // namespace game
