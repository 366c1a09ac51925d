// One frame of a single-player mission with every bot of the played side awake and fighting:
// all of them shown and aimed at the player, who stands among them. Release build, one core
// (target: at most 1 ms a frame for the busiest scene):
//   build/release/bench/bench_engine --benchmark_filter=MissionFrame
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/core/world.h"
#include "game/bots/ai.h"
#include "game/core/player_settings.h"
#include "game/player/player_stats.h"
#include "game/register.h"

namespace {

const engine::Registry& missionRegistry() {
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        return reg;
    }();
    return r;
}

struct Mission {
    const char* scene;
    game::Teams side;
};

// A booted game in its own data folder, the profile set to a side, the mission loaded.
struct MissionWorld {
    std::filesystem::path data;
    std::unique_ptr<engine::World> world;
    std::string error;

    explicit MissionWorld(const Mission& m) {
        data = std::filesystem::temp_directory_path() / ("korvane-mission-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(data);
        engine::WorldConfig c;
        c.registry = &missionRegistry();
        c.assetDir = KORVANE_ASSET_DIR_FOR_BENCH;
        c.dataDir = data;
        c.diagnosticSink = [](const std::string&) {};
        world = engine::World::create(c, error);
        if (!world || !world->loadScene(0, error)) { fail(); return; }
        for (int i = 0; i < 600 && world->sceneName() != "MainMenu"; ++i) world->frame(1.0 / 60);
        auto* profile = world->findComponent<game::PlayerSettings>();
        if (!profile) { fail("no profile"); return; }
        profile->team = m.side;
        profile->difficulty = 2;
        if (!world->loadScene(m.scene, error)) { fail(); return; }
        world->frame(1.0 / 60);
    }
    void fail(std::string why = {}) {
        if (!why.empty()) error = why;
        world.reset();
    }
    ~MissionWorld() {
        world.reset();
        std::filesystem::remove_all(data);
    }
};

// Every bot of the played half shown, hostile ones aimed at the player, the player in the
// middle of them with health that does not run out, so the fight goes on for the whole run.
void wakeEveryBot(engine::World& w) {
    engine::Object* player = w.findWithTag("Player");
    if (!player) return;
    engine::Vec3 middle{0, 0, 0};
    int count = 0;
    for (auto& o : w.objects()) {
        auto* ai = o->getComponent<game::AI>();
        if (!ai || o->isDestroyed()) continue;
        bool shownParents = true;
        for (engine::Object* p = o->parent(); p; p = p->parent()) shownParents = shownParents && p->activeSelf();
        if (!shownParents) continue;
        o->setActive(true);
        ai->inactive = false;
        if (!ai->friendly) ai->Enemy = player;
        middle += o->transform.position();
        ++count;
    }
    if (count > 0) player->transform.setPosition(middle / static_cast<float>(count) + engine::Vec3{0, 1, 0});
}

void MissionFrame(benchmark::State& state, Mission m) {
    MissionWorld bench(m);
    if (!bench.world) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    auto& w = *bench.world;
    wakeEveryBot(w);
    auto* stats = w.findComponent<game::PlayerStats>();
    for (int i = 0; i < 120; ++i) w.frame(1.0 / 60);  // the bots spot the player and start firing
    for (auto _ : state) {
        if (stats) stats->health = 100;  // the player stays alive: the fight never ends
        w.frame(1.0 / 60);
    }
    int bots = 0;
    for (auto& o : w.objects())
        if (o->getComponent<game::AI>() && o->activeInHierarchy()) ++bots;
    state.counters["bots"] = bots;
}

#define KORVANE_MISSION_BENCH(label, scene)                                                          \
    BENCHMARK_CAPTURE(MissionFrame, label##_cop, Mission{scene, game::Teams::SWAT})                  \
        ->Unit(benchmark::kMicrosecond);                                                             \
    BENCHMARK_CAPTURE(MissionFrame, label##_robber, Mission{scene, game::Teams::ROBBER})             \
        ->Unit(benchmark::kMicrosecond);

KORVANE_MISSION_BENCH(bank, "Bank Robbery")
KORVANE_MISSION_BENCH(casino, "Casino Robbery")
KORVANE_MISSION_BENCH(city, "City Robbery")
KORVANE_MISSION_BENCH(museum, "Museum Robbery")
KORVANE_MISSION_BENCH(bank2, "Bank Robbery 2")
KORVANE_MISSION_BENCH(bet, "Bet Robbery")

}  // namespace
