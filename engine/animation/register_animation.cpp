/*
 * Adds the Animation component type to the registry it is given.
 */
#include "engine/animation/animation.h"
#include "engine/core/registry.h"

namespace engine {

void registerAnimationTypes(Registry& registry) {
    registry.add<Animation>();
}

}  // namespace engine
