#pragma once
// The physics of one World, on Bullet: colliders, rigid bodies, character controllers, layers
// and queries. Bullet stays inside engine/physics/*.cpp; this header is light.
//
// Each fixed step (the world's physicsStep hook) it reads the transforms of static, trigger and
// kinematic colliders that moved, steps Bullet by 0.02 s, writes dynamic bodies back to their
// transforms, then delivers collision and trigger enter/exit to the behaviours of both objects.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"

namespace engine {

class Collider;
class Rigidbody;
class CharacterController;
class Registry;

inline constexpr std::uint32_t kAllLayers = 0xffffffffu;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Whether a query sees trigger colliders.
enum class QueryTriggers { Ignore, Collide };

struct RaycastHit {
    Object* object = nullptr;
    Collider* collider = nullptr;  // null when a character controller's capsule was hit
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};          // of the surface hit, pointing back toward the ray
    float distance = 0;
};

// What a capsule sweep found (the character controller's query).
struct SweepHit {
    float distance = 0;  // along the sweep to the first touch
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    Object* object = nullptr;
};

class PhysicsWorld final : public WorldPart {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    static constexpr float kStep = 0.02f;
    static constexpr int kLayers = 32;

    World& world() const { return world_; }

    Vec3 gravity() const;
    void setGravity(Vec3 g);

    // The collision matrix: every layer collides with every layer until told otherwise.
    // Queries use their own layer mask and ignore the matrix.
    void setLayerCollision(int a, int b, bool collide);
    bool layersCollide(int a, int b) const;

    // The first collider along the ray within maxDistance whose object's layer is in layerMask.
    // A ray starting inside a collider does not hit that collider.
    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                                      std::uint32_t layerMask = kAllLayers,
                                      QueryTriggers triggers = QueryTriggers::Ignore) const;
    // Every collider along the ray, nearest first.
    std::vector<RaycastHit> raycastAll(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                                       std::uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Ignore) const;
    // A sphere of `radius` swept along the ray; the first collider it touches.
    std::optional<RaycastHit> sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance = kInfinity,
                                         std::uint32_t layerMask = kAllLayers,
                                         QueryTriggers triggers = QueryTriggers::Ignore) const;
    // Every collider within `radius` of `center` (a grenade's blast), in a stable order.
    std::vector<Collider*> overlapSphere(Vec3 center, float radius, std::uint32_t layerMask = kAllLayers,
                                         QueryTriggers triggers = QueryTriggers::Ignore) const;

    // Reads every collider's transform now rather than at the next step (after teleports,
    // before queries that must see them).
    void syncTransforms();
    // One fixed step; the world's physicsStep hook calls it.
    void step();
    std::int64_t steps() const { return steps_; }

    // ---- used by the components ----
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addBody(Rigidbody& r);
    void removeBody(Rigidbody& r);
    void addController(CharacterController& c);
    void removeController(CharacterController& c);
    void moveController(CharacterController& c);  // after Move changed its transform
    // Sweeps the controller's capsule (radius, half the straight part) from `from` to `to`,
    // centres in world space, against colliders its layer collides with (no triggers).
    std::optional<SweepHit> sweepCapsule(const CharacterController& c, float radius, float halfHeight, Vec3 from,
                                         Vec3 to) const;
    // Rigid body state, read or written through the body.
    Vec3 bodyVelocity(const Rigidbody& r) const;
    void setBodyVelocity(Rigidbody& r, Vec3 v);
    Vec3 bodyAngularVelocity(const Rigidbody& r) const;
    void setBodyAngularVelocity(Rigidbody& r, Vec3 v);
    void applyForce(Rigidbody& r, Vec3 force, bool impulse);
    void applyTorque(Rigidbody& r, Vec3 torque, bool impulse);

    struct Impl;

private:
    World& world_;
    std::unique_ptr<Impl> impl_;
    std::int64_t steps_ = 0;
};

// Adds the physics component types to a registry (called from registerEngineTypes).
void registerPhysicsTypes(Registry& registry);

}  // namespace engine
