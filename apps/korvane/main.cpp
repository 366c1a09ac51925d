// korvane: the game. Parses the command line, builds the world and runs it: the player's game
// in a window (with --exec or --script, the console drives it), the headless console
// (--headless), or the dedicated server (--server).
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "engine/audio/sdl_audio.h"
#include "engine/console/console.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/input/input.h"
#include "engine/input/sdl_input.h"
#include "engine/platform/sdl_app.h"
#include "engine/render/gl/frame_stats_key.h"
#include "engine/render/gl/gl_renderer.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/multiplayer/server_operations.h"
#include "game/player/control_settings.h"
#include "game/register.h"

namespace {

// Turns the command line into one Options value, builds a world from it and passes that world to
// one of four runs: a console script, the window's loop, the headless loop or a short headless
// boot. Scene settings from flags and settings files meet in one map keyed by Type.field, which is
// checked against the registry before the world exists. Signals reach the real-time loop through
// gStop, which it polls between frames, so the closing steps after the loop still run. A bad
// command line or an unknown scene setting ends with status 2 and a failed start with 1; otherwise
// the chosen run decides the status.
volatile std::sig_atomic_t gStop = 0;
// Does nothing but set the flag, because a signal handler may do very little besides writing a
// volatile sig_atomic_t. Printing, closing connections and choosing the exit status are left to
// the code after the loop.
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
    "  --game coop|tdm         dedicated server: the game type it hosts\n"
    "  --mission N             dedicated server: the mission (1 to 6)\n"
    "  --port P                dedicated server: the port it listens on\n"
    "  --server-id ID          dedicated server: its id at the web service\n"
    "  --web URL               the web service's base address (as --db-address)\n"
    "  --secret S              dedicated server: its secret for pulses (better: --config)\n"
    "  --metrics-port P        dedicated server: serve Prometheus metrics at /metrics on P\n"
    "                          (0 picks a free port)\n"
    "  --metrics-address A     dedicated server: the address of the metrics port (default\n"
    "                          127.0.0.1)\n"
    "  --agones                dedicated server: report its life to the Agones side-car on\n"
    "                          127.0.0.1:$AGONES_SDK_HTTP_PORT\n"
    "  --config FILE           settings file of key=value lines (game, mission, port,\n"
    "                          server-id, web, secret); later options win\n"
    "  --set Type.field=VALUE  override a scene setting of the boot scenes\n"
    "  --pictures DIR          the picture files (default: the build's generated/pictures)\n"
    "  --font FILE[:INDEX]     the TrueType font of labels (default: asked of fontconfig)\n"
    "  --vsync                 wait for the display's refresh between frames\n"
    "  --pace F                headless or server: run F times faster than real time (tests;\n"
    "                          the game's clock still moves by each frame's game time)\n"
    "  --headless-fallback     with no display, run the headless boot instead of failing\n"
    "  --controls touch|keys   the touch controls (the mouse as a finger) or keys and mouse\n";

// Filled by parse and then read by main and the run functions. script gathers the text of --exec
// and --script in command-line order; hasScript makes main choose the scripted run and also keeps
// openWindow from opening URLs or falling back to the headless boot.
struct Options {
    bool headless = false;
    bool server = false;
    std::string script;
    bool hasScript = false;
    bool headlessFallback = false;
    std::string controls;  // empty: the settings file, else the scenes' own choice
    bool vsync = false;
    double pace = 1;  // frames of game time per real time, for tests that play whole matches
    // Stays empty without --pictures, and openWindow then asks defaultPictureDir.
    std::filesystem::path pictureDir;
    std::string fontFile;
    int fontIndex = 0;
    engine::WorldConfig config;
    game::ServerOperationsOptions operations;
};

std::filesystem::path defaultDataDir() {
    // A variable that is set but empty counts as unset; otherwise an empty XDG_DATA_HOME would
    // give the relative folder "korvane", which moves with the working directory.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "korvane";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/korvane";
    return std::filesystem::current_path() / "korvane-data";
}

// A dedicated server's settings, from its flags or its settings file, as scene overrides.
bool serverSetting(const std::string& key, const std::string& value, Options& options, std::string& error) {
    // Reads the whole of value as a decimal number from lo to hi. A number too big for long comes
    // back from strtol as the largest or smallest long, so the range test refuses it too. On
    // failure out keeps its old value and error names the key.
    auto number = [&](int lo, int hi, int& out) {
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        // The empty test is needed because strtol turns "" into 0 with nothing left over, which
        // would pass where lo is 0, as for port and server-id. With "80x", end stops at the x and
        // the value is refused.
        if (value.empty() || !end || *end || n < lo || n > hi)
            return error = key + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi), false;
        out = static_cast<int>(n);
        return true;
    };
    auto& set = options.config.sceneOverrides;
    int n = 0;
    if (key == "game") {
        if (value != "coop" && value != "tdm") return error = "game takes coop or tdm", false;
        set["MultiplayerManager.gameType"] = value == "coop" ? "Coop" : "TDM";
    } else if (key == "mission") {
        if (!number(1, 6, n)) return false;
        // Stores the parsed number rather than the text typed, so "03" becomes "3".
        set["MultiplayerManager.mission"] = std::to_string(n);
    } else if (key == "port") {
        if (!number(0, 65535, n)) return false;
        set["MultiplayerManager.serverPort"] = std::to_string(n);
    } else if (key == "server-id") {
        if (!number(0, 1 << 30, n)) return false;
        set["MultiplayerManager.serverId"] = std::to_string(n);
    } else if (key == "web") {
        if (value.empty()) return error = "web takes the web service's address", false;
        // Guarantees the final slash of a base address. --db-address writes the same key with its
        // text unchanged, so whichever of the two comes later on the command line wins.
        set["PlayerSettings.db_Address"] = value.back() == '/' ? value : value + "/";
    } else if (key == "secret") {
        // The message tells the rule without quoting the value, so a mistyped secret does not end
        // up in the error output.
        if (value.empty() || value.find_first_of(" \t\r\n") != std::string::npos)
            return error = "secret takes the server's secret (no spaces)", false;
        set["MasterServerTools.serverSecret"] = value;
    } else {
        return error = "unknown setting " + key, false;
    }
    return true;
}

