// The bank's online sides. The cops clear the bank of robbers once the two officers of the
// opening are down; the robbers rob the vault together, then fight the SWAT waves out.
#include "game/missions/online_missions.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

// ---- the cops ----------------------------------------------------------------------------------

void MPBankRobberyCOP::describe(engine::Describe<MPBankRobberyCOP>& d) { d.base<OnlineCop>(); }
engine::ObjRef MultiplayerManager::*MPBankRobberyCOP::managerField() const { return &MultiplayerManager::bankRobberyCop; }
float MPBankRobberyCOP::startDelay() const { return 3.5f; }
std::string MPBankRobberyCOP::objectiveText() const { return kBankCopObjective; }
void MPBankRobberyCOP::sideStart() { openingUnderFire(); }

std::vector<OnlineMission::Rule> MPBankRobberyCOP::script() {
    // The kill counts of the waves are exact, as the game has always had them: two kills in
    // one step leave the wave waiting.
    return join(bankOpening(), {
        at(5, killsEqual(5), [this] { release(5); go({5, 6}); }, 6),
        trigger(6, near(stairs, 7), 1337, killsAbove(6)),
        at(1337, {}, [this] { release(1337); go({8}); }, 7),
        at(7, killsEqual(8), [this] { release(7); go({9}); }, 8),
        at(8, killsEqual(10), [this] { release(8); }, 9),
        at(9, killsAbove(12), [this] { release(9); }, 10),
        at(10, killsAbove(14), [this] { passed(); }, 11),
    });
}

std::map<int, std::vector<int>> MPBankRobberyCOP::botGroups() const {
    return {{1, {0, 1, 2, 3, 4}}, {5, {5, 6, 7}}, {1337, {8}}, {7, {9}}, {8, {10, 11, 12, 14}}, {9, {13}}};
}

// ---- the robbers -------------------------------------------------------------------------------

void MPBankRobberyROBBER::describe(engine::Describe<MPBankRobberyROBBER>& d) { d.base<OnlineRobber>(); }
engine::ObjRef MultiplayerManager::*MPBankRobberyROBBER::managerField() const { return &MultiplayerManager::bankRobberyRobber; }
float MPBankRobberyROBBER::startDelay() const { return 3.5f; }
GroundBox MPBankRobberyROBBER::vault() const { return {5, 20, -27.4f, -7.4f}; }
std::string MPBankRobberyROBBER::objectiveText() const { return bankRobberObjective(); }

std::vector<OnlineMission::Rule> MPBankRobberyROBBER::script() {
    return join(waitingEvents(true), vaultEvents(4, {0}), {
        at(5, killsAbove(0), [this] { go({1, 5}); }, 6),
        at(6, killsAbove(1), [this] { release(6); }, 7),
        trigger(7, near(stairs, 6), 1337, killsAbove(5)),
        at(1337, {}, [this] { release(1337); go({6, 7, 8}); }, 8),
        at(8, killsAbove(8), [this] { release(8); go({9}); }, 9),
        at(9, killsAbove(10), [this] { release(9); go({12, 11}); }, 10),
        at(10, killsAbove(11), [this] { release(10); }, 11),
        at(11, killsAbove(14), [this] { passed(); }, 12),
    });
}

std::map<int, std::vector<int>> MPBankRobberyROBBER::botGroups() const {
    return {{3, {0, 1, 5}}, {6, {2, 3, 4, 10}}, {1337, {6, 7, 8}}, {8, {9}}, {9, {12, 11}}, {10, {13, 14}}};
}

}  // namespace game
