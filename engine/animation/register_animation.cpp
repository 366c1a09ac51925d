#include "engine/animation/animation.h"
#include "engine/core/registry.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

namespace engine {

void registerAnimationTypes(Registry& registry) {
    registry.add<Animation>().add<ParticleSystem>().add<Camera>().add<ShapeRenderer>().add<Light>();
}

}  // namespace engine
