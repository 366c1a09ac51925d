#pragma once
// Game time. A frame advances game time by its frame time (capped at 1/3 s) times the time
// scale; before the frame's callbacks the world runs as many 0.02 s fixed steps as it takes to
// catch up, so at time scale 0 no fixed step runs. Inside a fixed step, `time` is that step's
// time and `deltaTime` is 0.02. Real time here is the sum of unscaled frame times, which keeps
// headless runs deterministic.
#include <cstdint>

#include "engine/core/reflection.h"

namespace engine {

class Time {
public:
    static constexpr double kFixedStep = 0.02;
    static constexpr double kMaxFrameTime = 1.0 / 3.0;

    float time() const { return static_cast<float>(inFixedStep_ ? fixedTime_ : time_); }
    double timeExact() const { return inFixedStep_ ? fixedTime_ : time_; }
    float deltaTime() const { return inFixedStep_ ? static_cast<float>(kFixedStep) : deltaTime_; }
    float fixedDeltaTime() const { return static_cast<float>(kFixedStep); }
    float unscaledTime() const { return static_cast<float>(unscaledTime_); }
    double unscaledTimeExact() const { return unscaledTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float realtimeSinceStartup() const { return static_cast<float>(unscaledTime_); }
    std::int64_t frameCount() const { return frameCount_; }
    std::int64_t fixedStepCount() const { return fixedStepCount_; }
    bool inFixedStep() const { return inFixedStep_; }

    float timeScale = 1;

    static void describe(Describe<Time>& d) {
        d.property("time", &Time::time)
            .property("deltaTime", &Time::deltaTime)
            .field("timeScale", &Time::timeScale)
            .property("fixedDeltaTime", &Time::fixedDeltaTime)
            .property("unscaledTime", &Time::unscaledTime)
            .property("realtimeSinceStartup", &Time::realtimeSinceStartup)
            .property("frameCount", &Time::frameCount)
            .property("fixedStepCount", &Time::fixedStepCount);
    }
    static constexpr const char* kType = "Time";

private:
    friend class World;
    double time_ = 0;
    double fixedTime_ = 0;
    double unscaledTime_ = 0;
    float deltaTime_ = 0;
    float unscaledDeltaTime_ = 0;
    std::int64_t frameCount_ = 0;
    std::int64_t fixedStepCount_ = 0;
    bool inFixedStep_ = false;
};

}  // namespace engine