// key=value lines; blank lines and lines starting with # are skipped.
bool readServerConfig(const std::string& file, Options& options, std::string& error) {
    std::ifstream in(file);
    if (!in) return error = "cannot read settings file " + file, false;
    std::string line;
    // Lines are counted from 1 for the error messages. Reading stops at the first bad line, and
    // settings from the lines before it are already in options by then; parse fails as a whole, so
    // main never uses them.
    for (int number = 1; std::getline(in, line); ++number) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        // Splits at the first '=', so a value may hold more of them: "secret=a=b" gives the key
        // secret and the value a=b.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return error = file + ":" + std::to_string(number) + ": expected key=value", false;
        // Lets "port = 7000" read as port and 7000. A text of blanks alone gives an empty string;
        // without that case substr would be called with npos and throw.
        auto trim = [](std::string s) {
            const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        std::string why;
        if (!serverSetting(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), options, why))
            return error = file + ":" + std::to_string(number) + ": " + why, false;  // never echoes the value
    }
    return true;
}

// An option that shapes the world (its folders, seed, screen and scene settings); NotThisKind
// for the others. `nextValue` reads the option's value.
enum class Parsed { NotThisKind, Done, Failed };
Parsed parseWorldOption(const std::string& option, const std::function<bool(std::string&)>& nextValue, Options& options,
                        std::string& error) {
    std::string text;
    if (option == "--data-dir") {
        if (!nextValue(text)) return Parsed::Failed;
        options.config.dataDir = text;
    } else if (option == "--assets") {
        if (!nextValue(text)) return Parsed::Failed;
        options.config.assetDir = text;
    } else if (option == "--seed") {
        if (!nextValue(text)) return Parsed::Failed;
        char* end = nullptr;
        options.config.seed = std::strtoull(text.c_str(), &end, 10);
        if (!end || *end) return error = "--seed takes a whole number", Parsed::Failed;
    } else if (option == "--screen") {
        if (!nextValue(text)) return Parsed::Failed;
        int width = 0, height = 0;
        char x = 0;
        std::istringstream s(text);
        // All of the text must be used up. In "1280x720" reading the height runs into the end,
        // which sets eof; in "1280x720p" it stops at the p, eof stays unset and the size is
        // refused.
        if (!(s >> width >> x >> height) || x != 'x' || width <= 0 || height <= 0 || !s.eof())
            return error = "--screen takes WxH", Parsed::Failed;
        options.config.screenWidth = width;
        options.config.screenHeight = height;
    } else if (option == "--dpi") {
        if (!nextValue(text)) return Parsed::Failed;
        char* end = nullptr;
        options.config.dpi = std::strtof(text.c_str(), &end);
        if (!end || *end || options.config.dpi < 0) return error = "--dpi takes a density of 0 or more", Parsed::Failed;
    } else if (option == "--db-address") {
        if (!nextValue(text)) return Parsed::Failed;
        options.config.sceneOverrides["PlayerSettings.db_Address"] = text;
    } else if (option == "--game" || option == "--mission" || option == "--port" || option == "--server-id" ||
               option == "--web" || option == "--secret") {
        if (!nextValue(text)) return Parsed::Failed;
        // Dropping the two dashes gives the key a settings file uses, so flags and files share one
        // set of checks. The dashes are put back in front of the error: "port takes ..." becomes
        // "--port takes ...".
        if (!serverSetting(option.substr(2), text, options, error)) return error = "--" + error, Parsed::Failed;
    } else if (option == "--config") {
        // The file is applied at its place among the options, one key at a time. With port=8000 in
        // the file, "--port 7000 --config FILE" gives 8000 and "--config FILE --port 7000" gives
        // 7000.
        if (!nextValue(text) || !readServerConfig(text, options, error)) return Parsed::Failed;
    } else if (option == "--set") {
        if (!nextValue(text)) return Parsed::Failed;
        const size_t eq = text.find('=');
        // The dot must stand before the '='. In "speed=1.5" the dot is at 7 and the '=' at 5, so
        // it is refused; with no dot at all find gives npos, which is greater than eq and is
        // refused as well. Whether the type and field exist is checked later by
        // overridesNameRealFields.
        if (eq == std::string::npos || text.find('.') > eq) return error = "--set takes Type.field=VALUE", Parsed::Failed;
        options.config.sceneOverrides[text.substr(0, eq)] = text.substr(eq + 1);
    } else {
        return Parsed::NotThisKind;
    }
    return Parsed::Done;
}

