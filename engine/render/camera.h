#pragma once
// A camera: perspective (vertical field of view in degrees) or orthographic, looking along its
// object's forward. The aspect ratio is the world's screen size. Screen points are pixels from
// the bottom-left with z the distance in front of the camera (negative behind it); viewport
// points run 0..1 the same way.
#include <array>

#include "engine/core/object.h"
#include "engine/render/bounds.h"

namespace engine {

struct ScreenRay {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};  // unit length
    Vec3 point(float distance) const { return origin + direction * distance; }
};

class Camera final : public Component {
public:
    float fieldOfView = 60;      // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    float depth = 0;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view's height in world units

    float aspect() const;
    float pixelWidth() const;
    float pixelHeight() const;

    Vec3 worldToScreenPoint(Vec3 world) const;
    Vec3 worldToViewportPoint(Vec3 world) const;
    Vec3 viewportToWorldPoint(Vec3 viewport) const;
    Vec3 screenToWorldPoint(Vec3 screen) const;
    ScreenRay screenPointToRay(Vec3 screen) const;
    ScreenRay viewportPointToRay(Vec3 viewport) const;

    // Left, right, bottom, top, near, far; normals point into the view.
    std::array<Plane, 6> frustumPlanes() const;
    // True when the box touches the view (a box across a plane counts as seen).
    bool isVisible(const Bounds& bounds) const;

    // The first enabled camera on a shown object tagged "MainCamera", else the first enabled one.
    static Camera* main(World& world);

    static void describe(Describe<Camera>& d);
    static constexpr const char* kType = "Camera";
};

}  // namespace engine
