#pragma once
// Whether a renderer can be seen by a camera (the avatar's name label asks it).
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

namespace game {

struct visibility {
    // True when the renderer's world box meets the camera's view frustum.
    static bool IsVisibleFrom(const engine::ShapeRenderer& renderer, const engine::Camera& camera) {
        return camera.isVisible(renderer.bounds());
    }
};

}  // namespace game