// FILE or FILE:INDEX (a collection's face); a path may hold ':' itself.
void parseFont(std::string text, Options& options) {
    // Looks at the last colon and takes it as the index mark only if a whole number fills the
    // rest. "a.ttc:2" gives file a.ttc and index 2; in "/x:old/a.ttf" the rest is not a number, so
    // the whole text stays the path. A colon at the very end also stays in the path.
    const size_t colon = text.rfind(':');
    char* end = nullptr;
    if (colon != std::string::npos && colon + 1 < text.size() && (std::strtol(text.c_str() + colon + 1, &end, 10), !*end)) {
        // The index must be read before resize cuts it off the text.
        options.fontIndex = std::atoi(text.c_str() + colon + 1);
        text.resize(colon);
    }
    options.fontFile = text;
}

// Works from left to right and stops at the first bad option with error set. The defaults go in
// first so that options can replace them, and parseWorldOption sees each option before the chain
// below does.
bool parse(int argc, char** argv, Options& options, std::string& error) {
    options.config.assetDir = KORVANE_ASSET_DIR;
    options.config.dataDir = defaultDataDir();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it and the value is
        // not read as an option. What follows is taken whatever it looks like, even if it starts
        // with dashes.
        const std::function<bool(std::string&)> nextValue = [&](std::string& out) {
            if (i + 1 >= argc) return error = option + " needs a value", false;
            out = argv[++i];
            return true;
        };
        if (const Parsed parsed = parseWorldOption(option, nextValue, options, error); parsed != Parsed::NotThisKind) {
            if (parsed == Parsed::Failed) return false;
            continue;
        }
        std::string text;
        if (option == "--headless") options.headless = true;
        else if (option == "--server") options.server = options.headless = true;
        else if (option == "--exec") {
            if (!nextValue(text)) return false;
            // The newline keeps the last command of one piece from running into the first of the
            // next: two --exec options "a" and "b" give "a\nb\n".
            options.script += text + "\n";
            options.hasScript = true;
        } else if (option == "--script") {
            if (!nextValue(text)) return false;
            std::ifstream in(text);
            if (!in) return error = "cannot read script " + text, false;
            std::stringstream s;
            s << in.rdbuf();
            options.script += s.str() + "\n";
            options.hasScript = true;
        } else if (option == "--pictures") {
            if (!nextValue(text)) return false;
            options.pictureDir = text;
        } else if (option == "--font") {
            if (!nextValue(text)) return false;
            parseFont(text, options);
        } else if (option == "--metrics-port") {
            if (!nextValue(text)) return false;
            char* end = nullptr;
            const long port = std::strtol(text.c_str(), &end, 10);
            // Without the empty test, "" would be read as port 0, which asks for a free port.
            if (text.empty() || *end || port < 0 || port > 65535)
                return error = "--metrics-port takes a whole number from 0 to 65535", false;
            options.operations.metricsPort = static_cast<int>(port);
        } else if (option == "--metrics-address") {
            if (!nextValue(options.operations.metricsAddress)) return false;
        } else if (option == "--agones") {
            const auto port = engine::ops::AgonesClient::portFromEnvironment();
            if (!port) return error = "AGONES_SDK_HTTP_PORT is not a port number", false;
            options.operations.agones = true;
            options.operations.agonesPort = *port;
        } else if (option == "--vsync") {
            options.vsync = true;
        } else if (option == "--pace") {
            if (!nextValue(text)) return false;
            char* end = nullptr;
            options.pace = std::strtod(text.c_str(), &end);
            // The range is written as a negated "within" test because strtod accepts "nan", for
            // which every comparison is false; a plain "below or above" test would let it through.
            // The lower limit also keeps runRealTime from dividing by zero.
            if (text.empty() || !end || *end || !(options.pace >= 0.1 && options.pace <= 100))
                return error = "--pace takes a number from 0.1 to 100", false;
        } else if (option == "--controls") {
            if (!nextValue(options.controls)) return false;
        } else if (option == "--headless-fallback") {
            options.headlessFallback = true;
        } else if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            return error = "unknown option " + option, false;
        }
    }
    // Done after the loop, so --server wins over a --set of the same field wherever that stands on
    // the command line.
    if (options.server) options.config.sceneOverrides["PlayerSettings.isServer"] = "true";
    return true;
}

