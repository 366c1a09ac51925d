// The jewellery street: loading "City Robbery" from the menu (the scene, its bots and the
// navigation mesh of the whole street; target well under 100 ms), and one frame of the fight
// with every bot of the played side shown and after the player (target under 1 ms). Release:
//   build/<release>/bench/bench_engine --benchmark_filter=City
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/core/world.h"
#include "engine/navigation/navigation.h"
#include "game/bots/ai.h"
#include "game/core/player_settings.h"
#include "game/player/player_stats.h"
#include "bench/engine/bench_world.h"

namespace {

// A booted game at the main menu.
struct MenuWorld : bench::BenchWorld {
    MenuWorld() { bootToMenu(); }
};

// Every iteration loads the scene into a world that has never built its mesh, so the mesh is
// made from scratch each time, as on a player's first visit.
void CityLoad(benchmark::State& state, game::Teams side) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    double meshMs = 0, loadMs = 0, frameMs = 0;
    int loads = 0;
    for (auto _ : state) {
        MenuWorld m;
        if (!m.world) {
            state.SkipWithError(m.error.c_str());
            return;
        }
        if (auto* profile = m.world->findComponent<game::PlayerSettings>()) profile->team = side;
        std::string error;
        const auto began = Clock::now();
        if (!m.world->loadScene("City Robbery", error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const auto loaded = Clock::now();
        m.world->frame(1.0 / 60);  // the behaviours' start, the first fixed steps
        const auto framed = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(framed - began).count());
        meshMs += m.world->part<engine::NavMesh>().lastBuildMilliseconds();
        loadMs += ms(began, loaded);
        frameMs += ms(loaded, framed);
        ++loads;
    }
    if (loads > 0) {
        state.counters["mesh_ms"] = meshMs / loads;
        state.counters["load_ms"] = loadMs / loads;
        state.counters["first_frame_ms"] = frameMs / loads;
    }
}

// Both controllers have set up (and hidden their waiting bots) before every bot of the side is
// shown again, aimed at the player, who stands in the middle of the street among them.
void CityFight(benchmark::State& state, game::Teams side) {
    MenuWorld m;
    if (!m.world) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    engine::World& w = *m.world;
    if (auto* profile = w.findComponent<game::PlayerSettings>()) profile->team = side;
    std::string error;
    if (!w.loadScene("City Robbery", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 30; ++i) w.frame(1.0 / 60);
    const std::string group = side == game::Teams::SWAT ? "/CopMission/" : "/RobberMission/";
    engine::Object* player = w.findByPath("/Player");
    if (!player) {
        state.SkipWithError("no player");
        return;
    }
    player->setActive(true);
    player->transform.setPosition({60, 0, -57});
    int bots = 0;
    for (auto& o : w.objects()) {
        auto* ai = o->getComponent<game::AI>();
        if (!ai || o->isDestroyed() || o->path().rfind(group, 0) != 0) continue;
        o->setActive(true);
        ai->inactive = false;
        if (!ai->friendly) {
            ai->Enemy = player;
            ai->follow = true;
            ai->efollow = true;
        }
        ++bots;
    }
    auto* stats = w.findComponent<game::PlayerStats>();
    for (int i = 0; i < 120; ++i) w.frame(1.0 / 60);
    for (auto _ : state) {
        if (stats) stats->health = 100;  // the fight never ends
        w.frame(1.0 / 60);
    }
    int firing = 0;
    for (auto& o : w.objects())
        if (auto* ai = o->getComponent<game::AI>(); ai && o->activeInHierarchy() && ai->shooting && ai->health > 0) ++firing;
    state.counters["bots"] = bots;
    state.counters["firing"] = firing;
}

BENCHMARK_CAPTURE(CityFight, cop, game::Teams::SWAT)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CityFight, robber, game::Teams::ROBBER)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(CityLoad, cop, game::Teams::SWAT)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(CityLoad, robber, game::Teams::ROBBER)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
