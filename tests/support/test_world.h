#pragma once
// A headless world for tests: seeded, with its own data folder that goes when the test ends.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/console/console.h"
#include "engine/core/world.h"

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct TestWorldOptions {
    std::filesystem::path assetDir = KORVANE_ASSET_DIR;
    std::filesystem::path dataDir;           // empty: a fresh temporary folder
    std::uint64_t seed = 1;
    int screenWidth = 1280, screenHeight = 720;
    float dpi = 0;
    std::map<std::string, std::string> overrides;
    bool loadFirstScene = true;
    const engine::Registry* registry = nullptr;  // the game's types when not set
    std::function<std::int64_t()> wallClock;
};

class TestWorld {
public:
    explicit TestWorld(TestWorldOptions options = {});
    engine::World& operator*() { return *world_; }
    engine::World* operator->() { return world_.get(); }
    engine::World& world() { return *world_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    // Runs console commands; returns what they printed, and fails the test on an error.
    std::string run(const std::string& script);
    // Runs console commands expecting them to fail; returns the error text.
    std::string runFailing(const std::string& script);
    void frames(int n);
    std::string get(const std::string& path) { return trimmed(run("get " + path)); }
    static std::string trimmed(std::string s);
    // Drives the boot until "MainMenu" has loaded and started.
    void bootToMenu();

    static const engine::Registry& registry();

private:
    std::unique_ptr<TempDir> temp_;
    std::filesystem::path dataDir_;
    std::unique_ptr<engine::World> world_;
};

}  // namespace testing_support
