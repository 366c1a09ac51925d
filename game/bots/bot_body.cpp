/*
 * Turns, aims, moves and animates a bot's body using the parts the caller hands in. Turning takes
 * one path: turnToward builds a look rotation and blendToward mixes it into the transform through
 * nlerp. Nothing is kept here between calls; the time of the last footstep lives with the caller,
 * and animate updates it through a reference.
 */
#include "game/bots/bot_body.h"

#include "engine/core/world.h"
#include "engine/physics/collider.h"

namespace game::bot_body {

engine::Quat nlerp(engine::Quat a, engine::Quat b, float t) {
    // b and -b are the same rotation, and a negative dot product means blending toward b as given
    // would take the longer arc.
    if (glm::dot(a, b) < 0) b = -b;
    const engine::Quat q{a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    const float len = glm::length(q);
    return len > 0 ? q / len : a;
}

void blendToward(engine::Transform& t, engine::Quat rotation, float factor) { t.setRotation(nlerp(t.rotation(), rotation, factor)); }

void turnToward(engine::Transform& t, engine::Vec3 point) {
    const engine::Vec3 look = point - t.position();
    // Written as a negated test so that a NaN distance is turned away along with a point too close
    // to give a direction.
    if (!(glm::length(look) > 1e-5f)) return;
    blendToward(t, engine::lookRotation(look), 0.2f);
    // Keeps the yaw and drops the pitch and roll that a higher or lower point brings in.
    t.setEulerAngles({0, t.eulerAngles().y, 0});
}

std::optional<engine::RaycastHit> sightRay(engine::World& world, engine::Vec3 origin, engine::Vec3 point, float length) {
    const engine::Vec3 along = point - origin;
    const float distance = glm::length(along);
    if (!(distance > 1e-5f) || !(length > 0)) return std::nullopt;
    return world.part<engine::PhysicsWorld>().raycast(origin, along / distance, length);
}

bool walkTo(engine::NavMeshAgent* agent, engine::Vec3 dest) {
    if (!agent || !agent->enabled()) return false;
    agent->SetDestination(dest);
    agent->Resume();
    return true;
}

void animate(engine::Behaviour& bot, engine::Animation& animation, engine::AudioSource* audio, const Clips& clips,
             Doing doing, bool recovering, bool sound, const Footsteps& steps) {
    if (!recovering) {
        if (doing == Doing::idle) {
            animation.crossFade(clips.idle);
        } else if (doing == Doing::running) {
            animation.crossFade(clips.run);
            const float t = bot.world().time().time();
            if (sound && t - steps.last > steps.rate) {
                steps.last = t;
                const auto& step =
                    steps.sounds[static_cast<size_t>(bot.world().random().range(0, static_cast<int>(steps.sounds.size())))];
                if (audio && step) audio->playOnce(step);
            }
        }
    }
    // Stands outside the recovering test, since a bot that was hit is recovering while this clip
    // has to show.
    if (doing == Doing::hit) animation.crossFade(clips.hit, 0.1f);
}

void layDown(engine::Behaviour& bot, engine::NavMeshAgent* agent, engine::Animation* animation, const std::string& dieClip,
             float removeAfter) {
    if (auto* capsule = bot.object().getComponent<engine::CapsuleCollider>()) capsule->setEnabled(false);
    if (agent) agent->setEnabled(false);
    if (animation) animation->play(dieClip);
    bot.world().destroy(&bot.object(), removeAfter);
}

}  // namespace game::bot_body
