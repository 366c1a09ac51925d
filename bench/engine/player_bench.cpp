// One frame of a world holding the player, with a finger held on the fire control and a shot
// fired every frame, in a Release build (target: at most 20 microseconds for the player's
// behaviours; the figure also holds the engine's frame and physics step for the small scene):
//   build/release/bench/bench_engine --benchmark_filter=Player
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "game/player/player_controller.h"
#include "bench/engine/bench_world.h"

namespace {

const std::filesystem::path kFixture = std::filesystem::path(KORVANE_GAME_TEST_ASSETS) / "player";

void PlayerFrameWithFireHeld(benchmark::State& state) {
    bench::BenchWorld bench(kFixture);
    auto& world = bench.world;
    if (!world) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    for (int i = 0; i < 10; ++i) world->frame(1.0 / 60);
    auto* pc = world->findComponent<game::PlayerController>();
    auto* profile = world->findComponent<game::PlayerSettings>();
    // A shot every frame with endless ammunition, and no dust piling up on the wall: every
    // frame runs the same path (touch model, fire control, ray, recoil, movement, GUI pass).
    profile->graphicsLevel = 1;
    pc->currentWeapon().fireRate = 0.001f;
    world->part<engine::Input>().touchDown(0, {1150, 120});
    world->frame(1.0 / 60);
    for (auto _ : state) {
        pc->currentWeapon().currentAmmo = 30;
        world->frame(1.0 / 60);
    }
}
BENCHMARK(PlayerFrameWithFireHeld)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The same held fire in the game's own bank: the real player with its health and overlay, the
// whole level's physics and every behaviour of the scene in the frame.
// state.range(0) = 0 runs the bank with its player switched off: the difference between the two
// figures is the player's own share of the frame.
void PlayerFrameInTheBankWithFireHeld(benchmark::State& state) {
    bench::BenchWorld bench(KORVANE_ASSET_DIR_FOR_BENCH, {{"PlayerSettings.db_Address", "http://127.0.0.1:1/"}});
    auto& world = bench.world;
    std::string error;
    if (!world) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    for (int i = 0; i < 120 && world->sceneName() != "MainMenu"; ++i) world->frame(1.0 / 60);
    // No side chosen: neither mission half starts, so the player stands in the bank as placed.
    if (auto* chooser = world->findComponent<game::PlayerSettings>()) chooser->team = game::Teams::NONE;
    if (!world->loadScene("Bank Robbery", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 10; ++i) world->frame(1.0 / 60);
    auto* pc = world->findComponent<game::PlayerController>();
    auto* profile = world->findComponent<game::PlayerSettings>();
    profile->graphicsLevel = 1;
    pc->currentWeapon().fireRate = 0.001f;
    world->part<engine::Input>().touchDown(0, {1150, 120});  // the fire control at 1280x720
    if (state.range(0) == 0) pc->object().setActive(false);
    world->frame(1.0 / 60);
    const int shotsBefore = pc->currentWeapon().currentAmmo;
    for (auto _ : state) {
        pc->currentWeapon().currentAmmo = 30;
        world->frame(1.0 / 60);
    }
    if (state.range(0) == 1 && shotsBefore == 30) state.SkipWithError("the player did not fire");
}
BENCHMARK(PlayerFrameInTheBankWithFireHeld)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
