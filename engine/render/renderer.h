#pragma once
// What the renderer will draw: primitive shapes with a colour and a material name, and lights.
// Headless, these are data with world-space bounds for the cameras' visibility test.
#include <string>

#include "engine/core/object.h"
#include "engine/render/bounds.h"

namespace engine {

class Camera;

enum class Shape : int { Cube = 0, Sphere = 1, Capsule = 2, Cylinder = 3, Plane = 4, Quad = 5 };
inline const EnumNames& enumNames(Shape) {
    static const EnumNames names{{{"Cube", 0}, {"Sphere", 1}, {"Capsule", 2}, {"Cylinder", 3}, {"Plane", 4}, {"Quad", 5}}};
    return names;
}

class ShapeRenderer final : public Component {
public:
    Shape shape = Shape::Cube;
    Color color;
    std::string material;

    // The shape's box in its own space: cube, sphere and quad 1 across, capsule and cylinder
    // 2 high, plane 10 across at y = 0.
    Bounds localBounds() const;
    // The box around the shape as the object's transform places, turns and scales it.
    Bounds bounds() const;
    bool isVisibleFrom(const Camera& camera) const;

    static void describe(Describe<ShapeRenderer>& d);
    static constexpr const char* kType = "ShapeRenderer";
};

enum class LightType : int { Directional = 0, Point = 1, Spot = 2 };
inline const EnumNames& enumNames(LightType) {
    static const EnumNames names{{{"Directional", 0}, {"Point", 1}, {"Spot", 2}}};
    return names;
}

class Light final : public Component {
public:
    LightType lightType = LightType::Point;
    Color color;
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;  // degrees, for spot lights

    static void describe(Describe<Light>& d) {
        d.field("lightType", &Light::lightType)
            .field("color", &Light::color)
            .field("intensity", &Light::intensity)
            .field("range", &Light::range)
            .field("spotAngle", &Light::spotAngle);
    }
    static constexpr const char* kType = "Light";
};

}  // namespace engine
