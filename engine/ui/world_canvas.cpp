/*
 * Projects the canvas's position through the main camera, and finds the canvas a widget hangs on
 * by climbing the parent chain.
 */
#include "engine/ui/world_canvas.h"

#include "engine/core/world.h"
#include "engine/render/camera.h"

namespace engine {

std::optional<Vec2> WorldCanvas::screenPoint() const {
    const Camera* camera = Camera::main(world());
    if (!camera) return std::nullopt;
    const Vec3 s = camera->worldToScreenPoint(transform().position());
    // Behind the camera (or in its own plane) nothing is seen.
    if (s.z <= camera->nearClipPlane) return std::nullopt;
    // The camera counts y from the bottom edge: at height 1080, 1000 becomes 80.
    return Vec2{s.x, camera->pixelHeight() - s.y};
}

const WorldCanvas* WorldCanvas::of(const Object& o) {
    for (const Object* at = &o; at; at = at->parent())
        if (const auto* canvas = at->getComponent<WorldCanvas>()) return canvas;
    return nullptr;
}

}  // namespace engine
