// korvane: the game. Parses the command line, builds the world and runs it: the headless
// console (--headless with --exec or --script), the dedicated server (--server), or the
// player's game.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/console/console.h"
#include "engine/core/world.h"
#include "game/register.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

const char* kUsage =
    "usage: korvane [options]\n"
    "  --headless              run with no window, sound card or real input\n"
    "  --exec \"CMDS\"           run console commands (separated by ';') and exit\n"
    "  --script FILE           run console commands from a file and exit\n"
    "  --server                dedicated server (headless; the profile's isServer on)\n"
    "  --data-dir DIR          where the preferences and the platform stand-ins keep files\n"
    "  --assets DIR            the asset folder (default: the source tree's assets/)\n"
    "  --seed N                seed of the random numbers\n"
    "  --screen WxH            the screen size the game believes it has (default 1280x720)\n"
    "  --dpi D                 the screen density it believes it has (default 0: unknown)\n"
    "  --db-address URL        the web service's base address (ends with /)\n"
    "  --set Type.field=VALUE  override a scene setting of the boot scenes\n";

struct Options {
    bool headless = false;
    bool server = false;
    std::string script;
    bool hasScript = false;
    engine::WorldConfig config;
};

std::filesystem::path defaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "korvane";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/korvane";
    return std::filesystem::current_path() / "korvane-data";
}

bool parse(int argc, char** argv, Options& o, std::string& error) {
    o.config.assetDir = KORVANE_ASSET_DIR;
    o.config.dataDir = defaultDataDir();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return error = a + " needs a value", false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") o.headless = true;
        else if (a == "--server") o.server = o.headless = true;
        else if (a == "--exec") {
            if (!value(v)) return false;
            o.script += v + "\n";
            o.hasScript = true;
        } else if (a == "--script") {
            if (!value(v)) return false;
            std::ifstream in(v);
            if (!in) return error = "cannot read script " + v, false;
            std::stringstream s;
            s << in.rdbuf();
            o.script += s.str() + "\n";
            o.hasScript = true;
        } else if (a == "--data-dir") {
            if (!value(v)) return false;
            o.config.dataDir = v;
        } else if (a == "--assets") {
            if (!value(v)) return false;
            o.config.assetDir = v;
        } else if (a == "--seed") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.config.seed = std::strtoull(v.c_str(), &end, 10);
            if (!end || *end) return error = "--seed takes a whole number", false;
        } else if (a == "--screen") {
            if (!value(v)) return false;
            int w = 0, h = 0;
            char x = 0;
            std::istringstream s(v);
            if (!(s >> w >> x >> h) || x != 'x' || w <= 0 || h <= 0 || !s.eof()) return error = "--screen takes WxH", false;
            o.config.screenWidth = w;
            o.config.screenHeight = h;
        } else if (a == "--dpi") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.config.dpi = std::strtof(v.c_str(), &end);
            if (!end || *end || o.config.dpi < 0) return error = "--dpi takes a density of 0 or more", false;
        } else if (a == "--db-address") {
            if (!value(v)) return false;
            o.config.sceneOverrides["PlayerSettings.db_Address"] = v;
        } else if (a == "--set") {
            if (!value(v)) return false;
            const size_t eq = v.find('=');
            if (eq == std::string::npos || v.find('.') > eq) return error = "--set takes Type.field=VALUE", false;
            o.config.sceneOverrides[v.substr(0, eq)] = v.substr(eq + 1);
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            return error = "unknown option " + a, false;
        }
    }
    if (o.server) o.config.sceneOverrides["PlayerSettings.isServer"] = "true";
    return true;
}

// Runs frames at the real frame rate until a signal or a quit.
int runRealTime(engine::World& world) {
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    while (!gStop && !world.app().quitRequested) {
        const int fps = world.app().targetFrameRate > 0 ? world.app().targetFrameRate : 60;
        const auto next = last + std::chrono::microseconds(1000000 / fps);
        std::this_thread::sleep_until(next);
        const auto now = clock::now();
        world.frame(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error)) {
        std::cerr << "korvane: " << error << "\n" << kUsage;
        return 2;
    }
    engine::Registry registry;
    engine::registerEngineTypes(registry);
    game::registerGameTypes(registry);
    o.config.registry = &registry;
    // Every override must name a real field, or the player would never learn it was ignored.
    for (auto& [key, text] : o.config.sceneOverrides) {
        const std::string type = key.substr(0, key.find('.')), field = key.substr(key.find('.') + 1);
        const engine::ComponentType* t = registry.find(type);
        if (!t || !t->findField(field)) {
            std::cerr << "korvane: --set " << key << ": no such scene setting\n";
            return 2;
        }
    }
    auto world = engine::World::create(o.config, error);
    if (!world) {
        std::cerr << "korvane: " << error << "\n";
        return 1;
    }
    world->app().headless = true;
    if (!world->loadScene(0, error)) {
        std::cerr << "korvane: " << error << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    if (o.hasScript) {
        engine::Console console(*world, std::cout, std::cerr);
        return console.run(o.script);
    }
    if (o.server || o.headless) return runRealTime(*world);

    // No window in this build yet: show how far the game goes on its own.
    std::cout << "korvane: this build has no game window yet; running the headless boot.\n";
    engine::Console console(*world, std::cout, std::cerr);
    const double limit = 10;
    int frames = 0;
    while (world->sceneName() != "MainMenu" && frames < limit * 60) {
        world->frame(1.0 / 60.0);
        ++frames;
    }
    if (world->sceneName() == "MainMenu") {
        console.runFrames(2);
        std::cout << "booted into \"MainMenu\" after " << frames << " frames (" << engine::formatFloat(world->time().time())
                  << " s of game time)\n";
    } else {
        std::cout << "the boot stopped in scene " << world->sceneName() << " " << world->sceneIndex() << "\n";
        return 1;
    }
    std::cout << "drive it with the console, e.g.:\n  " << argv[0]
              << " --headless --exec \"wait 0.5; scene; get @PlayerSettings.multiplayerName; prefs dump\"\n";
    return 0;
}
