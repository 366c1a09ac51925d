/*
 * Gives shapes their boxes: localBounds holds a fixed box per shape, bounds carries it into world
 * space, and the visibility test and the described properties work from that result, computed anew
 * on each call.
 */
#include "engine/render/renderer.h"

#include <limits>

#include "engine/render/camera.h"

namespace engine {

// Extents are half sizes, so a capsule's 1 in y means 2 high.
Bounds ShapeRenderer::localBounds() const {
    switch (shape) {
    case Shape::Cube:
    case Shape::Sphere: return {{0, 0, 0}, {0.5f, 0.5f, 0.5f}};
    case Shape::Capsule:
    case Shape::Cylinder: return {{0, 0, 0}, {0.5f, 1, 0.5f}};
    case Shape::Plane: return {{0, 0, 0}, {5, 0, 5}};
    case Shape::Quad: return {{0, 0, 0}, {0.5f, 0.5f, 0}};
    }
    return {};
}

Bounds ShapeRenderer::bounds() const {
    const Bounds local = localBounds();
    // Starting inside out lets the first corner set both limits.
    Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks a side on one axis: i = 5 gives (+, -, +).
        const Vec3 corner = local.center + local.extents * Vec3{i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f};
        const Vec3 w = transform().transformPoint(corner);
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
    return Bounds::fromMinMax(lo, hi);
}

bool ShapeRenderer::isVisibleFrom(const Camera& camera) const { return camera.isVisible(bounds()); }

void ShapeRenderer::describe(Describe<ShapeRenderer>& d) {
    d.field("shape", &ShapeRenderer::shape)
        .field("color", &ShapeRenderer::color)
        .field("material", &ShapeRenderer::material)
        .property("boundsCenter", [](ShapeRenderer& r) { return r.bounds().center; })
        .property("boundsExtents", [](ShapeRenderer& r) { return r.bounds().extents; });
}

}  // namespace engine
