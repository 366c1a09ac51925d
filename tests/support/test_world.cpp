#include "support/test_world.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <thread>

#include "game/register.h"
#include "engine/engine.h"

namespace testing_support {

namespace {
// A failed ASSERT inside a helper (a boot, a join) returns from the helper only, and the test
// would go on from a state it never reached. Every test program that links this file ends the
// test there instead: the failure is recorded already, and GoogleTest takes this exception as
// the end of the test. Only on the main thread: a worker thread's failure stays where it is.
class EndTestOnFatalFailure final : public testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (result.type() == testing::TestPartResult::kFatalFailure && std::this_thread::get_id() == main_)
            throw testing::AssertionException(result);
    }

private:
    std::thread::id main_ = std::this_thread::get_id();
};
const bool kEndTestOnFatalFailure = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EndTestOnFatalFailure);
    return true;
}();
}  // namespace

TempDir::TempDir() {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        auto p = std::filesystem::temp_directory_path() / ("korvane-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

const engine::Registry& TestWorld::registry() {
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        return reg;
    }();
    return r;
}

TestWorld::TestWorld(TestWorldOptions o) {
    if (o.dataDir.empty()) {
        temp_ = std::make_unique<TempDir>();
        dataDir_ = temp_->path();
    } else {
        dataDir_ = o.dataDir;
    }
    engine::WorldConfig c;
    c.registry = o.registry ? o.registry : &registry();
    c.wallClock = o.wallClock;
    c.assetDir = o.assetDir;
    c.dataDir = dataDir_;
    c.seed = o.seed;
    c.screenWidth = o.screenWidth;
    c.screenHeight = o.screenHeight;
    c.dpi = o.dpi;
    c.sceneOverrides = o.overrides;
    c.diagnosticSink = [](const std::string&) {};
    std::string error;
    world_ = engine::World::create(c, error);
    if (!world_) throw std::runtime_error(error);
    if (o.loadFirstScene && !world_->loadScene(0, error)) throw std::runtime_error(error);
}

std::string TestWorld::trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

std::string TestWorld::run(const std::string& script) {
    std::ostringstream out, err;
    engine::Console console(*world_, out, err);
    const int status = console.run(script);
    EXPECT_EQ(status, 0) << "script: " << script << "\nerror: " << err.str();
    return out.str();
}

std::string TestWorld::runFailing(const std::string& script) {
    std::ostringstream out, err;
    engine::Console console(*world_, out, err);
    EXPECT_NE(console.run(script), 0) << "script should have failed: " << script;
    return err.str();
}

void TestWorld::frames(int n) {
    for (int i = 0; i < n; ++i) world_->frame(1.0 / 60.0);
}

void TestWorld::bootToMenu() {
    for (int i = 0; i < 600 && world_->sceneName() != "MainMenu"; ++i) frames(1);
    frames(1);  // its behaviours start
    ASSERT_EQ(world_->sceneName(), "MainMenu");
}

}  // namespace testing_support
