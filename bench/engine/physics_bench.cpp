// Physics queries in a bank-like scene built in code (floors, walls, counters, a vault, doors:
// about 150 boxes and two meshes), in a Release build:
//   build/release/bench/bench_engine --benchmark_filter=Physics
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/world.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace {

struct Bank {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("korvane-physics-bench-" + std::to_string(std::random_device{}()));
    engine::Registry registry;
    std::unique_ptr<engine::World> world;
    engine::CharacterController* player = nullptr;

    Bank() {
        std::filesystem::create_directories(dir / "assets");
        std::filesystem::create_directories(dir / "data");
        { std::ofstream(dir / "assets" / "build_list.json") << R"({"scenes": []})"; }
        engine::registerPhysicsTypes(registry);
        engine::WorldConfig c;
        c.registry = &registry;
        c.assetDir = dir / "assets";
        c.dataDir = dir / "data";
        c.diagnosticSink = [](const std::string&) {};
        std::string error;
        world = engine::World::create(c, error);
        if (!world) throw std::runtime_error(error);
        auto box = [&](engine::Vec3 p, engine::Vec3 s) {
            auto* o = world->createObject("Box");
            o->transform.setPosition(p);
            o->addComponent<engine::BoxCollider>()->size = s;
        };
        for (int floor = 0; floor < 2; ++floor) {
            const float y = floor * 4.0f;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) box({i * 10.0f - 15, y - 0.25f, j * 10.0f - 15}, {10, 0.5f, 10});
            for (int i = 0; i < 8; ++i) {  // outer and inner walls
                box({i * 5.0f - 17.5f, y + 2, -20}, {5, 4, 0.3f});
                box({i * 5.0f - 17.5f, y + 2, 20}, {5, 4, 0.3f});
                box({-20, y + 2, i * 5.0f - 17.5f}, {0.3f, 4, 5});
                box({20, y + 2, i * 5.0f - 17.5f}, {0.3f, 4, 5});
                box({i * 5.0f - 17.5f, y + 2, 0}, {3.5f, 4, 0.3f});
            }
            for (int i = 0; i < 10; ++i) box({i * 3.0f - 14, y + 0.55f, -8}, {2, 1.1f, 0.8f});   // counters
            for (int i = 0; i < 6; ++i) box({i * 6.0f - 15, y + 1.1f, 0.4f}, {1.2f, 2.2f, 0.1f});  // doors
        }
        for (int i = 0; i < 8; ++i) box({10 + (i % 4) * 1.5f, 1, 10 + (i / 4) * 3.0f}, {0.4f, 2, 2.5f});  // vault
        auto* ramp = world->createObject("Ramp");
        ramp->transform.setPosition({-10, 0, 10});
        ramp->addComponent<engine::MeshCollider>()->triangles = {{0, 0, 0}, {0, 2, 4}, {3, 2, 4}, {0, 0, 0}, {3, 2, 4}, {3, 0, 0}};
        auto* pad = world->createObject("Pad");
        pad->transform.setPosition({0, 8, 0});
        pad->addComponent<engine::MeshCollider>()->primitive = "Plane";
        auto* p = world->createObject("Player");
        p->transform.setPosition({0, 0.05f, -12});
        player = p->addComponent<engine::CharacterController>();
        player->center = {0, 1, 0};
        world->part<engine::PhysicsWorld>().syncTransforms();
    }
    ~Bank() {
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
    for (auto& d : dirs) d = glm::normalize(engine::Vec3(n(rng), n(rng), n(rng)) + engine::Vec3(1e-6f));
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        auto h = physics.raycast({0, 1.7f, -12}, dirs[i++ & 4095], 100);
        hits += h.has_value();
        benchmark::DoNotOptimize(h);
    }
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
        if (k++ % 50 == 0) angle = a(rng);
        bank.player->Move({std::sin(angle) * 0.1f, -0.2f, std::cos(angle) * 0.1f});
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(PhysicsCharacterMove);

}  // namespace
