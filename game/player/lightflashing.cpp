#include "game/player/lightflashing.h"

namespace game {

void lightflashing::fixedUpdate() {
    value += 0.05f;
    float intensity;
    if (value >= 2) {
        value = 0;
        intensity = 0;
    } else {
        intensity = value <= 1 ? value : 2 - value;
    }
    if (light) light->intensity = intensity;
}

}  // namespace game
