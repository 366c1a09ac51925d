// The engine's frame and the settings save, in a Release build:
//   build/release/bench/bench_engine
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/prefs/prefs_store.h"
#include "game/core/player_settings.h"
#include "game/register.h"

namespace {

// A behaviour that does nothing: the cost measured is the engine's own.
class Idle final : public engine::Behaviour {
public:
    static void describe(engine::Describe<Idle>&) {}
    static constexpr const char* kType = "Idle";
};

const engine::Registry& registry() {
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        reg.add<Idle>();
        return reg;
    }();
    return r;
}

std::filesystem::path tempDir() {
    auto p = std::filesystem::temp_directory_path() / ("korvane-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(p);
    return p;
}

std::unique_ptr<engine::World> makeWorld(const std::filesystem::path& data) {
    engine::WorldConfig c;
    c.registry = &registry();
    c.assetDir = KORVANE_ASSET_DIR_FOR_BENCH;
    c.dataDir = data;
    c.diagnosticSink = [](const std::string&) {};
    std::string error;
    auto w = engine::World::create(c, error);
    if (!w) throw std::runtime_error(error);
    return w;
}

// One fixed step plus one frame of a world holding 10,000 idle behaviours.
void FixedStepAndFrameWithIdleBehaviours(benchmark::State& state) {
    const auto data = tempDir();
    auto world = makeWorld(data);
    for (int i = 0; i < state.range(0); ++i) world->createObject("idle" + std::to_string(i))->addComponent<Idle>();
    world->frame(0.02);
    const auto steps = world->time().fixedStepCount();
    for (auto _ : state) world->frame(0.02);  // exactly one 0.02 s step a frame
    if (world->time().fixedStepCount() - steps != static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("a frame did not run exactly one fixed step");
    world.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(FixedStepAndFrameWithIdleBehaviours)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The profile's settings save (the eight keys) with its share of the frame's commit.
void SettingsSave(benchmark::State& state) {
    const auto data = tempDir();
    auto world = makeWorld(data);
    auto* profile = world->createObject("profile")->addComponent<game::PlayerSettings>();
    profile->multiplayerName = "Player1234";
    int i = 0;
    for (auto _ : state) {
        profile->lookSensitivity = static_cast<float>(2 + (i++ % 10));  // a real change each time
        profile->SavePlayerSettings();
        world->prefs().commit();
    }
    world.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(SettingsSave)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