// Runs frames at the real frame rate until a signal or a quit; with a pace above 1 the frames
// come that many times faster and each advances the game by the real time since the last
// one times the pace, so the whole game runs faster (a test's whole match in less time).
int runRealTime(engine::World& world, game::ServerOperations* operations = nullptr, double pace = 1) {
    using clock = std::chrono::steady_clock;
    // The time base of the loop: last is the start of the previous frame, not its end, so a
    // frame's own work counts towards the interval to the next one.
    auto last = clock::now();
    while (!gStop && !world.app().quitRequested) {
        // Read again for each frame, so a change of the target by the game takes effect at the
        // next one. A target of zero or less means 60.
        const int fps = world.app().targetFrameRate > 0 ? world.app().targetFrameRate : 60;
        // At 60 frames a second and pace 4 the gap is 1000000 / 240, about 4166 microseconds. The
        // measured gap times 4 then gives the world its usual step of about 16.7 ms.
        const auto next = last + std::chrono::microseconds(static_cast<long>(1000000 / (fps * pace)));
        std::this_thread::sleep_until(next);
        const auto now = clock::now();
        // Uses the time that really passed, not the planned interval. After a slow frame
        // sleep_until returns at once and the next step is longer; missed frames are not made up.
        world.frame(std::chrono::duration<double>(now - last).count() * pace);
        // Reports how long world.frame took in real seconds, without the sleep and without the
        // pace.
        if (operations) operations->afterFrame(std::chrono::duration<double>(clock::now() - now).count());
        last = now;
    }
    return 0;
}

// One whole line at a time on standard error, from any thread.
void logLine(const std::string& line) {
    // One mutex for all callers, created at the first call; C++ makes that first creation of a
    // local static thread-safe.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cerr << line + "\n" << std::flush;
}

// Where the build's picture generator writes: <build>/generated/pictures beside <build>/apps.
std::filesystem::path defaultPictureDir() {
    if (const char* d = std::getenv("KORVANE_PICTURES"); d && *d) return d;
    std::error_code ec;
    // The link names the running program, so the result does not depend on the working directory.
    // With ec a failed read is reported there instead of thrown, and a relative path is used.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "generated/pictures";
    // The first parent_path drops the program's name and the second its folder: /b/apps/korvane
    // leads to /b/generated/pictures.
    return exe.parent_path().parent_path() / "generated" / "pictures";
}

