// A team avatar made from its template, as a team server makes one at every spawn and
// respawn, in the frame that hears of it (target: a spawn fits well inside the server's
// 0.5 ms frame):
//   build/release/bench/bench_engine --benchmark_filter=Avatar
#include <benchmark/benchmark.h>

#include "bench/engine/bench_world.h"
#include "engine/core/world.h"

namespace {

void AvatarFromItsTemplate(benchmark::State& state) {
    bench::BenchWorld bench(KORVANE_ASSET_DIR_FOR_BENCH, {{"PlayerSettings.db_Address", "http://127.0.0.1:1/"}});
    if (!bench.world || !bench.bootToMenu()) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    auto& world = *bench.world;
    const engine::Template* t = world.assets().templ(state.range(0) == 0 ? "avatars/swat" : "avatars/robber");
    if (!t) {
        state.SkipWithError("no avatar template");
        return;
    }
    for (auto _ : state) {
        engine::Object* avatar = world.instantiate(*t, {0, 0, 0}, engine::kIdentity);
        state.PauseTiming();
        if (!avatar) {
            state.SkipWithError("the avatar could not be made");
            break;
        }
        world.destroy(avatar);
        world.frame(1.0 / 60);
        state.ResumeTiming();
    }
}
BENCHMARK(AvatarFromItsTemplate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
