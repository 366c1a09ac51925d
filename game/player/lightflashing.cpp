#include "game/player/lightflashing.h"

#include <cmath>

namespace game {

void lightflashing::fixedUpdate() {
    // Counted in whole steps of the rise, so that the period is exactly 40 steps: forty
    // additions of 0.05f come to a hair under 2 and would take a 41st.
    const long rises = std::lround(value / kRise) + 1;
    float intensity;
    if (rises >= kPeriodSteps) {
        value = 0;
        intensity = 0;
    } else {
        value = static_cast<float>(rises) * kRise;
        intensity = value <= 1 ? value : 2 - value;
    }
    if (light) light->intensity = intensity;
}

}  // namespace game
