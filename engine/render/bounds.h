#pragma once
// An axis-aligned box in world space, as renderers report it and cameras test it.
#include <algorithm>

#include "engine/core/math.h"

namespace engine {

struct Bounds {
    Vec3 center{0, 0, 0};
    Vec3 extents{0, 0, 0};  // half the size

    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.0f; }
    static Bounds fromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
    bool contains(Vec3 p) const {
        const Vec3 lo = min(), hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
};

// A plane with its normal toward the inside: a point p is inside when dot(normal, p) + distance >= 0.
struct Plane {
    Vec3 normal{0, 1, 0};
    float distance = 0;
    float signedDistance(Vec3 p) const { return glm::dot(normal, p) + distance; }
};

}  // namespace engine
