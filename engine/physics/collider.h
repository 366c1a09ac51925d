#pragma once
// Colliders: shapes on an object, on the object's layer, following its transform. An enabled
// collider on a shown object is in its world's physics; disabled or destroyed, it leaves it.
// On an object with a Rigidbody, the non-trigger colliders make that body's shape; otherwise a
// collider is static and is moved only when its transform changes. The four shapes share
// everything but their sizes, so they live together here.
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class PhysicsWorld;
namespace detail {
struct PhysicsEntry;
}

// A shape as the physics sees it, in the object's local space before scale.
struct ColliderShape {
    enum Kind { Box, Sphere, Capsule, Mesh } kind = Box;
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};       // box: full size
    float radius = 0.5f;      // sphere, capsule
    float height = 2;         // capsule: end to end, the hemispheres included
    int direction = 1;        // capsule axis: 0 x, 1 y, 2 z
    const std::vector<Vec3>* triangles = nullptr;  // mesh: world-independent triangle corners
    bool operator==(const ColliderShape& o) const {
        return kind == o.kind && center == o.center && size == o.size && radius == o.radius && height == o.height &&
               direction == o.direction && triangles == o.triangles &&
               (!triangles || triangleCount == o.triangleCount);
    }
    size_t triangleCount = 0;
};

class Collider : public Behaviour {
public:
    bool isTrigger = false;

    virtual ColliderShape shape() const = 0;

    void onEnable() override;
    void onDisable() override;
    ~Collider() override;

    static void describe(Describe<Collider>& d) { d.field("isTrigger", &Collider::isTrigger); }

private:
    friend class PhysicsWorld;
    PhysicsWorld* physics_ = nullptr;  // set while in the world
    detail::PhysicsEntry* entry_ = nullptr;
};

class BoxCollider final : public Collider {
public:
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};
    ColliderShape shape() const override {
        ColliderShape s;
        s.kind = ColliderShape::Box, s.center = center, s.size = size;
        return s;
    }
    static void describe(Describe<BoxCollider>& d) {
        d.base<Collider>().field("center", &BoxCollider::center).field("size", &BoxCollider::size);
    }
    static constexpr const char* kType = "BoxCollider";
};

class SphereCollider final : public Collider {
public:
    Vec3 center{0, 0, 0};
    float radius = 0.5f;
    ColliderShape shape() const override {
        ColliderShape s;
        s.kind = ColliderShape::Sphere, s.center = center, s.radius = radius;
        return s;
    }
    static void describe(Describe<SphereCollider>& d) {
        d.base<Collider>().field("center", &SphereCollider::center).field("radius", &SphereCollider::radius);
    }
    static constexpr const char* kType = "SphereCollider";
};

class CapsuleCollider final : public Collider {
public:
    Vec3 center{0, 0, 0};
    float radius = 0.5f;
    float height = 2;
    int direction = 1;  // 0 x, 1 y, 2 z
    ColliderShape shape() const override {
        ColliderShape s;
        s.kind = ColliderShape::Capsule, s.center = center, s.radius = radius, s.height = height,
        s.direction = direction;
        return s;
    }
    static void describe(Describe<CapsuleCollider>& d) {
        d.base<Collider>()
            .field("center", &CapsuleCollider::center)
            .field("radius", &CapsuleCollider::radius)
            .field("height", &CapsuleCollider::height)
            .field("direction", &CapsuleCollider::direction);
    }
    static constexpr const char* kType = "CapsuleCollider";
};

// A static triangle mesh. Its source is either `triangles` (corners in local space, three per
// triangle, as a scene file lists them) or a named `primitive`:
//   "Plane" 10 x 10 in the xz plane facing up, "Quad" 1 x 1 in the xy plane, "Cube" 1 x 1 x 1.
// With both given, the primitive's triangles come first. A MeshCollider on a Rigidbody's object
// stays static: moving bodies take convex shapes only.
class MeshCollider final : public Collider {
public:
    std::vector<Vec3> triangles;
    std::string primitive;

    ColliderShape shape() const override;
    // The corners the physics uses; an unknown primitive or a corner count not a multiple of
    // three is reported in `error` (and the whole triangles left out).
    std::vector<Vec3> meshCorners(std::string& error) const;

    static void describe(Describe<MeshCollider>& d) {
        d.base<Collider>().field("triangles", &MeshCollider::triangles).field("primitive", &MeshCollider::primitive);
    }
    static constexpr const char* kType = "MeshCollider";
};

}  // namespace engine
