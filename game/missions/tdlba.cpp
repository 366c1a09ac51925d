#include "game/missions/tdlba.h"

#include "engine/core/world.h"

namespace game {

void TDLBA::start() { mainCamera = world().findWithTag("Player"); }

void TDLBA::update() {
    if (!mainCamera) return;
    const engine::Vec3 target = mainCamera->transform.position();
    // Standing on the player leaves nothing to face.
    if (glm::length(target - transform().position()) > 1e-6f) transform().lookAt(target);
}

}  // namespace game
