#pragma once
// A body moved by the physics: gravity, forces, collisions. The object's non-trigger colliders
// (box, sphere, capsule) make its shape. After each step the body's pose is written to the
// transform; a transform changed by code between steps teleports the body. A kinematic body
// is not moved by the physics but follows its transform every step, pushing dynamic bodies.
#include "engine/core/object.h"

namespace engine {

class PhysicsWorld;
namespace detail {
struct PhysicsEntry;
}

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
inline EnumNames enumNames(ForceMode) {
    return {{{"Force", 0}, {"Acceleration", 1}, {"Impulse", 2}, {"VelocityChange", 3}}};
}

class Rigidbody final : public Behaviour {
public:
    float mass = 1;
    float drag = 0;            // linear: velocity scaled by 1 - drag * dt each step
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    // Sweeps the body along its motion each step, so that a small fast body (a thrown grenade)
    // stops at a wall instead of passing through it between two steps.
    bool continuousCollision = false;

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // radians per second, world space
    void setAngularVelocity(Vec3 v);
    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);

    void onEnable() override;
    void onDisable() override;
    ~Rigidbody() override;

    static void describe(Describe<Rigidbody>& d) {
        d.field("mass", &Rigidbody::mass)
            .field("drag", &Rigidbody::drag)
            .field("angularDrag", &Rigidbody::angularDrag)
            .field("useGravity", &Rigidbody::useGravity)
            .field("isKinematic", &Rigidbody::isKinematic)
            .field("continuousCollision", &Rigidbody::continuousCollision)
            .property("velocity", &Rigidbody::velocity, &Rigidbody::setVelocity)
            .property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::setAngularVelocity);
    }
    static constexpr const char* kType = "Rigidbody";

private:
    friend class PhysicsWorld;
    PhysicsWorld* physics_ = nullptr;
    detail::PhysicsEntry* entry_ = nullptr;
    // Kept while the body is out of the world, applied when it joins.
    Vec3 velocity_{0, 0, 0};
    Vec3 angularVelocity_{0, 0, 0};
};

}  // namespace engine
