/*
 * Runs three trucks through driving, turning and parking, scaled by frame time. With startRestart
 * off, each update puts them back at the start and resets their phases, so switching it on begins
 * a full run.
 */
#include "game/missions/tst.h"

#include "engine/core/world.h"

namespace game {

namespace {
constexpr float kRoadY = -0.03999989f;
constexpr float kStartX[3] = {129.98f, 143.65f, 156.59f};
constexpr float kDriveX[3] = {50, 75, 100};
// Distances from the start differ, so the third truck turns first: 46.59 units at 35 per second
// take about 1.3 seconds, against 2.0 for the first.
constexpr float kTurnAtX[3] = {60, 85, 110};
constexpr float kParkX[3] = {45, 70, 95};

}  // namespace

void tst::start() { trucksMoveStep = {1, 1, 1}; }

void tst::update() {
    if (!startRestart) {
        for (size_t i = 0; i < 3; ++i) {
            if (swatTrucks[i]) {
                swatTrucks[i]->transform.setPosition({kStartX[i], kRoadY, -53.65f});
                swatTrucks[i]->transform.setEulerAngles({0, -90, 0});
            }
            trucksMoveStep[i] = 1;
        }
        return;
    }
    const float dt = world().time().deltaTime();
    for (size_t i = 0; i < 3; ++i) {
        if (!swatTrucks[i]) continue;
        engine::Transform& t = swatTrucks[i]->transform;
        if (trucksMoveStep[i] == 1) {
            t.setPosition(engine::moveTowards(t.position(), {kDriveX[i], kRoadY, -53.7f}, 35 * dt));
            if (t.position().x <= kTurnAtX[i]) trucksMoveStep[i] = 2;
        }
    }
    for (size_t i = 0; i < 3; ++i) {
        if (!swatTrucks[i]) continue;
        engine::Transform& t = swatTrucks[i]->transform;
        if (trucksMoveStep[i] == 2) {
            t.setPosition(engine::moveTowards(t.position(), {kParkX[i], kRoadY, -54.89f}, 25 * dt));
            t.rotate({0, -120 * dt, 0});
            // Turning at 120 degrees per second, a heading read as 270 gets down to 188 in about
            // 0.7 seconds.
            if (t.eulerAngles().y <= 188) trucksMoveStep[i] = 3;
        }
    }
}

}  // namespace game
