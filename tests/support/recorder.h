/*
 * Turns engine callbacks into ordered log lines, and fixed updates into a counter, so a test can
 * check what ran and in what order. Public fields steer it: the label starts its log lines, and
 * two flags make it keep or destroy its own object during awake and start. The description ties
 * members to names, and the registry function offers the type beside the engine's own.
 */
#pragma once
// A behaviour for engine tests: it writes each callback it receives into the world's log as
// "LABEL callback", and has fields and methods of the kinds scenes and the console use.
#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"

namespace testing_support {

class Recorder final : public engine::Behaviour {
public:
    std::string label;
    int count = 0;
    bool flag = false;
    float speed = 0.5f;
    bool survive = false;
    engine::Vec3 offset{0, 0, 0};
    engine::Ref<Recorder> other;
    engine::Ref<engine::AudioSource> audio;
    std::vector<int> numbers;
    int fixedSteps = 0;
    bool destroyOnStart = false;

    // With label "a", awake records "a awake"; an empty label leaves a leading space.
    void note(const char* what) { world().log().record(label + " " + what); }
    void awake() override {
        note("awake");
        if (survive) object().dontDestroyOnLoad();
    }
    void onEnable() override { note("enable"); }
    void start() override {
        note("start");
        // The start line is recorded before the destruction is requested, so it precedes whatever
        // that request causes to be logged.
        if (destroyOnStart) world().destroy(&object());
    }
    // Counted rather than logged, so fixed steps add no lines between the other callbacks.
    void fixedUpdate() override { ++fixedSteps; }
    void update() override { note("update"); }
    void onSceneLoaded(int index) override { world().log().record(label + " loaded " + std::to_string(index)); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }

    // A recorder labelled "invalid" refuses to load, as a behaviour missing a clip would.
    bool validate(std::string& error) const {
        // Only this exact label is refused; an empty one passes, and the error text is left
        // untouched on success.
        if (label != "invalid") return true;
        error = "needs a real label";
        return false;
    }

    void Count(int by) { count += by; }
    void SetFlag(bool on) { flag = on; }
    void SetLabel(std::string text) { label = text; }
    int Twice(int x) const { return 2 * x; }
    // The coroutine holds a pointer to this recorder, not a copy, so the recorder must still exist
    // when the wait ends and the count rises.
    engine::Routine WaitThenCount(double seconds) {
        co_await engine::wait(seconds);
        ++count;
    }

    // The strings are separate from the C++ identifiers: renaming a member alone keeps its
    // registered name.
    static void describe(engine::Describe<Recorder>& d) {
        d.field("label", &Recorder::label)
            .field("count", &Recorder::count)
            .field("flag", &Recorder::flag)
            .field("speed", &Recorder::speed)
            .field("survive", &Recorder::survive)
            .field("offset", &Recorder::offset)
            .field("other", &Recorder::other)
            .field("audio", &Recorder::audio)
            .field("numbers", &Recorder::numbers)
            .field("destroyOnStart", &Recorder::destroyOnStart)
            .state("fixedSteps", &Recorder::fixedSteps)
            .method("Count", &Recorder::Count)
            .method("SetFlag", &Recorder::SetFlag)
            .method("SetLabel", &Recorder::SetLabel)
            .method("Twice", &Recorder::Twice)
            .method("WaitThenCount", &Recorder::WaitThenCount);
    }
    static constexpr const char* kType = "Recorder";
};

inline const engine::Registry& engineTestRegistry() {
    // Built once, on the first call, and shared by later callers as a constant.
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        reg.add<Recorder>();
        return reg;
    }();
    return r;
}

}  // namespace testing_support
