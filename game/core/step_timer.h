#pragma once
// Timers that run down by one fixed step at a time. They hold seconds, as scenes, the console
// and the game's rules give them, but they are counted in whole steps: a timer of N x 0.02 s
// ends on exactly its N-th step. A float lowered by 0.02f a step does not (4 - 200 x 0.02f
// leaves 3.2e-6, so a 4-second fuse would burn for 201 steps).
#include <cmath>

#include "engine/core/time.h"

namespace game {

// The whole fixed steps left in a timer of `seconds`; a part of a step counts as a step, and
// a timer at 0 or below has none left.
inline int stepsIn(float seconds) {
    if (!(seconds > 0)) return 0;
    const double steps = static_cast<double>(seconds) / engine::Time::kFixedStep;
    const double whole = std::round(steps);
    // A whole number of steps stored in a float reads back a hair either side of it.
    if (std::abs(steps - whole) < 1e-3) return static_cast<int>(whole);
    return static_cast<int>(std::ceil(steps));
}

// Seconds for a whole number of steps.
inline float stepsToSeconds(int steps) { return static_cast<float>(steps * engine::Time::kFixedStep); }

// Lowers a running timer by one fixed step and leaves it on a whole number of steps; true on
// the step it runs out. A timer already at 0 or below is left alone.
inline bool stepDown(float& seconds) {
    const int left = stepsIn(seconds);
    if (left == 0) return false;
    seconds = stepsToSeconds(left - 1);
    return left == 1;
}

}  // namespace game
