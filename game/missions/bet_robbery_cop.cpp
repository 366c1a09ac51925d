#include "game/missions/bet_robbery_cop.h"

#include "engine/core/world.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"

namespace game {

void BetRobberyCop::describe(engine::Describe<BetRobberyCop>& d) {
    d.base<MissionFrame>();
}

void BetRobberyCop::start() {
    // Two robbers hold the front of the hall; the others wait, hidden, for their waves.
    copSetUp(2, 2.5f);
    // The robbers are already inside: the glass is broken and the inner doors stand open.
    setActive(firstDoor, false);
    setActive(firstDoorBroken, true);
    if (secondDoor) secondDoor->transform.setLocalEulerAngles({0, 66, 0});
    if (safeDoor) safeDoor->transform.setLocalEulerAngles({0, 80, 0});
    setShooting(0);
}

void BetRobberyCop::fixedUpdate() {
    copOpening(6);
    releaseWaves(Robbers);
}

std::vector<Wave> BetRobberyCop::waveTable() {
    return {
        {.event = 5, .kills = 2, .show = {2, 3, 4, 11}, .send = {4, 11}},
        {.event = 6, .send = {5, 6, 7}, .where = [this] { return pastCheckpoint1(); }},
        {.event = 7, .kills = 8, .send = {8, 9}},
        {.event = 8, .kills = 10, .send = {10, 12}},
        {.event = 9, .kills = 13, .show = {13, 14}},
    };
}

bool BetRobberyCop::pastCheckpoint1() const {
    if (!checkpoint1) return false;
    const float x = checkpoint1->transform.position().x;
    return playerOrAlly([&](engine::Vec3 p) { return p.x <= x; });
}

// The intro's gunfire: bursts of robber 0's shots, running on for a second after each death.
void BetRobberyCop::update() { introGunfire(); }

void BetRobberyCop::onGUI() {
    twoViewIntroOverlay();
    // The objective stays until the second kill, then fades.
    objectiveWindow(kObjective, kills() >= 2);
}

}  // namespace game
