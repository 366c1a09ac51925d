// Mission wins and achievements, kept in the store and reconciled with the game service.
#include <gtest/gtest.h>

#include "engine/platform/game_services.h"
#include "engine/prefs/prefs_store.h"
#include "support.h"

using namespace game_tests;

namespace {
// Picks out the achievement reports from the log in the order they were made, so tests can compare
// both content and count.
std::vector<std::string> achievementReports(TestWorld& w) {
    std::vector<std::string> out;
    for (auto& r : w->log().records())
        if (r.rfind("achievement ", 0) == 0) out.push_back(r);
    return out;
}
// Boots and lets the delayed progress load run.
void bootAndLoadProgress(TestWorld& w) {
    w.bootToMenu();
    // The load happens between 1.6 and 1.8 seconds after the boot, as the test of the delay below
    // pins down; a shorter wait would read every mission as not won.
    w.run("wait 1.8");
}
}  // namespace

// Missions are addressed by build index 3 to 8 and side 0 (Cop) or 1 (Robber), so 6 and 1 become
// level3Robber. The store is written whether or not anyone is signed in; only the report depends
// on it.
TEST(Progress, AWinIsStoredAndReportedWhenSignedIn) {
    TestWorld w(offline());
    w.bootToMenu();
    w->services().setUser("gs-1", "Ana");
    w.run("call @PlayerSettings.SetLevelCompleted 6 1");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get level3Robber")), "1");
    EXPECT_EQ(TestWorld::trimmed(w.run("call @PlayerSettings.GetLevelCompleted 6 1")), "1");
    EXPECT_EQ(TestWorld::trimmed(w.run("call @PlayerSettings.GetLevelCompleted 6 0")), "0");
    EXPECT_EQ(achievementReports(w), std::vector<std::string>{"achievement winmuseumrobber 100"});
    w->services().signOut();
    w.run("call @PlayerSettings.SetLevelCompleted 3 0");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get level0Cop")), "1");
    EXPECT_EQ(achievementReports(w).size(), 1u);  // nobody signed in: nothing reported
    w.run("call @PlayerSettings.SetLevelCompleted 9 0; call @PlayerSettings.SetLevelCompleted 3 2");  // no such cells
    // Two wins of twelve are 16.67 percent, cut down to 16. Had the calls with index 9 or side 2
    // counted, the figure would be higher.
    EXPECT_EQ(TestWorld::trimmed(w.run("call @PlayerSettings.GetMissionsProgress")), "16");
}

// The wins are already stored before the boot, yet the getters answer from memory, which is filled
// only by the delayed load. Code that asks earlier gets 0 for a mission that was won.
TEST(Progress, UntilTheDelayedLoadEveryMissionReadsAsNotWon) {
    TestWorld w(offline());
    w.run("prefs set level0Cop int 1; prefs set level5Robber int 1; prefs set killsCompleted int 1");
    w.bootToMenu();
    EXPECT_EQ(TestWorld::trimmed(w.run("call @PlayerSettings.GetLevelCompleted 3 0")), "0");
    w.run("wait 1.6");
    EXPECT_EQ(TestWorld::trimmed(w.run("call @PlayerSettings.GetLevelCompleted 3 0")), "0");
    w.run("wait 0.2");
    EXPECT_EQ(TestWorld::trimmed(w.run("call @PlayerSettings.GetLevelCompleted 3 0")), "1");
    EXPECT_EQ(TestWorld::trimmed(w.run("call @PlayerSettings.GetLevelCompleted 8 1")), "1");
    EXPECT_EQ(w.get("@PlayerSettings.killsCompleted"), "1");
}

