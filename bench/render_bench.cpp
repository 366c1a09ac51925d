// A frame of each location as a player sees it, in the real window at 1280x720 (run it under
// Xvfb, so Mesa draws in software), and the peak memory of a process that boots and plays one
// mission:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/bench_render [FRAMES] [--plain]
// --plain draws without the surface textures and the shadow map, for comparison.
// Each location runs in a process of its own (this program again, given the scene), so its
// peak memory is its own. The figure is the median frame: the world's frame, the draw and the
// swap, first with the player standing as the mission places it, then turned toward the widest
// clear view from there (looking a little down), so that the frame shows the room rather than
// the nearest wall.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/engine/bench_world.h"
#include "engine/console/console.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/sdl_app.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_renderer.h"
#include "game/core/player_settings.h"

extern char** environ;

namespace {

const char* const kScenes[] = {"Bank Robbery", "Casino Robbery", "City Robbery", "Museum Robbery", "Bank Robbery 2", "Bet Robbery"};

// The median and the 90th percentile of `frames` frames, after 30 to settle.
std::pair<double, double> timeFrames(engine::World& w, int frames) {
    for (int i = 0; i < 30; ++i) w.frame(1.0 / 60);
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        w.frame(1.0 / 60);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
}

// Turns the player toward the widest clear view around it: of sixteen directions, the one
// whose own ray and both neighbours' reach farthest.
bool faceTheOpenestWay(engine::World& w) {
    engine::Camera* cam = engine::Camera::main(w);
    if (!cam) return false;
    const engine::Vec3 eye = cam->transform().position();
    float reach[16];
    for (int i = 0; i < 16; ++i) {
        const float a = glm::radians(22.5f * static_cast<float>(i));
        const auto hit = w.part<engine::PhysicsWorld>().raycast(eye, {std::sin(a), 0, std::cos(a)}, 60, engine::kAllLayers & ~(1u << 8));
        reach[i] = hit ? hit->distance : 60;
    }
    auto width = [&](int i) { return std::min({reach[(i + 15) % 16], reach[i], reach[(i + 1) % 16]}); };
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (width(i) > width(best)) best = i;
    std::ostringstream out, err;
    engine::Console console(w, out, err);
    return console.run("set @PlayerController.transform.eulerAngles 0 " + std::to_string(22.5f * static_cast<float>(best)) +
                       " 0; set /Player/PlayerCamera.transform.localEulerAngles 12 0 0") == 0;
}

int runScene(const std::string& scene, int frames, bool plain) {
    std::string error;
    engine::WindowSettings ws;
    ws.resizable = false;
    auto window = engine::SdlApp::open(ws, error);
    if (!window) return std::fprintf(stderr, "no window: %s\n", error.c_str()), 1;
    bench::BenchWorld b;
    if (!b.world || !b.bootToMenu()) return std::fprintf(stderr, "%s\n", b.error.c_str()), 1;
    engine::World& w = *b.world;
    window->syncApplication(w.app());
    engine::RendererSettings rs;
    rs.pictureDir = KORVANE_GENERATED_DIR_FOR_BENCH "/pictures";
    if (!engine::loadLook(std::filesystem::path(KORVANE_ASSET_DIR_FOR_BENCH) / "look.json", rs.look, error))
        return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    if (plain) {
        rs.look.materials.clear();
        rs.look.shadowDistance = 0;
    }
    auto renderer = engine::GlRenderer::create(rs, error);
    if (!renderer) return std::fprintf(stderr, "renderer: %s\n", error.c_str()), 1;
    renderer->attach(w, [&] {
        window->swap();
        window->pumpEvents(w.app());
    });
    // With no side chosen the mission's intro and bots stay out: the player stands as placed.
    if (auto* profile = w.findComponent<game::PlayerSettings>()) profile->team = game::Teams::NONE;
    if (!w.loadScene(scene, error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    const auto placed = timeFrames(w, frames);
    if (!faceTheOpenestWay(w)) return std::fprintf(stderr, "no player to turn\n"), 1;
    const auto open = timeFrames(w, frames);
    std::printf("%.2f %.2f %.2f %.2f\n", placed.first, placed.second, open.first, open.second);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--scene") return runScene(argv[2], std::atoi(argv[3]), argc > 4);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const bool plain = argc > 2 && std::string(argv[2]) == "--plain";
    std::printf("%-16s %12s %8s %12s %8s %8s\n", "location", "placed: ms", "p90", "open: ms", "p90", "peak MB");
    for (const char* scene : kScenes) {
        const std::string out = "/tmp/korvane-bench-render-" + std::to_string(getpid());
        std::string frameArg = std::to_string(frames);
        std::vector<char*> args{argv[0], const_cast<char*>("--scene"), const_cast<char*>(scene), frameArg.data()};
        if (plain) args.push_back(const_cast<char*>("--plain"));
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, args.data(), environ) != 0) return 1;
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        double t[4] = {};
        if (FILE* f = std::fopen(out.c_str(), "r")) {
            if (std::fscanf(f, "%lf %lf %lf %lf", &t[0], &t[1], &t[2], &t[3]) != 4) t[0] = t[1] = t[2] = t[3] = 0;
            std::fclose(f);
        }
        std::remove(out.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%-16s failed\n", scene);
            continue;
        }
        std::printf("%-16s %12.2f %8.2f %12.2f %8.2f %8.1f\n", scene, t[0], t[1], t[2], t[3], static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    return 0;
}
