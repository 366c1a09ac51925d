/*
 * Turns touch movement into camera movement by comparing each frame's finger positions with the
 * stored ones. A change in the number of fingers only stores new starting positions, so the view
 * does not jump. With more than two touches, the first two are used.
 */
#include "game/player/touch_camera.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"

namespace game {

namespace {
engine::Vec3 flat(engine::Vec2 v) { return {v.x, v.y, 0}; }
}  // namespace

void TouchCamera::update() {
    auto& input = world().part<engine::Input>();
    auto* camera = object().getComponent<engine::Camera>();
    engine::Transform& t = transform();
    const int count = input.touchCount();
    if (count == 0) {
        oldTouchPositions[0].reset();
        oldTouchPositions[1].reset();
        return;
    }
    if (!camera) return;
    if (count == 1) {
        const engine::Vec2 now = input.getTouch(0).position;
        if (!oldTouchPositions[0] || oldTouchPositions[1]) {
            oldTouchPositions[0] = now;
            oldTouchPositions[1].reset();
            return;
        }
        // The view is twice orthographicSize high: at size 5 and 1000 pixels, a 100 pixel drag
        // moves the camera 1 unit.
        const engine::Vec2 pan = (*oldTouchPositions[0] - now) * camera->orthographicSize / camera->pixelHeight() * 2.0f;
        t.translate(t.rotation() * flat(pan));
        oldTouchPositions[0] = now;
        return;
    }
    const engine::Vec2 P = input.getTouch(0).position, Q = input.getTouch(1).position;
    if (!oldTouchPositions[1]) {
        oldTouchPositions[0] = P;
        oldTouchPositions[1] = Q;
        oldTouchVector = P - Q;
        oldTouchDistance = glm::length(oldTouchVector);
        return;
    }
    const engine::Vec2 S{camera->pixelWidth(), camera->pixelHeight()};
    const engine::Vec2 A = *oldTouchPositions[0], B = *oldTouchPositions[1];
    const engine::Vec2 v = P - Q;
    const float d = glm::length(v);
    // Two fingers on one point give no distance to zoom by or angle to turn by.
    if (d > 0 && oldTouchDistance > 0) {
        // Moves the camera onto the old midpoint, so the turn and zoom happen about it. The last
        // translate moves back by the new midpoint's offset and needs the new rotation and size.
        t.translate(t.rotation() * flat((A + B - S) * camera->orthographicSize / S.y));
        // The cross product over both lengths is the sine of the turn; rounding can push it past
        // 1, where asin gives NaN, hence the clamp.
        const float turn = (oldTouchVector.y * v.x - oldTouchVector.x * v.y) / oldTouchDistance / d;
        t.rotate({0, 0, std::asin(glm::clamp(turn, -1.0f, 1.0f)) / 0.017453292f});
        camera->orthographicSize *= oldTouchDistance / d;
        t.translate(-(t.rotation() * flat((P + Q - S) * camera->orthographicSize / S.y)));
    }
    oldTouchPositions[0] = P;
    oldTouchPositions[1] = Q;
    oldTouchVector = v;
    oldTouchDistance = d;
}

}  // namespace game
