// korvane: the game. Parses the command line, builds the world and runs it: the player's game
// in a window (with --exec or --script, the console drives it), the headless console
// (--headless), or the dedicated server (--server).
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/audio/sdl_audio.h"
#include "engine/console/console.h"
#include "engine/input/input.h"
#include "engine/input/sdl_input.h"
#include "engine/core/world.h"
#include "engine/platform/sdl_app.h"
#include "engine/render/gl/gl_renderer.h"
#include "game/core/control_settings.h"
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
    "  --set Type.field=VALUE  override a scene setting of the boot scenes\n"
    "  --pictures DIR          the picture files (default: the build's generated/pictures)\n"
    "  --font FILE[:INDEX]     the TrueType font of labels (default: asked of fontconfig)\n"
    "  --vsync                 wait for the display's refresh between frames\n"
    "  --headless-fallback     with no display, run the headless boot instead of failing\n"
    "  --controls touch|keys   the touch controls (the mouse as a finger) or keys and mouse\n";

struct Options {
    bool headless = false;
    bool server = false;
    std::string script;
    bool hasScript = false;
    bool headlessFallback = false;
    std::string controls;  // empty: the settings file, else the scenes' own choice
    bool vsync = false;
    std::filesystem::path pictureDir;
    std::string fontFile;
    int fontIndex = 0;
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
        } else if (a == "--pictures") {
            if (!value(v)) return false;
            o.pictureDir = v;
        } else if (a == "--font") {
            if (!value(v)) return false;
            // FILE or FILE:INDEX (a collection's face); a path may hold ':' itself.
            const size_t colon = v.rfind(':');
            char* end = nullptr;
            if (colon != std::string::npos && colon + 1 < v.size() && (std::strtol(v.c_str() + colon + 1, &end, 10), !*end)) {
                o.fontIndex = std::atoi(v.c_str() + colon + 1);
                v.resize(colon);
            }
            o.fontFile = v;
        } else if (a == "--vsync") {
            o.vsync = true;
        } else if (a == "--controls") {
            if (!value(o.controls)) return false;
        } else if (a == "--headless-fallback") {
            o.headlessFallback = true;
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

// Where the build's picture generator writes: <build>/generated/pictures beside <build>/apps.
std::filesystem::path defaultPictureDir() {
    if (const char* d = std::getenv("KORVANE_PICTURES"); d && *d) return d;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "generated/pictures";
    return exe.parent_path().parent_path() / "generated" / "pictures";
}

// The headless boot into the main menu, for a machine with no display.
int runHeadlessBoot(engine::World& world, const char* program) {
    engine::Console console(world, std::cout, std::cerr);
    const double limit = 10;
    int frames = 0;
    while (world.sceneName() != "MainMenu" && frames < limit * 60) {
        world.frame(1.0 / 60.0);
        ++frames;
    }
    if (world.sceneName() != "MainMenu") {
        std::cout << "the boot stopped in scene " << world.sceneName() << " " << world.sceneIndex() << "\n";
        return 1;
    }
    console.runFrames(2);
    std::cout << "booted into \"MainMenu\" after " << frames << " frames (" << engine::formatFloat(world.time().time())
              << " s of game time)\n";
    std::cout << "drive it with the console, e.g.:\n  " << program
              << " --headless --exec \"wait 0.5; scene; get @PlayerSettings.multiplayerName; prefs dump\"\n";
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
    for (const std::string& m : game::configureControls(o.config, o.controls)) std::cerr << "korvane: " << m << "\n";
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
    // Sound for every run a player hears; silence, with one line, when there is no device.
    if (!o.headless) engine::enableSdlAudio(*world, KORVANE_GENERATED_DIR);

    // The window, unless the run is headless. Its renderer draws at the end of every frame.
    std::unique_ptr<engine::SdlApp> window;
    std::unique_ptr<engine::GlRenderer> renderer;
    std::unique_ptr<engine::SdlInput> sdlInput;
    bool noDisplay = false;
    if (!o.headless) {
        engine::WindowSettings ws;
        ws.width = o.config.screenWidth;
        ws.height = o.config.screenHeight;
        ws.vsync = o.vsync;
        ws.openUrls = !o.hasScript;  // a scripted run only records the pages the game opens
        window = engine::SdlApp::open(ws, error);
        if (!window) {
            std::cerr << "korvane: " << error << "\n"
                      << "  the game needs a display for its window (an X or Wayland session, or Xvfb:\n"
                      << "  xvfb-run -a " << argv[0] << "); without one, run it headless:\n  " << argv[0]
                      << " --headless --exec \"wait 0.5; scene\"\n";
            if (!o.headlessFallback || o.hasScript) return 1;
            noDisplay = true;
        } else {
            engine::RendererSettings rs;
            rs.pictureDir = o.pictureDir.empty() ? defaultPictureDir() : o.pictureDir;
            rs.fontFile = o.fontFile;
            rs.fontIndex = o.fontIndex;
            renderer = engine::GlRenderer::create(rs, error);
            if (!renderer) {
                std::cerr << "korvane: the renderer cannot start: " << error << "\n";
                return 1;
            }
            for (const std::string& w : renderer->warnings()) std::cerr << "korvane: " << w << "\n";
            window->syncApplication(world->app());
            sdlInput = std::make_unique<engine::SdlInput>(world->part<engine::Input>());
            sdlInput->setSizes(ws.width, ws.height, window->drawableWidth(), window->drawableHeight());
            window->addEventHandler([&](const SDL_Event& e) { sdlInput->handle(e); });
            renderer->attach(*world, [&] {
                window->swap();
                window->pumpEvents(world->app());
                game::syncSdlInput(*world, *sdlInput);
            });
        }
    }
    if (!world->loadScene(0, error)) {
        std::cerr << "korvane: " << error << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    if (o.hasScript) {
        engine::Console console(*world, std::cout, std::cerr);
        if (renderer) {
            // Saves the next drawn frame: the command draws it, so the file exists after it.
            console.extraCommands["screenshot"] = [&](const std::vector<std::string>& args, std::string& err) {
                if (args.size() != 1) return err = "usage: screenshot FILE", false;
                renderer->screenshotNextFrame(args[0]);
                console.runFrames(1);
                if (renderer->screenshotError() && !renderer->screenshotError()->empty())
                    return err = *renderer->screenshotError(), false;
                return true;
            };
        }
        const int status = console.run(o.script);
        renderer.reset();
        return status;
    }
    if (window) {
        const int status = runRealTime(*world);
        for (const std::string& w : renderer->warnings()) std::cerr << "korvane: " << w << "\n";
        return status;
    }
    if (o.server || o.headless) return runRealTime(*world);
    if (noDisplay) std::cout << "korvane: no display for the game window; running the headless boot.\n";
    return runHeadlessBoot(*world, argv[0]);
}
