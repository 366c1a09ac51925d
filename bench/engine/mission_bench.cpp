// One frame of a single-player mission with every bot of the played side awake and fighting:
// all of them shown and aimed at the player, who stands among them. Release build, one core
// (target: at most 1 ms a frame for the busiest scene):
//   build/release/bench/bench_engine --benchmark_filter=MissionFrame
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "game/bots/ai.h"
#include "game/core/player_settings.h"
#include "game/player/player_stats.h"
#include "bench/engine/bench_world.h"

namespace {

struct Mission {
    const char* scene;
    game::Teams side;
};

// A booted game, the profile set to a side, the mission loaded.
struct MissionWorld : bench::BenchWorld {
    explicit MissionWorld(const Mission& m) {
        if (!bootToMenu()) return;
        auto* profile = world->findComponent<game::PlayerSettings>();
        if (!profile) { fail("no profile"); return; }
        profile->team = m.side;
        profile->difficulty = 2;
        if (!world->loadScene(m.scene, error)) { fail(error); return; }
        world->frame(1.0 / 60);
    }
    void fail(std::string why) {
        error = std::move(why);
        world.reset();
    }
};

engine::Object* playerOf(engine::World& w) {
    auto* stats = w.findComponent<game::PlayerStats>();  // also while the intro hides the player
    return stats ? &stats->object() : nullptr;
}

void wakeEveryBot(engine::World& w) {
    engine::Object* player = playerOf(w);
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
    // The intro runs with the player hidden; the fight starts once the player has come in.
    engine::Object* player = playerOf(w);
    for (int i = 0; i < 60 * 20 && player && !player->activeInHierarchy(); ++i) w.frame(1.0 / 60);
    wakeEveryBot(w);
    auto* stats = w.findComponent<game::PlayerStats>();
    std::vector<engine::Ref<game::AI>> bots;
    for (auto& o : w.objects())
        if (auto* ai = o->getComponent<game::AI>(); ai && o->activeInHierarchy()) bots.emplace_back(ai);
    // Nobody dies: the player and every bot are healed before each frame, so the fight goes on.
    auto keepAlive = [&] {
        if (stats) stats->health = 100;
        for (auto& b : bots)
            if (b && b->health > 0) b->health = 100;
    };
    for (int i = 0; i < 120; ++i) {  // the bots spot the player and start firing
        keepAlive();
        w.frame(1.0 / 60);
    }
    int fighting = 0;
    for (auto& b : bots) fighting += b && b->health > 0 && b->object().activeInHierarchy();
    for (auto _ : state) {
        keepAlive();
        w.frame(1.0 / 60);
    }
    state.counters["bots"] = fighting;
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
