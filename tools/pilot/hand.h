#pragma once
// What the pilot and the crowd's players share to look, walk and press as a hand does: angles,
// ground distances, whether a ray from the eye reaches an object first, where to stand to press
// a world button, and a stick value held on the walking keys.
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/application.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/widgets.h"

namespace pilot {

constexpr float kPi = 3.14159265358979f;

inline float degrees(float radians) { return radians * 180 / kPi; }
// An angle in degrees brought into -180..180.
inline float wrap180(float d) {
    d = std::fmod(d, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}
// The distance on the ground plane (x and z).
inline float flatDistance(engine::Vec3 a, engine::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Whether `o` is `root` or one of its children's.
inline bool within(const engine::Object* o, const engine::Object& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

// Whether a ray from `from` to `to` hits `target` (or a child of it) first. The first thing hit
// may be the looker's own body: a ray from inside a collider is not blocked by it.
inline bool rayReaches(const engine::PhysicsWorld& physics, engine::Vec3 from, engine::Vec3 to, const engine::Object& target) {
    const engine::Vec3 d = to - from;
    const float length = glm::length(d);
    if (length < 0.01f) return true;
    const auto hit = physics.raycast(from, d / length, length + 0.5f);
    return hit && hit->object && within(hit->object, target);
}

// The point on a body standing at `base` that the eye sees: at the chest, the head or the hips
// (in that order), with a hand's width either side of it clear as well (one seen past an edge by
// a hair is one a shot would miss). None when all are hidden.
inline std::optional<engine::Vec3> seenPoint(const engine::PhysicsWorld& physics, engine::Vec3 eye, engine::Vec3 base,
                                             const engine::Object& body, float chest, float head, float hips) {
    engine::Vec3 side = glm::cross(engine::Vec3{0, 1, 0}, base - eye);
    side = glm::length(side) > 1e-4f ? glm::normalize(side) * 0.18f : engine::Vec3{0.18f, 0, 0};
    for (float height : {chest, head, hips}) {
        const engine::Vec3 p = base + engine::Vec3{0, height, 0};
        if (rayReaches(physics, eye, p, body) && rayReaches(physics, eye, p + side, body) && rayReaches(physics, eye, p - side, body))
            return p;
    }
    return std::nullopt;
}

// Where to stand to press a world button at `target` with the use key (whose reach is `reach`
// from the eye): `standOff` away on the ground, further back when the button is high enough that
// the view would have to tilt past 50 degrees to see it; and whether the eye is in reach already.
struct UseSpot {
    engine::Vec3 spot;
    bool inReach;
};
inline UseSpot whereToUse(engine::Vec3 target, engine::Vec3 eye, engine::Vec3 feet, float standOff, float reach) {
    const float rise = target.y - eye.y;
    const float maxStandOff = std::sqrt(std::max(0.0f, reach * reach - rise * rise));
    const float back = std::min(std::max(standOff, rise / std::tan(50 * kPi / 180)), maxStandOff);
    engine::Vec3 away = feet - target;
    away.y = 0;
    const float len = glm::length(away);
    away = len > 1e-3f ? away / len : engine::Vec3{0, 0, 1};
    const engine::Vec3 spot = target + away * back;
    return {{spot.x, feet.y, spot.z}, glm::length(target - eye) <= reach && flatDistance(feet, target) <= back + 0.75f};
}

// Whether the crosshair (the screen's middle pixel) is on the button.
inline bool crosshairOn(const engine::Object& button, const engine::Application& app) {
    const auto* b = button.getComponent<engine::Button>();
    if (!b) return false;
    const engine::Vec4 r = b->screenRect();
    const float x = std::floor(static_cast<float>(app.screenWidth) / 2);
    const float y = std::floor(static_cast<float>(app.screenHeight) / 2);
    return x >= r.x && x < r.x + r.z && y >= r.y && y < r.y + r.w;
}

// The turn (degrees of yaw and pitch) from the view's angles to look at `point` from `eye`, the
// pitch held within 60 degrees of level.
struct Turn {
    float yaw, pitch;
};
inline Turn turnToward(engine::Vec3 eye, engine::Vec3 point, float rotationY, float rotationX) {
    const engine::Vec3 d = point - eye;
    const float yaw = degrees(std::atan2(d.x, d.z));
    const float pitch = std::clamp(degrees(std::atan2(d.y, std::hypot(d.x, d.z))), -60.0f, 60.0f);
    return {wrap180(yaw - rotationY), pitch - rotationX};
}
// The turn to look along a walking direction, the eyes a little below the horizon; none for a
// direction with nothing on the ground.
inline std::optional<Turn> turnAlong(engine::Vec3 direction, float rotationY, float rotationX) {
    if (std::hypot(direction.x, direction.z) < 1e-4f) return std::nullopt;
    return Turn{wrap180(degrees(std::atan2(direction.x, direction.z)) - rotationY), -3 - rotationX};
}

// A key kept down while `want` holds (the mouse button while firing): pressed and released only
// when that changes.
inline void holdKey(engine::Input& input, bool want, bool& held, const char* key) {
    if (want == held) return;
    if (want) input.pressKey(key);
    else input.releaseKey(key);
    held = want;
}

// A stick value becomes the key a hand would hold for it: 8 directions, as on WASD. `held` is the
// key held now (-1 the negative one, 1 the positive one, 0 none).
inline void holdAxisKeys(engine::Input& input, float value, int& held, const char* negative, const char* positive) {
    const int want = value > 0.38f ? 1 : value < -0.38f ? -1 : 0;
    if (want == held) return;
    if (held != 0) input.releaseKey(held > 0 ? positive : negative);
    if (want != 0) input.pressKey(want > 0 ? positive : negative);
    held = want;
}

}  // namespace pilot
