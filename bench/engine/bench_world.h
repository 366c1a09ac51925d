#pragma once
// A headless game world for the benchmarks: the engine's and the game's types, an asset folder
// (the game's own unless told another), scene overrides, and a data folder of its own that goes
// with it. Build position 0 is loaded as a launch does; bootToMenu runs the boot into the menu.
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "game/register.h"

namespace bench {

inline const engine::Registry& gameRegistry() {
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        return reg;
    }();
    return r;
}

struct BenchWorld {
    std::filesystem::path data;
    std::unique_ptr<engine::World> world;
    std::string error;

    explicit BenchWorld(const std::filesystem::path& assets = KORVANE_ASSET_DIR_FOR_BENCH,
                        std::map<std::string, std::string> overrides = {}) {
        data = std::filesystem::temp_directory_path() / ("korvane-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(data);
        engine::WorldConfig c;
        c.registry = &gameRegistry();
        c.assetDir = assets;
        c.dataDir = data;
        c.diagnosticSink = [](const std::string&) {};
        c.sceneOverrides = std::move(overrides);
        world = engine::World::create(c, error);
        if (world && !world->loadScene(0, error)) world.reset();
    }
    // Runs the boot until the main menu is in; false (world gone, error set) if it never is.
    bool bootToMenu() {
        for (int i = 0; world && i < 600 && world->sceneName() != "MainMenu"; ++i) world->frame(1.0 / 60);
        if (world && world->sceneName() == "MainMenu") return true;
        if (world) error = "the boot never reached the main menu";
        world.reset();
        return false;
    }
    ~BenchWorld() {
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;
};

}  // namespace bench
