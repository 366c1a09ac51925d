/*
 * Forwards a rigid body's velocity, force and torque calls to the PhysicsWorld while physics_ is
 * set. Without it, velocities are kept in the object's own fields, and forces and torques are
 * dropped.
 */
#include "engine/physics/rigidbody.h"

#include "engine/physics/physics_world.h"

namespace engine {

void Rigidbody::onEnable() { world().part<PhysicsWorld>().addBody(*this); }

void Rigidbody::onDisable() {
    if (physics_) physics_->removeBody(*this);
}

// Repeats the check from onDisable, so a body destroyed while physics_ is still set is also
// removed from the world.
Rigidbody::~Rigidbody() {
    if (physics_) physics_->removeBody(*this);
}

Vec3 Rigidbody::velocity() const { return physics_ ? physics_->bodyVelocity(*this) : velocity_; }
void Rigidbody::setVelocity(Vec3 v) {
    if (physics_) physics_->setBodyVelocity(*this, v);
    else velocity_ = v;
}
Vec3 Rigidbody::angularVelocity() const { return physics_ ? physics_->bodyAngularVelocity(*this) : angularVelocity_; }
void Rigidbody::setAngularVelocity(Vec3 v) {
    if (physics_) physics_->setBodyAngularVelocity(*this, v);
    else angularVelocity_ = v;
}

void Rigidbody::addForce(Vec3 force, ForceMode mode) {
    if (!physics_ || isKinematic) return;
    switch (mode) {
        case ForceMode::Force: physics_->applyForce(*this, force, false); break;
        // Scaling by mass cancels the body's mass: for an acceleration of 3 and mass 2 the force
        // passed is 6, and 6 / 2 gives 3 again.
        case ForceMode::Acceleration: physics_->applyForce(*this, force * mass, false); break;
        case ForceMode::Impulse: physics_->applyForce(*this, force, true); break;
        // Adds to the current velocity directly, so mass plays no part.
        case ForceMode::VelocityChange: setVelocity(velocity() + force); break;
    }
}

void Rigidbody::addTorque(Vec3 torque, ForceMode mode) {
    if (!physics_ || isKinematic) return;
    switch (mode) {
        case ForceMode::Force: physics_->applyTorque(*this, torque, false); break;
        case ForceMode::Acceleration: physics_->applyTorque(*this, torque * mass, false); break;
        case ForceMode::Impulse: physics_->applyTorque(*this, torque, true); break;
        case ForceMode::VelocityChange: setAngularVelocity(angularVelocity() + torque); break;
    }
}

}  // namespace engine
