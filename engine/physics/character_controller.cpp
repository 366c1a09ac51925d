#include "engine/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_world.h"

namespace engine {

namespace {
constexpr float kTiny = 1e-6f;
constexpr int kSlides = 4;
}  // namespace

void CharacterController::onEnable() { world().part<PhysicsWorld>().addController(*this); }

void CharacterController::onDisable() {
    if (physics_) physics_->removeController(*this);
}

CharacterController::~CharacterController() {
    if (physics_) physics_->removeController(*this);
}

Vec3 CharacterController::capsuleCenter() const { return transform().position() + transform().rotation() * center; }

// Sweeps the capsule; `travel` is how far it may go and still keep its skin off what it hit.
bool CharacterController::sweep(Vec3 from, Vec3 to, float r, float half, float& travel, Vec3& normal, Vec3* point) const {
    const Vec3 d = to - from;
    const float len = glm::length(d);
    if (len < kTiny) {
        travel = 0;
        return false;
    }
    auto hit = physics_->sweepCapsule(*this, r, half, from, to);
    if (!hit) {
        travel = len;
        return false;
    }
    normal = hit->normal;
    if (point) *point = hit->point;
    if (glm::dot(normal, d) > 0) normal = -normal;
    // Back off so that the gap along the normal is the skin; glancing hits lose a little more.
    const float facing = std::max(-glm::dot(normal, d / len), 0.2f);
    travel = std::clamp(hit->distance - skinWidth / facing, 0.0f, len);
    return true;
}

CharacterController::Result CharacterController::slide(Vec3 start, Vec3 motion, bool tryStep, float r,
                                                        float half) const {
    Result res;
    Vec3 pos = start;
    const float cosLimit = std::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 90.0f)));
    const Vec3 horizontal(motion.x, 0, motion.z);
    const float up = std::max(motion.y, 0.0f);
    const float down = std::max(-motion.y, 0.0f);
    float travel = 0;
    Vec3 n(0, 1, 0);

    // Up: a jump, then the lift that lets the capsule over a step.
    const float lift = tryStep ? std::max(stepOffset, 0.0f) : 0.0f;
    float lifted = 0;
    if (up + lift > 0) {
        const Vec3 to = pos + Vec3(0, up + lift, 0);
        if (sweep(pos, to, r, half, travel, n) && travel < up) res.flags |= CollidedAbove;
        pos.y += travel;
        lifted = std::max(travel - up, 0.0f);
    }

    // Across: slide along what is met. Walkable ground is followed up its slope; anything
    // steeper counts as a wall, flattened so it cannot be climbed.
    Vec3 remaining = horizontal;
    Vec3 previous(0, 0, 0);
    for (int i = 0; i < kSlides && glm::length(remaining) > kTiny; ++i) {
        const Vec3 dir = glm::normalize(remaining);
        const float len = glm::length(remaining);
        Vec3 at;
        if (!sweep(pos, pos + remaining, r, half, travel, n, &at)) {
            pos += remaining;
            break;
        }
        pos += dir * travel;
        Vec3 plane = n;
        // Ground is met by the lower cap, well below its centre; anything else is a wall, however
        // its normal comes out. While stepping, the lift does the climbing: all is wall.
        const bool ground = n.y >= cosLimit && at.y < pos.y - half - 0.25f * r;
        if (!ground || tryStep) {
            if (n.y < cosLimit) res.flags |= CollidedSides;
            const Vec3 flat(n.x, 0, n.z);
            if (glm::length(flat) > 1e-4f) plane = glm::normalize(flat);
        }
        remaining = dir * (len - travel);
        remaining -= glm::dot(remaining, plane) * plane;
        if (i > 0 && glm::dot(remaining, previous) < 0) {
            // Into a corner: only along the crease of the two planes.
            const Vec3 crease = glm::cross(previous, plane);
            const float cl = glm::length(crease);
            remaining = cl > 1e-4f ? (crease / cl) * glm::dot(remaining, crease / cl) : Vec3(0, 0, 0);
        }
        previous = plane;
    }

    // Down: gravity and the lift, plus (standing, not jumping) a probe of stepOffset that keeps
    // the capsule on stairs and ramps going down.
    const float drop = down + lifted;
    const float snap = (grounded_ && up <= 0) ? std::max(stepOffset, 0.0f) : 0.0f;
    if (drop + snap <= 0) {
        res.position = pos;
        return res;
    }
    Vec3 landing;
    if (!sweep(pos, pos - Vec3(0, drop + snap, 0), r, half, travel, n, &landing)) {
        res.position = pos - Vec3(0, drop, 0);
        return res;
    }
    // A step is climbed only onto ground no higher than stepOffset above where the feet were;
    // landing on the edge of anything higher would let the capsule creep up it frame by frame.
    if (tryStep && landing.y > start.y - half - r + stepOffset + skinWidth + 1e-3f) {
        res.position = pos;
        return res;  // not grounded: Move falls back to the plain slide
    }
    bool walkable = n.y >= cosLimit;
    if (!walkable) {
        // The edge of a step meets the capsule's round bottom at a slant: look just past the
        // contact, along the way the capsule goes, for flat ground.
        Vec3 along = tryStep ? horizontal : Vec3(start.x - pos.x, 0, start.z - pos.z);
        if (glm::length(along) > kTiny) {
            along = glm::normalize(along);
            const Vec3 contact = pos - Vec3(0, travel + half, 0) - n * r;  // where it touched
            const Vec3 probe = contact + Vec3(0, 0.05f, 0) + along * 0.02f;
            float t2 = 0;
            Vec3 n2;
            if (sweep(probe, probe - Vec3(0, 0.1f, 0), 0.005f, 0, t2, n2) && n2.y >= cosLimit) walkable = true;
        }
    }
    if (walkable) {
        if (travel > drop + skinWidth && snap <= 0) travel = drop;
        pos.y -= travel;
        res.grounded = true;
        res.flags |= CollidedBelow;
        res.position = pos;
        return res;
    }
    // Too steep to stand on: slide down it by what is left of the fall.
    res.landedSteep = true;
    const float first = std::min(travel, drop);
    pos.y -= first;
    Vec3 rest(0, -(drop - first), 0);
    for (int i = 0; i < kSlides && glm::length(rest) > kTiny; ++i) {
        rest -= glm::dot(rest, n) * n;
        if (glm::length(rest) < kTiny) break;
        const Vec3 dir = glm::normalize(rest);
        const float len = glm::length(rest);
        if (!sweep(pos, pos + rest, r, half, travel, n)) {
            pos += rest;
            break;
        }
        pos += dir * travel;
        rest = dir * (len - travel);
        if (n.y >= cosLimit) {
            res.grounded = true;
            res.flags |= CollidedBelow;
            break;
        }
        res.flags |= CollidedSides;
    }
    res.position = pos;
    return res;
}

int CharacterController::Move(Vec3 motion) {
    if (!std::isfinite(motion.x) || !std::isfinite(motion.y) || !std::isfinite(motion.z)) return flags_ = CollidedNone;
    const Vec3 start = capsuleCenter();
    if (!physics_) {
        // Not in the world (disabled): nothing to collide with.
        transform().setPosition(transform().position() + motion);
        flags_ = CollidedNone;
        return flags_;
    }
    const float r = std::max(radius, 1e-3f);
    const float half = std::max(height * 0.5f - r, 0.0f);
    const bool canStep = grounded_ && stepOffset > 0 && glm::length(Vec3(motion.x, 0, motion.z)) > kTiny;
    Result res = slide(start, motion, canStep, r, half);
    if (canStep && (!res.grounded || res.landedSteep)) res = slide(start, motion, false, r, half);
    transform().setPosition(transform().position() + (res.position - start));
    physics_->moveController(*this);
    grounded_ = res.grounded;
    flags_ = res.flags;
    const float dt = world().time().deltaTime();
    velocity_ = dt > 0 ? (res.position - start) / dt : Vec3(0, 0, 0);
    return flags_;
}

}  // namespace engine
