#pragma once
// The one set of math conventions for the whole code base.
//
// Space: y up, z forward, x right (left-handed). Euler angles (x, y, z) are in degrees and make
// the rotation q = qy * qx * qz about the parent's fixed axes (z first, then x, then y). Read
// back, x lies in 0..90 or 270..360 and y and z in 0..360. A positive x pitches the forward
// direction down; a positive y turns it toward +x. World-to-screen gives pixels from the
// bottom-left; the GUI draws from the top-left.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;   // glm stores w, x, y, z; prints as x y z w
using Mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
};

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kRight{1, 0, 0};
inline constexpr Quat kIdentity{1, 0, 0, 0};

// Rotation from Euler angles in degrees (z applied first, then x, then y).
Quat eulerToQuat(Vec3 degrees);
// Euler angles in degrees of a rotation, x in 0..90 or 270..360, y and z in 0..360.
Vec3 quatToEuler(Quat q);
// Wraps an angle in degrees into 0..360.
float wrapDegrees(float degrees);
// Rotation whose forward is `forward` and whose up lies as close to `up` as it can.
Quat lookRotation(Vec3 forward, Vec3 up = kUp);
// Angle in degrees between two directions (0..180).
float angleBetween(Vec3 a, Vec3 b);
inline float lerp(float a, float b, float t) { return a + (b - a) * glm::clamp(t, 0.0f, 1.0f); }
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * glm::clamp(t, 0.0f, 1.0f); }
inline Quat slerp(Quat a, Quat b, float t) { return glm::slerp(a, b, glm::clamp(t, 0.0f, 1.0f)); }
inline float distance(Vec3 a, Vec3 b) { return glm::length(a - b); }
// The point `maxStep` along the straight way from `from` to `to`; `to` itself once it is no
// farther than that.
inline Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep) {
    const Vec3 d = to - from;
    const float len = glm::length(d);
    return len <= maxStep || len == 0 ? to : from + d / len * maxStep;
}

}  // namespace engine