TEST(Progress, TheServiceListIsReconciledWithLocalWins) {
    // Each case pairs the service's list with local keys, and gives the wins, kill flag and
    // reports expected after the two are merged.
    struct Case {
        std::vector<engine::Achievement> service;
        const char* localKeys;  // set before the boot
        std::vector<std::pair<int, int>> won;
        int kills;
        std::vector<std::string> reported;
    };
    std::vector<Case> cases{
        // Only "make500kills", wherever it stands in the list, and no mission.
        {{{"winbankcop", 50, false}, {"make500kills", 100, true}}, "", {}, 1, {}},
        // A win on the service is learned; an identifier outside the table is ignored.
        {{{"winbankcop", 100, true}, {"somethingelse", 100, true}}, "", {{3, 0}}, 0, {}},
        // A local win the service lacks is reported again (the list arrives a frame later).
        {{}, "prefs set level4Robber int 1", {{7, 1}}, 0, {"achievement winnewbankrobber 100"}},
    };
    for (auto& c : cases) {
        TestWorld w(offline());
        w->services().setUser("gs-2", "Bo");
        // The list and the signed-in user must be in place before the boot, since the delayed load
        // asks for them.
        w->services().achievements = c.service;
        if (*c.localKeys) w.run(c.localKeys);
        bootAndLoadProgress(w);
        for (int level = 3; level <= 8; ++level)
            for (int side = 0; side < 2; ++side) {
                // All twelve cells are checked, not just the expected wins, so a win written to
                // the wrong mission or side also fails.
                const bool want = std::find(c.won.begin(), c.won.end(), std::pair{level, side}) != c.won.end();
                EXPECT_EQ(profile(w).GetLevelCompleted(level, side), want ? 1 : 0) << level << " " << side;
                // The store must agree with memory: a win learned from the service has to survive
                // the next start without it.
                EXPECT_EQ(w->prefs().getInt("level" + std::to_string(level - 3) + (side ? "Robber" : "Cop")), want ? 1 : 0);
            }
        EXPECT_EQ(profile(w).killsCompleted, c.kills);
        EXPECT_EQ(w->prefs().getInt("killsCompleted"), c.kills);
        // A win learned from the service is not reported back to it; only the local win that the
        // service lacked is.
        EXPECT_EQ(achievementReports(w), c.reported);
    }
}

// A failed list must not be taken for an empty one or wipe anything: the win stored as level1Cop
// is still read back as index 4, side 0.
TEST(Progress, AFailedListLoadWritesOneDiagnosticLine) {
    TestWorld w(offline());
    w->services().setUser("gs-3", "Cy");
    w->services().loadError = "timed out";
    w.run("prefs set level1Cop int 1");
    bootAndLoadProgress(w);
    const std::string log = w.run("log");
    EXPECT_NE(log.find("debug Couldn't load achievement list with error = timed out\n"), std::string::npos) << log;
    EXPECT_EQ(profile(w).GetLevelCompleted(4, 0), 1);  // local progress stays
}

TEST(Progress, PercentagesAndTheRewardGate) {
    TestWorld w(offline());
    w.bootToMenu();
    struct Kills { int kills, percent; };
    // The percentage is taken of 500 kills and cut down, so 499 gives 99 and 100 is shown only
    // when the goal is reached. Negative counts give 0 and larger ones stay at 100.
    for (auto k : {Kills{-1, 0}, {0, 0}, {250, 50}, {499, 99}, {500, 100}, {800, 100}, {-7, 0}})
        EXPECT_EQ(profile(w).GetKillsProgress(k.kills), k.percent) << k.kills;
    EXPECT_EQ(profile(w).GetMissionsProgress(), 0);
    profile(w).SetLevelCompleted(3, 0);
    // One win of twelve is 8.33 percent, cut down to 8.
    EXPECT_EQ(profile(w).GetMissionsProgress(), 8);
    for (int level = 3; level <= 8; ++level)
        for (int side = 0; side < 2; ++side) profile(w).SetLevelCompleted(level, side);
    EXPECT_EQ(profile(w).GetMissionsProgress(), 100);
    EXPECT_TRUE(profile(w).CompletedAllLevels());
    // Winning every mission is not enough for the reward; the kill achievement is needed as well.
    EXPECT_FALSE(profile(w).AchievementsCompleted());
    profile(w).killsCompleted = 1;
    EXPECT_TRUE(profile(w).AchievementsCompleted());
    w.run("call @PlayerSettings.ResetAchievements");
    EXPECT_FALSE(profile(w).AchievementsCompleted());
    EXPECT_EQ(profile(w).GetMissionsProgress(), 0);
    // The fallback of -1 separates a key that was reset to 0 from one that is absent, so the reset
    // has to write zeros and not just delete the keys.
    EXPECT_EQ(w->prefs().getInt("level5Robber", -1), 0);
    EXPECT_EQ(w->prefs().getInt("killsCompleted", -1), 0);
}
