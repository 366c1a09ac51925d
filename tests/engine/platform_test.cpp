// The platform stand-ins record what the game asked for and keep their state in files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/platform/ad_bridge.h"
#include "engine/platform/game_services.h"
#include "engine/platform/notifications.h"
#include "support/recorder.h"
#include "support/test_world.h"

using namespace engine;
using testing_support::TempDir;
using testing_support::TestWorld;

namespace {
// Worlds made from the same TempDir share their state files, which is how the tests below imitate
// quitting and starting again.
testing_support::TestWorldOptions in(const TempDir& dir) {
    testing_support::TestWorldOptions o;
    o.assetDir = KORVANE_TEST_ASSETS;
    o.registry = &testing_support::engineTestRegistry();
    o.dataDir = dir.path();
    // The clock stands still, so a time given as now plus 60 is still exactly 60 ahead when it is
    // logged.
    o.wallClock = [] { return std::int64_t{1'800'000'000}; };
    return o;
}
}  // namespace

TEST(AdBridge, RecordsEachFormAndCompletesAtTheNextFrame) {
    TempDir dir;
    TestWorld w(in(dir));
    std::vector<bool> results;
    w->ads().show("ADShowNative", std::string("102"));
    w->ads().show("ADInterstitial", std::nullopt, true);
    w->ads().show("ADShowNative", std::string("101"), true);
    // Makes the reward video below end early, so its callback gets false.
    w->ads().rewardVideoCompletes = false;
    w->ads().showRewardVideo("Reward", std::string("Unlock"), true, [&](bool ok) { results.push_back(ok); });
    // Only a reward video can end early: any other placement reports that it finished.
    w->ads().show("Banner", std::nullopt, false, [&](bool ok) { results.push_back(ok); });
    // No callback may run inside the call that asked for the ad; the results arrive with the next
    // frame.
    EXPECT_TRUE(results.empty());
    w.frames(1);
    // Callbacks come in the order of the requests: the reward video first, then the banner.
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    // Each request logs one line: the placement, its argument if given, and "flag" if the boolean
    // was true. So "Reward" with "Unlock" and true gives "ad Reward Unlock flag".
    EXPECT_EQ(w.run("log"), "ad ADShowNative 102\nad ADInterstitial flag\nad ADShowNative 101 flag\nad Reward Unlock flag\nad Banner\n");
}

TEST(GameServices, StateAndAchievementsOutliveTheRun) {
    TempDir dir;
    {
        // The inner scope closes the first world before the second opens the same folder.
        TestWorld w(in(dir));
        w->services().setUser("g123", "Ana");
        w->services().reportProgress("winbankcop", 100);
        w.frames(1);
    }
    TestWorld again(in(dir));
    EXPECT_TRUE(again->services().isSignedIn());
    EXPECT_EQ(again.get("@GameServices.userId"), "g123");
    ASSERT_EQ(again->services().achievements.size(), 1u);
    // Only a progress of 100 was reported; the completed flag follows from it and has been kept
    // too.
    EXPECT_TRUE(again->services().achievements[0].completed);

    bool failed = false;
    std::string error;
    // With an error text set, the callback gets a null list and that text, so a caller has to
    // check the list before using it.
    again->services().loadError = "network down";
    again->services().loadAchievements([&](const std::vector<Achievement>* list, const std::string& e) {
        failed = list == nullptr;
        error = e;
    });
    // The callback writes to locals of this test, so it has to run before they go out of scope;
    // this frame delivers it.
    again.frames(1);
    EXPECT_TRUE(failed);
    EXPECT_EQ(error, "network down");
}

// Whatever changes a stand-in's state (a method, or a field set directly as the console sets
// it) reaches its file at the end of that frame; a frame that changed nothing writes nothing.
TEST(StandIns, EachChangeReachesTheFileAtTheEndOfItsFrameAndOnlyAChangeIsWritten) {
    TempDir dir;
    TestWorld w(in(dir));
    w->services().setUser("g1", "Ana");
    w->services().reportProgress("winbankcop", 40);
    // Lets the first state settle into its file, so that the first round below starts with nothing
    // left to write.
    w.frames(1);
    const auto services = dir.path() / "game_services.json", ads = dir.path() / "ad_bridge.json";
    auto read = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // One change, the file it belongs in, and a piece of text that file has to hold afterwards.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::filesystem::path file;
        std::string holds;
    };
    // The cases run in this order on one world and build on the setup: progress goes from 40 to
    // 60, a real change, and the third case sets the flag on that same, still unfinished
    // achievement.
    const Case cases[] = {
        {"a field set directly", [&] { w->services().userName = "Bea"; }, services, "\"userName\": \"Bea\""},
        {"progress on a listed achievement", [&] { w->services().reportProgress("winbankcop", 60); }, services,
         "\"percentCompleted\": 60.0"},
        {"an achievement's flag", [&] { w->services().achievements[0].completed = true; }, services, "\"completed\": true"},
        {"the advertising setting", [&] { w->ads().channelInfo = "store"; }, ads, "\"channelInfo\": \"store\""},
    };
    for (const Case& c : cases) {
        // With the file gone, its absence after an idle frame proves that nothing was written.
        // Removing a file that does not exist is no error, which matters for the advertising file
        // before its first write.
        std::filesystem::remove(c.file);
        w.frames(1);
        EXPECT_FALSE(std::filesystem::exists(c.file)) << c.what << ": a frame without a change wrote the file";
        c.change();
        w.frames(1);
        // The whole file has to be back, since it was removed just before; the failure message
        // prints what it holds.
        EXPECT_NE(read(c.file).find(c.holds), std::string::npos) << c.what << ":\n" << read(c.file);
    }
}

TEST(GameServices, AnUnreadableStateFileGivesTheDefaults) {
    TempDir dir;
    // The temporary stream is closed at the end of this statement, so the broken text is on disk
    // before the world opens.
    std::ofstream(dir.path() / "game_services.json") << "{ not json";
    TestWorld w(in(dir));
    EXPECT_FALSE(w->services().isSignedIn());
    // Still available: a damaged file costs the saved user but does not switch the services off.
    EXPECT_TRUE(w->services().isAvailable());
}

TEST(Notifications, KeepsThePendingRemindersInTheDataFolder) {
    TempDir dir;
    {
        TestWorld w(in(dir));
        LocalNotification n;
        n.fireDate = w->notifications().now() + 60;
        n.alertBody = "come back";
        w->notifications().schedule(n);
        // The log gives the time left until the reminder, not the date itself.
        EXPECT_EQ(w.run("log"), "notification 60 come back\n");
    }
    // No frame ran in the first world, so the reminder has to be saved by the schedule call or
    // when the world closes, without waiting for the end of a frame.
    TestWorld again(in(dir));
    ASSERT_EQ(again->notifications().pending.size(), 1u);
    EXPECT_EQ(again.get("@Notifications.pending[0].alertBody"), "come back");
    again->notifications().cancelAll();
    EXPECT_TRUE(again->notifications().pending.empty());
}
