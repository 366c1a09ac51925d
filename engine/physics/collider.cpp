/*
 * Enters colliders into their world's physics and takes them out, and turns a mesh collider's
 * source into a flat list of triangle corners.
 */
#include "engine/physics/collider.h"

#include <functional>

#include "engine/physics/physics_world.h"

namespace engine {

void Collider::onEnable() { world().part<PhysicsWorld>().addCollider(*this); }

void Collider::onDisable() {
    if (physics_) physics_->removeCollider(*this);
}

Collider::~Collider() {
    // Removal clears physics_, so destroying a collider that was already disabled does nothing
    // here.
    if (physics_) physics_->removeCollider(*this);
}

ColliderShape MeshCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Mesh;
    // Points at this component's own vector, so the shape must not outlive the collider.
    s.triangles = &triangles;
    // Any change to the source rebuilds the mesh; comparing every corner each step would not pay.
    s.triangleCount = triangles.size() ^ (std::hash<std::string>{}(primitive) << 1);
    return s;
}

std::vector<Vec3> MeshCollider::meshCorners(std::string& error) const {
    std::vector<Vec3> out;
    // Pushed one by one: GCC 12 warns falsely (-Wstringop-overflow) on inserting a list here.
    const auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        // Splits along the a-c diagonal and keeps the winding. For Plane, (b - a) x (c - a) is (0,
        // 100, 0), so both triangles face up.
        for (const Vec3& v : {a, b, c, a, c, d}) out.push_back(v);
    };
    if (primitive == "Plane") {
        quad({-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5});
    } else if (primitive == "Quad") {
        quad({-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0});
    } else if (primitive == "Cube") {
        const float h = 0.5f;
        quad({-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h});      // top
        quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h});  // bottom
        quad({-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h});  // back
        quad({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h});      // front
        quad({-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h});  // left
        quad({h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h});      // right
    } else if (!primitive.empty()) {
        // Not fatal: corners in triangles are still used below.
        error = "MeshCollider: unknown primitive '" + primitive + "' (Plane, Quad or Cube)";
    }
    // With 7 corners none are added, but a primitive's triangles are still returned; this message
    // replaces an earlier one.
    if (triangles.size() % 3 != 0) {
        error = "MeshCollider: " + std::to_string(triangles.size()) + " triangle corners, not a multiple of three";
        return out;
    }
    out.insert(out.end(), triangles.begin(), triangles.end());
    return out;
}

}  // namespace engine
