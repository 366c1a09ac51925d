/*
 * Converts points between world, viewport and pixel space, builds pick rays and frustum planes,
 * tests boxes for visibility and finds the camera to draw with. worldToViewportPoint and
 * viewportToWorldPoint hold the projection maths as a pair of inverses, and the pixel versions
 * only scale by the screen size around them. Rays and planes are made from viewportToWorldPoint,
 * so a change to it moves picking and culling together. Nothing is cached: the transform, the
 * public fields and the screen size are read again on each call.
 */
#include "engine/render/camera.h"

#include <cmath>

#include "engine/core/world.h"

namespace engine {

namespace {
constexpr float kTiny = 1e-6f;
}

// Held at 1 or more, since aspect() and the screen conversions divide by these sizes and a screen
// size of 0 would give infinities.
float Camera::pixelWidth() const { return static_cast<float>(std::max(1, world().app().screenWidth)); }
float Camera::pixelHeight() const { return static_cast<float>(std::max(1, world().app().screenHeight)); }
float Camera::aspect() const { return pixelWidth() / pixelHeight(); }

Vec3 Camera::worldToViewportPoint(Vec3 p) const {
    const Vec3 local = glm::inverse(transform().rotation()) * (p - transform().position());
    // For a perspective camera this is half the view's height at distance 1. With a field of view
    // of 60 it is tan(30°) = 0.577, so a local point (0, 1.155, 2) has y / z = 0.577 and lands on
    // the top edge, viewport y = 1.
    const float halfH = orthographic ? orthographicSize : std::tan(glm::radians(fieldOfView) * 0.5f);
    const float halfW = halfH * aspect();
    float x = local.x, y = local.y;
    if (!orthographic) {
        // A point in the camera's own plane has no projection; keep its side and go far out.
        const float z = std::abs(local.z) < kTiny ? (local.z < 0 ? -kTiny : kTiny) : local.z;
        x /= z;
        y /= z;
    }
    // The depth returned is the unclamped one, so callers can tell a point behind the camera by
    // its negative z. In perspective the division by that negative z has also mirrored its x and
    // y.
    return {x / halfW * 0.5f + 0.5f, y / halfH * 0.5f + 0.5f, local.z};
}

Vec3 Camera::worldToScreenPoint(Vec3 p) const {
    const Vec3 v = worldToViewportPoint(p);
    return {v.x * pixelWidth(), v.y * pixelHeight(), v.z};
}

Vec3 Camera::viewportToWorldPoint(Vec3 v) const {
    const float halfH = orthographic ? orthographicSize : std::tan(glm::radians(fieldOfView) * 0.5f);
    const float halfW = halfH * aspect();
    const float sx = (v.x - 0.5f) * 2.0f * halfW;
    const float sy = (v.y - 0.5f) * 2.0f * halfH;
    // A perspective offset grows with depth, so v.z = 0 gives the camera's position whatever x and
    // y are.
    const Vec3 local = orthographic ? Vec3{sx, sy, v.z} : Vec3{sx * v.z, sy * v.z, v.z};
    return transform().position() + transform().rotation() * local;
}

Vec3 Camera::screenToWorldPoint(Vec3 s) const {
    return viewportToWorldPoint({s.x / pixelWidth(), s.y / pixelHeight(), s.z});
}

ScreenRay Camera::viewportPointToRay(Vec3 v) const {
    ScreenRay ray;
    ray.origin = viewportToWorldPoint({v.x, v.y, nearClipPlane});
    // A second point one unit deeper gives the direction for both projections: parallel to forward
    // when orthographic, fanning out from the camera in perspective. The z passed in is not used.
    const Vec3 further = viewportToWorldPoint({v.x, v.y, nearClipPlane + 1});
    ray.direction = glm::normalize(further - ray.origin);
    return ray;
}

ScreenRay Camera::screenPointToRay(Vec3 s) const { return viewportPointToRay({s.x / pixelWidth(), s.y / pixelHeight(), 0}); }

std::array<Plane, 6> Camera::frustumPlanes() const {
    // At distance 0 the four near corners of a perspective view would fall together and the cross
    // products below would have no direction.
    const float n = std::max(nearClipPlane, kTiny);
    const float f = std::max(farClipPlane, n + kTiny);
    auto corner = [&](float vx, float vy, float z) { return viewportToWorldPoint({vx, vy, z}); };
    const Vec3 nbl = corner(0, 0, n), nbr = corner(1, 0, n), ntl = corner(0, 1, n), ntr = corner(1, 1, n);
    const Vec3 fbl = corner(0, 0, f), fbr = corner(1, 0, f), ftl = corner(0, 1, f), ftr = corner(1, 1, f);
    // Two opposite near corners and two opposite far ones average to the middle of the view.
    // plane() flips a normal that points away from it, so the winding of the corner triples does
    // not matter.
    const Vec3 inside = (nbl + ntr + fbl + ftr) * 0.25f;
    auto plane = [&](Vec3 a, Vec3 b, Vec3 c) {
        Plane p;
        p.normal = glm::normalize(glm::cross(b - a, c - a));
        p.distance = -glm::dot(p.normal, a);
        if (p.signedDistance(inside) < 0) {
            p.normal = -p.normal;
            p.distance = -p.distance;
        }
        return p;
    };
    return {plane(nbl, ntl, fbl), plane(nbr, fbr, ntr), plane(nbl, fbl, nbr),
            plane(ntl, ntr, ftl), plane(nbl, nbr, ntl), plane(fbl, ftl, fbr)};
}

bool Camera::isVisible(const Bounds& b) const {
    for (const Plane& p : frustumPlanes()) {
        // The box corner furthest along the normal: if even it is outside, all of the box is.
        const Vec3 far{p.normal.x >= 0 ? b.max().x : b.min().x, p.normal.y >= 0 ? b.max().y : b.min().y,
                       p.normal.z >= 0 ? b.max().z : b.min().z};
        if (p.signedDistance(far) < 0) return false;
    }
    return true;
}

// Tagged objects are tried first, then the whole world in its own order. Returns null when no
// camera is usable, and callers must handle that.
Camera* Camera::main(World& world) {
    auto usable = [](Camera* c) { return c && c->isActiveAndEnabled(); };
    for (Object* o : world.findAllWithTag("MainCamera"))
        if (auto* c = o->getComponent<Camera>(); usable(c) && !o->isDestroyed()) return c;
    for (auto& o : world.objects())
        if (auto* c = o->getComponent<Camera>(); usable(c) && !o->isDestroyed()) return c;
    return nullptr;
}

void Camera::describe(Describe<Camera>& d) {
    d.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("depth", &Camera::depth)
        .field("orthographic", &Camera::orthographic)
        .field("orthographicSize", &Camera::orthographicSize)
        .property("aspect", &Camera::aspect)
        .property("pixelWidth", &Camera::pixelWidth)
        .property("pixelHeight", &Camera::pixelHeight)
        .method("WorldToScreenPoint", &Camera::worldToScreenPoint)
        .method("WorldToViewportPoint", &Camera::worldToViewportPoint)
        .method("ViewportToWorldPoint", &Camera::viewportToWorldPoint)
        .method("ScreenToWorldPoint", &Camera::screenToWorldPoint);
}

}  // namespace engine
