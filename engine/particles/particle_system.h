#pragma once
// A particle system, simulated cheaply with no display: particles are emitted along the
// object's forward within a cone, move in a straight line and die after their lifetime. A
// renderer draws the live particles as sprites. The system has its own random numbers (seeded
// from its object), so effects never disturb the game's.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/random.h"

namespace engine {

struct Particle {
    Vec3 position{0, 0, 0};  // world space
    Vec3 velocity{0, 0, 0};
    float age = 0;
    float lifetime = 1;
    float size = 1;
    Color color;
};

class ParticleSystem final : public Behaviour {
public:
    float duration = 5;        // seconds of emission per cycle
    bool looping = true;
    bool playOnAwake = true;
    float startLifetime = 5;
    float startSpeed = 5;
    float startSize = 1;
    Color startColor;
    float emissionRate = 10;   // particles per second
    int burstCount = 0;        // particles emitted at once when a cycle begins
    int maxParticles = 1000;
    float coneAngle = 25;      // degrees either side of forward

    // Starts from the beginning unless already playing.
    void play();
    // Stops emitting; the live particles die out on their own (Clear removes them).
    void stop();
    void clear();
    // From Play until Stop; a system that does not loop plays for duration + startLifetime.
    bool isPlaying() const;
    bool isEmitting() const;
    int particleCount() const { return static_cast<int>(particles_.size()); }
    float time() const { return static_cast<float>(time_); }
    const std::vector<Particle>& particles() const { return particles_; }

    void awake() override;
    void update() override;

    static void describe(Describe<ParticleSystem>& d);
    static constexpr const char* kType = "ParticleSystem";

private:
    void emit(int count);

    std::vector<Particle> particles_;
    Random random_;
    bool playing_ = false;
    double time_ = 0;          // since Play
    double emitted_ = 0;       // particles owed by the emission rate so far in this cycle
    int cycle_ = 0;
};

}  // namespace engine
