// Starting a mission from the menu: locks, sides and the start button's label.
#include <gtest/gtest.h>

#include "support.h"
#include "support/log_records.h"

using namespace game_tests;

namespace {
// Keeps only the ad entries of the log, so a comparison with the result ignores other records but
// still fails on an extra, absent or reordered ad.
std::string adRecords(TestWorld& w) { return testing_support::recordsStartingWith(w->log(), "ad "); }
// The start button and the lock live on the mission-select screen.
void openMissions(TestWorld& w) { w.run("call @MainMenu.HideMenu 0; call @MainMenu.ShowMenu 1; wait 1"); }
}  // namespace

TEST(MainMenu, ALockedMissionIsRefusedAndTheLabelComesBackAfterTwoSeconds) {
    TestWorld w(offline());
    w.bootToMenu();
    openMissions(w);
    // The frame lets the menu react to the fields set through the console before the lock is read.
    w.run("set @MainMenu.mission 2; set @MainMenu.team 1; frames 1");
    EXPECT_EQ(w.get("@MainMenu.missionslock.active"), "true");
    w.run("click @MainMenu.startButton");
    EXPECT_EQ(w.get("@MainMenu.startButton.text"), "请先解锁对应地图!");
    EXPECT_EQ(w.get("@MainMenu.startButton.color"), "1 0 0 1");
    // The two waits bracket the two seconds: the refusal must still show at 1.9 and be gone by
    // 2.1.
    w.run("wait 1.9");
    EXPECT_EQ(w.get("@MainMenu.startButton.text"), "请先解锁对应地图!");
    w.run("wait 0.2");
    EXPECT_EQ(w.get("@MainMenu.startButton.text"), "开始游戏");
    EXPECT_EQ(w.get("@MainMenu.startButton.color"), "1 1 1 1");
    EXPECT_EQ(w->sceneName(), "MainMenu");
}

TEST(MainMenu, StoredUnlocksOpenMissionsInOrder) {
    TestWorld w(offline());
    // Written before the boot, so the value is already stored when the menu starts. A stored 3
    // opens missions 1 to 3 and leaves 4 to 6 locked.
    w.run("prefs set lockmission int 3");
    w.bootToMenu();
    openMissions(w);
    for (int mission = 1; mission <= 6; ++mission) {
        w.run("set @MainMenu.mission " + std::to_string(mission) + "; frames 1");
        EXPECT_EQ(w.get("@MainMenu.missionslock.active"), mission <= 3 ? "false" : "true") << mission;
        // The lock picture and the method's answer are checked for the same mission, so the two
        // cannot drift apart unnoticed.
        EXPECT_EQ(TestWorld::trimmed(w.run("call @MainMenu.MissionUnlocked")), mission <= 3 ? "true" : "false") << mission;
    }
}

TEST(MainMenu, WithNoSideTheAdsAreStillRequestedBeforeTheRefusal) {
    TestWorld w(offline());
    w.bootToMenu();
    openMissions(w);
    // Drops what the boot and the opened screen logged, since the match below is exact.
    w->log().clear();
    w.run("click @MainMenu.startButton; frames 1");
    EXPECT_EQ(adRecords(w), "ad ADShowNative 108\nad ADInterstitial flag\n");
    EXPECT_EQ(w.get("@MainMenu.startButton.text"), "请选择你的阵营!");
    // Longer than the two seconds after which the locked-mission message gives way to the normal
    // label.
    w.run("wait 3");
    EXPECT_EQ(w.get("@MainMenu.startButton.text"), "请选择你的阵营!");  // it stays until a side is chosen
    EXPECT_EQ(w->sceneName(), "MainMenu");
}

TEST(MainMenu, AChosenSideLoadsTheMission) {
    // The side is the number put into the menu's team field, and team is the name it must turn
    // into: 1 gives SWAT, 2 gives ROBBER.
    struct Case { int mission, side; const char* scene; const char* team; };
    // The first element has to spell out Case, because the bare braces after it give the compiler
    // no type to deduce.
    for (auto c : {Case{6, 2, "Bet Robbery", "ROBBER"}, {1, 1, "Bank Robbery", "SWAT"}, {4, 2, "Museum Robbery", "ROBBER"}}) {
        TestWorld w(offline());
        w.run("prefs set lockmission int 6");
        w.bootToMenu();
    openMissions(w);
        w.run("set @MainMenu.mission " + std::to_string(c.mission) + "; set @MainMenu.team " + std::to_string(c.side));
        w.run("click @MainMenu.startButton");
        EXPECT_EQ(w.get("@Loading.showLoading"), "true");
        w.frames(1);
        EXPECT_EQ(w->sceneName(), c.scene);
        EXPECT_EQ(w.get("/Loading/Screen.active"), "true");  // drawn over the frame of the load
        w.frames(1);
        EXPECT_EQ(w.get("/Loading/Screen.active"), "false");  // and gone once the mission is in
        EXPECT_EQ(w.get("@PlayerSettings.team"), c.team);
    }
}

TEST(MainMenu, ASeventhMissionIsRefused) {
    TestWorld w(offline());
    // With 7 stored the lock does not stop mission 7, so the refusal seen is the failure text and
    // not the locked-mission one.
    w.run("prefs set lockmission int 7");
    w.bootToMenu();
    openMissions(w);
    w.run("set @MainMenu.mission 7; set @MainMenu.team 1; click @MainMenu.startButton; frames 1");
    EXPECT_EQ(w.get("@MainMenu.startButton.text"), "任务失败!");
    EXPECT_EQ(w->sceneName(), "MainMenu");
}

TEST(MainMenu, ReturningToTheMenuReloadsTheStoredSettings) {
    TestWorld w(offline());
    w.bootToMenu();
    openMissions(w);
    // The 3 is set on the live settings only, not with a prefs command, so coming back to the menu
    // must replace it.
    w.run("set @PlayerSettings.difficulty 3; load Bank Robbery; load MainMenu");
    EXPECT_EQ(w.get("@PlayerSettings.difficulty"), "2");
}
