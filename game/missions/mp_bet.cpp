// The betting centre's online sides. The cops arrive with the robbers already inside: the glass
// door broken, the inner door and the safe open; they clear the halls to the safe. The robbers'
// side is in mp_bet_robber.cpp.
#include "game/missions/online_missions.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

void MPBetRobberyCOP::describe(engine::Describe<MPBetRobberyCOP>& d) {
    d.base<OnlineCop>();
}
engine::ObjRef MultiplayerManager::*MPBetRobberyCOP::managerField() const { return &MultiplayerManager::betRobberyCop; }
float MPBetRobberyCOP::startDelay() const { return 2.5f; }

std::string MPBetRobberyCOP::objectiveText() const {
    return "Objective:\n劫匪全副武装，你的团队无法对付他们!\nHelp your team and kill all robbers.";
}

void MPBetRobberyCOP::sideStart() {
    setActive(firstDoor, false);
    setActive(firstDoorBroken, true);
    if (secondDoor) secondDoor->transform.setLocalEulerAngles({0, 66, 0});
    if (safeDoor) safeDoor->transform.setLocalEulerAngles({0, 80, 0});
    ssStartTime = kIntroGunfireRunning;
    lastShot = now();
}

std::vector<OnlineMission::Rule> MPBetRobberyCOP::script() {
    return join(oneByOneOpening([this] { go({0, 1}); }), {
        at(5, killsAbove(1), [this] { release(5); go({4, 11}); }, 6),
        trigger(6, [this](engine::Vec3 p) { return checkpoint1 && p.x <= checkpoint1->transform.position().x; }, 1338),
        at(1338, {}, [this] { release(1338); go({5, 6, 7}); }, 7),
        at(7, killsAbove(7), [this] { release(7); go({8, 9}); }, 8),
        at(8, killsAbove(9), [this] { release(8); go({10, 12}); }, 9),
        at(9, killsAbove(12), [this] { release(9); }, 10),
        at(10, killsAbove(14), [this] { passed(); }, 14),
    });
}

std::map<int, std::vector<int>> MPBetRobberyCOP::botGroups() const {
    return {{1, {0, 1}}, {5, {2, 3, 4, 11}}, {1338, {5, 6, 7}}, {7, {8, 9}}, {8, {10, 12}}, {9, {13, 14}}};
}

}  // namespace game
