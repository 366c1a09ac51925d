#pragma once
// A character moved by code, not by forces: Move(motion) sweeps an upright capsule through the
// world and slides it along what it meets. It climbs steps up to stepOffset, walks up slopes up
// to slopeLimit degrees and no steeper, and keeps skinWidth away from surfaces. The sweeps are
// continuous, so no speed carries it through a floor or a wall. Its capsule is in the world
// too (kinematic): rays hit it, triggers see it, rigid bodies bump into it.
#include "engine/core/object.h"

namespace engine {

class PhysicsWorld;
namespace detail {
struct PhysicsEntry;
}

// What Move touched, as bits.
enum CollisionFlags : int { CollidedNone = 0, CollidedSides = 1, CollidedAbove = 2, CollidedBelow = 4 };

class CharacterController final : public Behaviour {
public:
    float radius = 0.5f;
    float height = 2;          // end to end
    Vec3 center{0, 0, 0};      // of the capsule, in the object's local space (not scaled)
    float stepOffset = 0.3f;
    float slopeLimit = 45;     // degrees
    float skinWidth = 0.02f;

    // Moves by `motion` (world space); returns CollisionFlags bits.
    int Move(Vec3 motion);
    bool isGrounded() const { return grounded_; }
    Vec3 velocity() const { return velocity_; }  // of the last Move, per second of game time
    int collisionFlags() const { return flags_; }

    void onEnable() override;
    void onDisable() override;
    ~CharacterController() override;

    static void describe(Describe<CharacterController>& d) {
        d.field("radius", &CharacterController::radius)
            .field("height", &CharacterController::height)
            .field("center", &CharacterController::center)
            .field("stepOffset", &CharacterController::stepOffset)
            .field("slopeLimit", &CharacterController::slopeLimit)
            .field("skinWidth", &CharacterController::skinWidth)
            .property("isGrounded", &CharacterController::isGrounded)
            .property("velocity", &CharacterController::velocity)
            .method("Move", &CharacterController::Move);
    }
    static constexpr const char* kType = "CharacterController";

private:
    friend class PhysicsWorld;
    struct Result {
        Vec3 position;
        int flags = 0;
        bool grounded = false;
        bool landedSteep = false;
    };
    Result slide(Vec3 start, Vec3 motion, bool tryStep, float r, float half) const;
    bool sweep(Vec3 from, Vec3 to, float r, float half, float& travel, Vec3& normal, Vec3* point = nullptr) const;
    Vec3 capsuleCenter() const;

    PhysicsWorld* physics_ = nullptr;
    detail::PhysicsEntry* entry_ = nullptr;
    bool grounded_ = false;
    int flags_ = 0;
    Vec3 velocity_{0, 0, 0};
};

}  // namespace engine