// The headless boot into the main menu, for a machine with no display.
int runHeadlessBoot(engine::World& world, const char* program) {
    engine::Console console(world, std::cout, std::cerr);
    const double limit = 10;
    int frames = 0;
    // At most 10 * 60 = 600 frames, each a fixed 1/60 s of game time with no sleep between them,
    // so a boot that hangs in some scene still ends, with status 1.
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

// Every override must name a real field, or the player would never learn it was ignored.
bool overridesNameRealFields(const engine::WorldConfig& config, const engine::Registry& registry) {
    // Splits each key at its first dot and looks up the type, then the field. main calls this
    // after configureControls, so it checks the map as that call left it. The first unknown name
    // ends the check.
    for (auto& [key, text] : config.sceneOverrides) {
        const std::string type = key.substr(0, key.find('.')), field = key.substr(key.find('.') + 1);
        const engine::ComponentType* t = registry.find(type);
        if (!t || !t->findField(field)) {
            std::cerr << "korvane: --set " << key << ": no such scene setting\n";
            return false;
        }
    }
    return true;
}

// The game window, the renderer that draws at the end of every frame, and the real input.
struct GameWindow {
    // The order of the members matters: they are destroyed from last to first, so the input and
    // the renderer go before the app they were set up with.
    std::unique_ptr<engine::SdlApp> app;
    std::unique_ptr<engine::GlRenderer> renderer;
    std::unique_ptr<engine::SdlInput> input;
};

// Opens the window for a run that is not headless. False when the run must end (status 1);
// with no display and --headless-fallback, true with `noDisplay` set and no window.
bool openWindow(const Options& options, engine::World& world, const char* program, GameWindow& window, bool& noDisplay) {
    std::string error;
    engine::WindowSettings ws;
    ws.title = "Korvane";
    ws.width = options.config.screenWidth;
    ws.height = options.config.screenHeight;
    ws.vsync = options.vsync;
    ws.openUrls = !options.hasScript;  // a scripted run only records the pages the game opens
    window.app = engine::SdlApp::open(ws, error);
    if (!window.app) {
        std::cerr << "korvane: " << error << "\n"
                  << "  the game needs a display for its window (an X or Wayland session, or Xvfb:\n"
                  << "  xvfb-run -a " << program << "); without one, run it headless:\n  " << program
                  << " --headless --exec \"wait 0.5; scene\"\n";
        // The fallback is refused for a scripted run because the headless boot does not run the
        // commands; ending with an error is better than dropping them silently.
        if (!options.headlessFallback || options.hasScript) return false;
        noDisplay = true;
        return true;
    }
    engine::RendererSettings rs;
    rs.pictureDir = options.pictureDir.empty() ? defaultPictureDir() : options.pictureDir;
    // The game's colours, fonts and surfaces; without them it is drawn plain.
    if (std::string lookError; !engine::loadLook(options.config.assetDir / "look.json", rs.look, lookError))
        std::cerr << "korvane: " << lookError << ": drawn in plain colours\n";
    rs.fontFile = options.fontFile;
    rs.fontIndex = options.fontIndex;
    window.renderer = engine::GlRenderer::create(rs, error);
    if (!window.renderer) {
        std::cerr << "korvane: the renderer cannot start: " << error << "\n";
        // The fallback covers a missing window only: once a window is open, a renderer that cannot
        // start ends the run.
        return false;
    }
    for (const std::string& w : window.renderer->warnings()) std::cerr << "korvane: " << w << "\n";
    window.app->syncApplication(world.app());
    window.input = std::make_unique<engine::SdlInput>(world.part<engine::Input>());
    // Passes the size in window units and the size in pixels, since the two can differ on a
    // high-density display.
    window.input->setSizes(ws.width, ws.height, window.app->drawableWidth(), window.app->drawableHeight());
    // Holds a reference to the caller's GameWindow, which must therefore stay in place while
    // events are pumped. window.input is already set here, before the first event can arrive.
    window.app->addEventHandler([&window](const SDL_Event& e) { window.input->handle(e); });
    engine::addFrameStatsKey(*window.app, *window.renderer);
    // Shows the drawn frame, then gathers events, then passes the input to the game, so what the
    // player did is ready for the next frame. The callback keeps references to window and world.
    window.renderer->attach(world, [&window, &world] {
        window.app->swap();
        window.app->pumpEvents(world.app());
        game::syncSdlInput(world, *window.input);
    });
    return true;
}

// Runs the console commands of --exec and --script; with a window, `screenshot` saves frames.
int runScript(const std::string& script, engine::World& world, GameWindow& window) {
    engine::Console console(world, std::cout, std::cerr);
    // Without a renderer the command is not added, since its body uses the renderer unchecked.
    if (window.renderer) {
        // Saves the next drawn frame: the command draws it, so the file exists after it.
        console.extraCommands["screenshot"] = [&](const std::vector<std::string>& args, std::string& err) {
            if (args.size() != 1) return err = "usage: screenshot FILE", false;
            // The request must come before the frame: it marks the next frame drawn, and
            // runFrames(1) then draws that frame before the command returns.
            window.renderer->screenshotNextFrame(args[0]);
            console.runFrames(1);
            if (window.renderer->screenshotError() && !window.renderer->screenshotError()->empty())
                return err = *window.renderer->screenshotError(), false;
            return true;
        };
    }
    const int status = console.run(script);
    // Only after console.run has returned, because the screenshot command still uses the renderer
    // until then.
    window.renderer.reset();
    return status;
}

// A headless game or a dedicated server, in real time until a signal or a quit.
int runHeadlessRealTime(const Options& options, engine::World& world) {
    std::unique_ptr<game::ServerOperations> operations;
    // A negative metricsPort means no metrics, while 0 is a real request for a free port. When
    // neither metrics nor Agones is wanted, operations stays null and the loop skips its per-frame
    // report.
    if (options.server && (options.operations.metricsPort >= 0 || options.operations.agones)) {
        operations = std::make_unique<game::ServerOperations>(world, options.operations, logLine);
        std::string error;
        // A failed start ends the program before the first real-time frame, with a status of its
        // own that a supervisor can tell from other failures.
        if (!operations->start(&error)) {
            logLine("server: " + error);
            return static_cast<int>(game::ServerExit::CannotListen);
        }
    }
    int status = runRealTime(world, operations.get(), options.pace);
    // A server that has just ended a game lets its players have the game's last calls (its end
    // among them) before the program goes.
    world.part<engine::Network>().finishClosing(2);
    // A dedicated server ends with the status of its reason (docs/operations.md).
    if (const auto* m = world.findComponent<game::MultiplayerManager>(); m && m->exitStatus != 0) status = m->exitStatus;
    else if (options.server && gStop) std::cerr << "korvane: server: stopped by a signal\n";
    // Comes last so that it gets the final status, after the network has closed and the game's own
    // exit status has been taken over.
    if (operations) operations->finish(status);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parse(argc, argv, options, error)) {
        std::cerr << "korvane: " << error << "\n" << kUsage;
        return 2;
    }
    // Declared before the world because the config, and through it the world, is given a pointer
    // to it; it is therefore destroyed after the world.
    engine::Registry registry;
    engine::registerEngineTypes(registry);
    game::registerGameTypes(registry);
    options.config.registry = &registry;
    for (const std::string& m : game::configureControls(options.config, options.controls)) std::cerr << "korvane: " << m << "\n";
    if (!overridesNameRealFields(options.config, registry)) return 2;
    auto world = engine::World::create(options.config, error);
    if (!world) {
        std::cerr << "korvane: " << error << "\n";
        return 1;
    }
    world->app().headless = true;
    // Sound for every run a player hears; silence, with one line, when there is no device.
    if (!options.headless) engine::enableSdlAudio(*world, KORVANE_GENERATED_DIR);
    // Declared after the world so that it is destroyed first, as its renderer is attached to that
    // world.
    GameWindow window;
    bool noDisplay = false;
    if (!options.headless && !openWindow(options, *world, argv[0], window, noDisplay)) return 1;
    // The window, renderer and input are in place before the first scene loads.
    if (!world->loadScene(0, error)) {
        std::cerr << "korvane: " << error << "\n";
        return 1;
    }
    // Until this point a signal has its default effect and ends the program at once; from here on
    // it only asks the loop to stop.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // A script comes before the other runs, so --exec together with --server runs the commands and
    // not the server's real-time loop.
    if (options.hasScript) return runScript(options.script, *world, window);
    if (window.app) {
        // Passes neither operations nor pace, so the windowed game runs at normal speed whatever
        // --pace says.
        const int status = runRealTime(*world);
        for (const std::string& w : window.renderer->warnings()) std::cerr << "korvane: " << w << "\n";
        return status;
    }
    if (options.server || options.headless) return runHeadlessRealTime(options, *world);
    if (noDisplay) std::cout << "korvane: no display for the game window; running the headless boot.\n";
    // Reached only when openWindow returned true without a window, that is, with
    // --headless-fallback and no display.
    return runHeadlessBoot(*world, argv[0]);
}
