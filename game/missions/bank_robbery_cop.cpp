#include "game/missions/bank_robbery_cop.h"

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void BankRobberyCop::describe(engine::Describe<BankRobberyCop>& d) {
    d.base<MissionFrame>();
}

void BankRobberyCop::start() {
    // Robbers 0 to 4 hold the bank from the start; the rest wait for their waves.
    copSetUp(5, 3.5f);
    setShooting(0);
    setUp();
}

// The robbers' fire runs through the intro and one second past the last scripted death.
void BankRobberyCop::update() { introGunfire(); }

void BankRobberyCop::fixedUpdate() {
    copOpening(6);
    if (currentEvent >= kWaves) releaseWaves(Robbers);
}

std::vector<Wave> BankRobberyCop::waveTable() {
    return {
        {.event = 5, .kills = 5, .show = {8}, .send = {5, 6}, .sendFirst = true},
        {.event = 6, .kills = 7, .send = {7}, .where = [this] { return nearStairs(kStairsReach); }},
        {.event = 7, .kills = 8, .send = {9}},
        {.event = 8, .kills = 10, .show = {10, 11, 12, 14}},
        {.event = 9, .kills = 13, .show = {13}},
    };
}

bool BankRobberyCop::nearStairs(float distance) const {
    if (!stairs) return false;
    const engine::Vec3 s = stairs->transform.position();
    return playerOrAlly([&](engine::Vec3 p) { return glm::length(p - s) <= distance; });
}

bool BankRobberyCop::pastStairs() const {
    if (!stairs) return false;
    const float z = stairs->transform.position().z;
    return playerOrAlly([&](engine::Vec3 p) { return p.z >= z; });
}

void BankRobberyCop::onGUI() {
    twoViewIntroOverlay();
    // The objective stays until the player has two kills, then fades in a second.
    objectiveWindow(objective(), kills() >= 2);
}

}  // namespace game
