// The jewellery street's online sides. The cops come down the street from the east, where the
// robbers hold the road from behind the parked cars, shop by shop to the jeweller's; the
// positions of that fight are the street's own numbers. The robbers' side is in mp_city_robber.cpp.
#include "game/missions/online_missions.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

namespace {
// How far west along the street (x falls toward the shop) a player has come.
std::function<bool(engine::Vec3)> westOf(float x) {
    return [x](engine::Vec3 p) { return p.x < x; };
}
}  // namespace

void MPCityRobberyCOP::describe(engine::Describe<MPCityRobberyCOP>& d) { d.base<OnlineCop>(); }
engine::ObjRef MultiplayerManager::*MPCityRobberyCOP::managerField() const { return &MultiplayerManager::cityRobberyCop; }
float MPCityRobberyCOP::startDelay() const { return 2; }

std::string MPCityRobberyCOP::objectiveText() const {
    return "Objective:\n劫匪试图抢劫这家珠宝店.\n您的团队无法处理这种情况！帮助他们!";
}

void MPCityRobberyCOP::sideStart() {
    ssStartTime = kIntroGunfireRunning;
    lastShot = now();
}

std::vector<OnlineMission::Rule> MPCityRobberyCOP::script() {
    return join(oneByOneOpening([this] { hunt({0}); }), {
        at(5, waitOver(), {}, 6),
        trigger(6, westOf(94), 1337),
        at(1337, {}, [this] { hunt({1}); release(1337); go({2}); hunt({3}); }, 7),
        trigger(7, [this](engine::Vec3 p) { return coopKills() > 3 || p.x <= 76; }, 1338),
        at(1338, {}, [this] { hunt({2}); release(1338); hunt({4}); go({5}); }, 8),
        trigger(8, westOf(72), 1339),
        at(1339, {}, [this] { hunt({5}); }, 9),
        trigger(9, westOf(68), 13391),
        at(13391, {}, [this] { release(13391); hunt({6, 7}); }, 10),
        trigger(10, westOf(58), 13392),
        at(13392, {}, [this] { release(13392); hunt({8, 9}); }, 11),
        trigger(11, westOf(36), 13393),
        at(13393, {}, [this] { release(13393); hunt({10, 11, 12}); }, 12),
        at(12, killsAbove(11), [this] { release(12); }, 13),
        at(13, killsAbove(14), [this] { passed(); }, 14),
    });
}

std::map<int, std::vector<int>> MPCityRobberyCOP::botGroups() const {
    return {{1, {0, 1}},       {1337, {2, 3}},         {1338, {4, 5}}, {13391, {6, 7}},
            {13392, {8, 9}},   {13393, {10, 11, 12}},  {12, {13, 14}}};
}

}  // namespace game
