/*
 * Ages and moves the live particles, and adds new ones from bursts and a steady rate. Each update
 * first moves and expires what is alive, then advances the play clock, then hands emit the whole
 * particles the rate owes. The clock, the emitted count and the cycle number belong together: play
 * resets all three, while stop only drops the flag, so live particles keep ageing.
 */
#include "engine/particles/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"

namespace engine {

void ParticleSystem::awake() {
    // Seed before play, whose burst already draws random numbers.
    random_.reseed(object().id() * 0x9E3779B97F4A7C15ull + 17);
    if (playOnAwake) play();
}

void ParticleSystem::play() {
    if (isPlaying()) return;
    playing_ = true;
    time_ = 0;
    emitted_ = 0;
    cycle_ = 0;
    emit(burstCount);
}

void ParticleSystem::stop() { playing_ = false; }

void ParticleSystem::clear() { particles_.clear(); }

bool ParticleSystem::isPlaying() const {
    if (!playing_) return false;
    // With duration 5 and startLifetime 5, emission ends at 5 s but playing lasts until 10 s.
    return looping || time_ < static_cast<double>(duration) + std::max(0.0f, startLifetime);
}

bool ParticleSystem::isEmitting() const { return playing_ && (looping || time_ < duration); }

void ParticleSystem::emit(int count) {
    // What exceeds the room is dropped: with 995 alive and maxParticles 1000, a request for 10
    // adds 5.
    const int room = std::max(0, maxParticles - particleCount());
    count = std::min(count, room);
    if (count <= 0) return;
    const Vec3 origin = transform().position();
    const Quat rotation = transform().rotation();
    for (int i = 0; i < count; ++i) {
        // A direction within the cone: a tilt off forward, turned about it.
        const float tilt = random_.range(0.0f, std::max(0.0f, coneAngle));
        const float spin = random_.range(0.0f, 360.0f);
        const Vec3 dir = rotation * (eulerToQuat({0, 0, spin}) * (eulerToQuat({tilt, 0, 0}) * kForward));
        Particle p;
        p.position = origin;
        p.velocity = dir * startSpeed;
        p.lifetime = startLifetime;
        p.size = startSize;
        p.color = startColor;
        particles_.push_back(p);
    }
}

void ParticleSystem::update() {
    const float dt = world().time().deltaTime();
    for (auto& p : particles_) {
        p.age += dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    if (!playing_) return;
    // Read before the clock moves, so the step that crosses duration still emits its last share.
    const bool wasEmitting = isEmitting();
    time_ += dt;
    if (!isPlaying()) {
        playing_ = false;
        return;
    }
    if (!wasEmitting || !(duration > 0)) return;
    // Emission owed up to now within this cycle (or up to its end for a system that stops).
    const double cycleTime = looping ? time_ - static_cast<double>(cycle_) * duration : std::min<double>(time_, duration);
    const double owed = std::min<double>(cycleTime, duration) * std::max(0.0f, emissionRate);
    // Fractions carry over: at rate 10, 0.25 s owes 2.5 and emits 2; 0.5 s owes 5 and emits 3.
    const int n = static_cast<int>(std::floor(owed - emitted_));
    if (n > 0) {
        emit(n);
        // Counts n even when emit had less room, so a full system does not catch up later.
        emitted_ += n;
    }
    if (looping && cycleTime >= duration) {
        // Time past the end counts toward the next cycle, because cycleTime subtracts cycle_ whole
        // durations.
        ++cycle_;
        emitted_ = 0;
        emit(burstCount);
    }
}

void ParticleSystem::describe(Describe<ParticleSystem>& d) {
    d.field("duration", &ParticleSystem::duration)
        .field("looping", &ParticleSystem::looping)
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("startLifetime", &ParticleSystem::startLifetime)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("startSize", &ParticleSystem::startSize)
        .field("startColor", &ParticleSystem::startColor)
        .field("emissionRate", &ParticleSystem::emissionRate)
        .field("burstCount", &ParticleSystem::burstCount)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("coneAngle", &ParticleSystem::coneAngle)
        .property("isPlaying", &ParticleSystem::isPlaying)
        .property("isEmitting", &ParticleSystem::isEmitting)
        .property("particleCount", &ParticleSystem::particleCount)
        .property("time", &ParticleSystem::time)
        .method("Play", &ParticleSystem::play)
        .method("Stop", &ParticleSystem::stop)
        .method("Clear", &ParticleSystem::clear);
}

}  // namespace engine
