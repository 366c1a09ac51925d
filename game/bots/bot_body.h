#pragma once
// What the single-player bot (ai.h) and the online bot (mp_ai.h) do alike with their bodies:
// turning, the sight ray, a walk on the navigation agent, the clip for what the bot is doing
// with its footsteps, and the fall at its death. Each bot keeps its own state; these take the
// parts they work on.
#include <array>
#include <optional>
#include <string>

#include "engine/animation/animation.h"
#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics_world.h"

namespace game::bot_body {

// Normalised linear interpolation the short way round.
engine::Quat nlerp(engine::Quat a, engine::Quat b, float t);
// Turns `factor` of the way to `rotation`.
void blendToward(engine::Transform& t, engine::Quat rotation, float factor);
// Turns a fifth of the way to face `point`, standing upright whatever the point's height.
void turnToward(engine::Transform& t, engine::Vec3 point);

// The first hit of a ray of `length` from `origin` toward `point`; none for a point at the
// origin or a length of 0.
std::optional<engine::RaycastHit> sightRay(engine::World& world, engine::Vec3 origin, engine::Vec3 point, float length);

// Sends a working agent to `dest`; false (nothing done) without one.
bool walkTo(engine::NavMeshAgent* agent, engine::Vec3 dest);

// The clips of a bot's body and its footsteps.
struct Clips {
    const std::string& idle;
    const std::string& run;
    const std::string& hit;
};
struct Footsteps {
    const std::array<engine::Asset<engine::SoundClip>, 5>& sounds;
    float rate;
    float& last;  // when the last one sounded
};
enum class Doing { idle, running, hit, other };
// The clip for what the bot is doing (idle or running, unless it is recovering from a hit; hit),
// and while it runs a footstep, a random one of its five, every `rate` seconds when sound is on.
void animate(engine::Behaviour& bot, engine::Animation& animation, engine::AudioSource* audio, const Clips& clips,
             Doing doing, bool recovering, bool sound, const Footsteps& steps);

// The body of a bot that died: its capsule and agent off (shots and walkers pass through), its
// death clip, and gone `removeAfter` seconds later.
void layDown(engine::Behaviour& bot, engine::NavMeshAgent* agent, engine::Animation* animation, const std::string& dieClip,
             float removeAfter);

}  // namespace game::bot_body
