#include "game/player/camera_follow.h"

#include "engine/core/world.h"

namespace game {

namespace {
// Linear blend of two rotations along the shorter way, renormalised.
engine::Quat nlerp(engine::Quat a, engine::Quat b, float t) {
    t = glm::clamp(t, 0.0f, 1.0f);
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(a * (1 - t) + b * t);
}
}  // namespace

void CameraFollow::fixedUpdate() {
    if (!objectToFollow) return;
    const float dt = world().time().fixedDeltaTime();
    engine::Transform& self = transform();
    const engine::Transform& target = objectToFollow->transform;
    const engine::Vec3 toTarget = target.position() - self.position();
    // Sitting on the target leaves no direction to look along.
    if (glm::length(toTarget) > 1e-6f)
        self.setRotation(nlerp(self.rotation(), engine::lookRotation(toTarget, engine::kUp), lookSpeed * dt));
    const engine::Vec3 goal = target.position() + target.forward() * offset.z + target.right() * offset.x +
                              target.up() * offset.y;
    self.setPosition(engine::lerp(self.position(), goal, followSpeed * dt));
}

}  // namespace game
