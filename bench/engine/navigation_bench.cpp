// Navigation in the game's own scenes, in a Release build:
//   cmake -S . -B build/nav-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_BENCH=ON
//   ninja -C build/nav-rel bench_engine && build/nav-rel/bench/bench_engine --benchmark_filter=Navigation
// Paths are planned between fixed points of the bank; each mission scene is loaded the way the
// game loads it (the mesh built as part of the load), first from nothing and then as a retry.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/collider.h"
#include "game/register.h"

namespace {

const char* const kMissions[] = {"Bank Robbery",   "Casino Robbery", "City Robbery",
                                 "Museum Robbery", "Bank Robbery 2", "Bet Robbery"};

struct Game {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("korvane-navigation-bench-" + std::to_string(std::random_device{}()));
    engine::Registry registry;
    std::unique_ptr<engine::World> world;

    Game() {
        std::filesystem::create_directories(dir);
        engine::registerEngineTypes(registry);
        game::registerGameTypes(registry);
        engine::WorldConfig c;
        c.registry = &registry;
        c.assetDir = KORVANE_ASSET_DIR_FOR_BENCH;
        c.dataDir = dir;
        c.diagnosticSink = [](const std::string&) {};
        std::string error;
        world = engine::World::create(c, error);
        if (!world) throw std::runtime_error(error);
        world->part<engine::NavMesh>();  // present before the load, as a scene with agents has it
    }
    void load(const char* name) {
        std::string error;
        if (!world->loadScene(name, error)) throw std::runtime_error(error);
    }
    ~Game() {
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

engine::Object* box(engine::World& w, engine::Vec3 center, engine::Vec3 size, float yaw = 0) {
    engine::Object* o = w.createObject("Box");
    o->transform.setPosition(center);
    o->transform.setEulerAngles({0, yaw, 0});
    o->addComponent<engine::BoxCollider>()->size = size;
    return o;
}

// A street of the largest size a level has: 250 x 150 m at y -0.6, with a sunken square at
// -3.5 reached by a ramp, and two rows of buildings along it, each with a floor at 0, walls with
// a door, a ceiling, a roof, an inner wall, steps up from the street and furniture.
void buildStreet(engine::World& w) {
    box(w, {0, -1.1f, 0}, {250, 1, 150});              // the street
    box(w, {-80, -4, 40}, {30, 1, 30});                // the square, 2.9 m down
    auto* ramp = w.createObject("Ramp");
    ramp->addComponent<engine::MeshCollider>()->triangles = {
        {-65, -3.5f, 30}, {-50, -0.6f, 30}, {-50, -0.6f, 34}, {-65, -3.5f, 30}, {-50, -0.6f, 34}, {-65, -3.5f, 34}};
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 8; ++i) {
            const float x = -105 + 30 * static_cast<float>(i), z = row == 0 ? -50 : 50;
            const float face = row == 0 ? 10 : -10;  // the wall toward the street
            box(w, {x, -0.3f, z}, {24, 0.6f, 20});   // floor at 0
            box(w, {x, 2.5f, z - face}, {24, 5, 0.4f});
            box(w, {x - 12, 2.5f, z}, {0.4f, 5, 20});
            box(w, {x + 12, 2.5f, z}, {0.4f, 5, 20});
            box(w, {x - 7, 2.5f, z + face}, {10, 5, 0.4f});  // the front, a 4 m door in the middle
            box(w, {x + 7, 2.5f, z + face}, {10, 5, 0.4f});
            box(w, {x, 3.8f, z + face}, {4, 2.4f, 0.4f});
            box(w, {x, 2.5f, z}, {0.3f, 5, 12});              // an inner wall, open at both ends
            box(w, {x, 5.2f, z}, {24.4f, 0.4f, 20.4f});       // ceiling and roof
            for (int k = 0; k < 3; ++k)                        // steps down to the street
                box(w, {x, -0.1f - 0.15f * static_cast<float>(k), z + face + (face > 0 ? 0.4f : -0.4f) * static_cast<float>(k + 1)},
                    {4, 0.2f, 0.4f});
            for (int k = 0; k < 6; ++k)                        // desks and crates
                box(w, {x - 8 + 3.2f * static_cast<float>(k), 0.4f, z - face * 0.5f}, {1.5f, 0.8f, 0.8f},
                    15.0f * static_cast<float>(k));
        }
    for (int i = 0; i < 20; ++i)                               // lamp posts and bins along the street
        box(w, {-115 + 12 * static_cast<float>(i), 1, 0}, {0.3f, 4, 0.3f});
}

void NavigationBuildLargestStreet(benchmark::State& state) {
    Game g;
    buildStreet(*g.world);
    auto& nav = g.world->part<engine::NavMesh>();
    nav.settings.buildThreads = static_cast<int>(state.range(0));
    double ms = 0;
    for (auto _ : state) {
        nav.forgetKeptMeshes();
        if (!nav.build()) {
            state.SkipWithError(nav.lastError().c_str());
            return;
        }
        ms += nav.lastBuildMilliseconds();
    }
    state.counters["navmesh_ms"] = ms / static_cast<double>(state.iterations());
    state.counters["polygons"] = nav.polygonCount();
}
// On one thread, and as the game builds it (tiles four at a time); wall-clock time.
BENCHMARK(NavigationBuildLargestStreet)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void NavigationPathInTheBank(benchmark::State& state) {
    Game g;
    g.load("Bank Robbery");
    auto& nav = g.world->part<engine::NavMesh>();
    if (!nav.ready()) {
        state.SkipWithError(("no mesh in the bank: " + nav.lastError()).c_str());
        return;
    }
    using engine::Vec3;
    const std::pair<Vec3, Vec3> pairs[] = {
        {{-6, 0, 2}, {12.5f, 0, -20}},     // player start into the vault
        {{0, -0.6f, 26}, {12.5f, 0, -12}}, // the street into the vault
        {{-6, 0, -4.7f}, {-12, 0, -24}},   // the staff area into office A
        {{22, 0, -20}, {-14, 0, 10}},      // the security room to the lobby's west end
    };
    std::vector<Vec3> corners;
    size_t i = 0, found = 0, total = 0;
    for (auto _ : state) {
        const auto& [a, b] = pairs[i++ % std::size(pairs)];
        found += nav.findPath(a, b, corners);
        total += corners.size();
        benchmark::DoNotOptimize(corners.data());
    }
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.counters["corners"] = static_cast<double>(total) / static_cast<double>(state.iterations());
    state.counters["polygons"] = nav.polygonCount();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(NavigationPathInTheBank);

void NavigationSampleInTheBank(benchmark::State& state) {
    Game g;
    g.load("Bank Robbery");
    auto& nav = g.world->part<engine::NavMesh>();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(-19, 23), z(-29, 15);
    std::vector<engine::Vec3> points(1024);
    for (auto& p : points) p = {x(rng), 0.5f, z(rng)};
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        auto h = nav.samplePosition(points[i++ & 1023], 2);
        hits += h.has_value();
        benchmark::DoNotOptimize(h);
    }
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(NavigationSampleInTheBank);

// A mission scene loaded by name with its mesh built from nothing (a first load), and loaded
// again over itself (a retry, which reuses the mesh).
void NavigationLoadMission(benchmark::State& state, bool retry) {
    const char* name = kMissions[state.range(0)];
    state.SetLabel(name);
    Game g;
    auto& nav = g.world->part<engine::NavMesh>();
    nav.settings.buildThreads = static_cast<int>(state.range(1));
    g.load(name);
    double buildMs = 0;
    for (auto _ : state) {
        if (!retry) nav.forgetKeptMeshes();
        g.load(name);
        buildMs += nav.lastBuildMilliseconds();
    }
    state.counters["navmesh_ms"] = buildMs / static_cast<double>(state.iterations());
    state.counters["polygons"] = nav.polygonCount();
    state.counters["cached"] = nav.lastBuildFromCache() ? 1 : 0;
}
// Each mission on one thread and on four, wall-clock time; the retry reuses the mesh.
BENCHMARK_CAPTURE(NavigationLoadMission, first, false)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(NavigationLoadMission, retry, true)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
