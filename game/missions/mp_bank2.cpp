// The second bank's online sides: the bank's opening and vault, with more bots and waves of
// their own; the stairs down to the vault divide the building.
#include "game/missions/online_missions.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

// ---- the cops ----------------------------------------------------------------------------------

void MPBankRobbery2COP::describe(engine::Describe<MPBankRobbery2COP>& d) { d.base<OnlineCop>(); }
engine::ObjRef MultiplayerManager::*MPBankRobbery2COP::managerField() const { return &MultiplayerManager::bankRobbery2Cop; }
float MPBankRobbery2COP::startDelay() const { return 3.5f; }
std::string MPBankRobbery2COP::objectiveText() const { return kBankCopObjective; }
void MPBankRobbery2COP::sideStart() { openingUnderFire(); }

std::vector<OnlineMission::Rule> MPBankRobbery2COP::script() {
    // Down the stairs toward the vault is further into the building.
    auto pastStairs = [this](engine::Vec3 p) { return stairs && p.z >= stairs->transform.position().z; };
    // Event numbers are labels, not an order: 6 leads to 1337 and 1337 back to 7, so follow the
    // next event each rule names. release() takes a key of botGroups(), go() takes bot numbers:
    // event 5 sends bot 4, who belongs to group 1, and releases no one. Event 7 has no action and
    // only holds the chain until the seventh kill.
    return join(bankOpening(), {
        at(5, killsAbove(2), [this] { go({4}); }, 6),
        trigger(6, pastStairs, 1337, killsAbove(3)),
        at(1337, {}, [this] { release(1337); go({5}); }, 7),
        at(7, killsAbove(6), {}, 8),
        at(8, killsAtLeast(8), [this] { release(8); }, 9),
        at(9, killsAbove(10), [this] { release(9); go({11}); }, 10),
        at(10, killsAtLeast(12), [this] { go({12}); }, 11),
        at(11, killsAbove(12), [this] { release(11); go({13, 14}); }, 12),
        at(12, killsAbove(16), [this] { passed(); }, 13),
    });
}

// The groups hold seventeen bots, 0 to 16, and the last rule of script() passes the mission above
// sixteen kills, so all of them must fall. Adding or dropping a bot means changing that count, and
// any earlier count that covers its wave.
std::map<int, std::vector<int>> MPBankRobbery2COP::botGroups() const {
    return {{1, {0, 1, 2, 3, 4}}, {1337, {5, 6, 7}}, {8, {8, 9, 10}}, {9, {11, 12, 16}}, {11, {13, 14, 15}}};
}

// ---- the robbers -------------------------------------------------------------------------------

void MPBankRobbery2ROBBER::describe(engine::Describe<MPBankRobbery2ROBBER>& d) { d.base<OnlineRobber>(); }
engine::ObjRef MultiplayerManager::*MPBankRobbery2ROBBER::managerField() const { return &MultiplayerManager::bankRobbery2Robber; }
float MPBankRobbery2ROBBER::startDelay() const { return 3.5f; }
GroundBox MPBankRobbery2ROBBER::vault() const { return {5.8f, 29, 17.5f, 34.5f}; }
std::string MPBankRobbery2ROBBER::objectiveText() const { return bankRobberObjective(); }

std::vector<OnlineMission::Rule> MPBankRobbery2ROBBER::script() {
    // Up the stairs from the vault is on the way out.
    auto pastStairs = [this](engine::Vec3 p) { return stairs && p.z <= stairs->transform.position().z; };
    // A threshold may leave part of a wave standing: event 5 needs three kills though group 3 has
    // four bots, and the stairs need eight of the nine listed up to group 6. Event 8 asks for
    // eleven, which is everyone up to group 1337.
    return join(waitingEvents(true), vaultEvents(4, {0, 1}), {
        at(5, killsAbove(2), [this] { release(5); go({4, 5}); }, 6),
        at(6, killsAbove(4), [this] { release(6); }, 7),
        trigger(7, pastStairs, 1337, killsAbove(7)),
        at(1337, {}, [this] { release(1337); go({9}); }, 8),
        at(8, killsAbove(10), [this] { release(8); }, 9),
        at(9, killsAbove(13), [this] { release(9); go({14}); }, 10),
        at(10, killsAtLeast(15), [this] { go({15, 16}); }, 11),
        at(11, killsAbove(15), [this] { release(11); }, 12),
        at(12, killsAbove(17), [this] { passed(); }, 13),
    });
}

// Eighteen bots, 0 to 17, to match the final count above seventeen. Bot 17 is alone in group 11
// and is released at sixteen kills, when one of the earlier seventeen may still be up.
std::map<int, std::vector<int>> MPBankRobbery2ROBBER::botGroups() const {
    return {{3, {0, 1, 2, 3}}, {5, {4, 5}},         {6, {6, 7, 8}},  {1337, {9, 10}},
            {8, {11, 12, 13}}, {9, {14, 15, 16}},   {11, {17}}};
}

}  // namespace game
