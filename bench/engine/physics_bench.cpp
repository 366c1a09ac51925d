// Physics queries in the real bank ("Bank Robbery", its geometry template and its player), in a
// Release build:
//   build/release/bench/bench_engine --benchmark_filter=Physics
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/register.h"

namespace {

// Loads the bank scene once for each benchmark run and hands out a controller to move and an eye
// point to cast rays from. The world is given a pointer to `registry`, so `registry` is declared
// first and outlives it.
struct Bank {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("korvane-physics-bench-" + std::to_string(std::random_device{}()));
    engine::Registry registry;
    std::unique_ptr<engine::World> world;
    engine::CharacterController* player = nullptr;
    engine::Vec3 eye{0, 0, 0};

    Bank() {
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
        if (!world || !world->loadScene("Bank Robbery", error)) throw std::runtime_error(error);
        const engine::Object* start = world->findByPath("/Level/Marks/PlayerStart");
        if (!start) throw std::runtime_error("the bank has no /Level/Marks/PlayerStart");
        // The scene's player when it has one; otherwise a stand-in of the same build.
        if (engine::Object* p = world->findWithTag("Player")) player = p->getComponent<engine::CharacterController>();
        if (!player) {
            auto* p = world->createObject("BenchPlayer");
            p->transform.setPosition(start->transform.position() + engine::Vec3(0, 0.05f, 0));
            player = p->addComponent<engine::CharacterController>();
            player->radius = 0.4f, player->height = 1.8f, player->center = {0, 0.9f, 0};
        }
        eye = start->transform.position() + engine::Vec3(0, 1.6f, 0);
        // No frame runs between loading and the first query, so the sync is called by hand once
        // everything is placed.
        world->part<engine::PhysicsWorld>().syncTransforms();
    }
    ~Bank() {
        // The world goes before its data folder does; the `error_code` overload keeps a failed
        // removal from throwing out of the destructor.
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void PhysicsRaycastFromEyeHeight(benchmark::State& state) {
    Bank bank;
    auto& physics = bank.world->part<engine::PhysicsWorld>();
    std::mt19937 rng(7);
    std::normal_distribution<float> n(0, 1);
    std::vector<engine::Vec3> dirs(4096);
    // Three normal draws, normalised, spread directions evenly over the sphere; the tiny offset
    // keeps an all-zero draw from being divided by zero length.
    for (auto& d : dirs) d = glm::normalize(engine::Vec3(n(rng), n(rng), n(rng)) + engine::Vec3(1e-6f));
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        // The mask wraps the index because 4096 is a power of two: 4095 is followed by 4096 & 4095
        // = 0. Directions are drawn beforehand, so the generator is not timed.
        auto h = physics.raycast(bank.eye, dirs[i++ & 4095], 100);
        hits += h.has_value();
        benchmark::DoNotOptimize(h);
    }
    // A share from 0 to 1, not a count.
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(PhysicsRaycastFromEyeHeight);

void PhysicsCharacterMove(benchmark::State& state) {
    Bank bank;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> a(0, 6.2831853f);
    int k = 0;
    float angle = 0;
    for (auto _ : state) {
        // A new heading at moves 0, 50, 100 and so on; unobstructed, each covers 50 * 0.1 = 5
        // units.
        if (k++ % 50 == 0) angle = a(rng);
        bank.player->Move({std::sin(angle) * 0.1f, -0.2f, std::cos(angle) * 0.1f});
    }
    // Tells only how the last move ended.
    state.counters["grounded"] = bank.player->isGrounded() ? 1 : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(PhysicsCharacterMove);

}  // namespace
