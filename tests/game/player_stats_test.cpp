// The player's health in a mission scene: damage, fire, regeneration by difficulty, the damage
// limit and death.
#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "support.h"
#include "support/log_records.h"

using namespace game_tests;

namespace {


// The test mission at build position 3, started, on the given difficulty.
TestWorld mission(int difficulty = 2) {
    // Difficulty is set after the boot, which loads the profile, and before the mission scene is
    // loaded.
    TestWorld w(offline());
    w.bootToMenu();
    // With no side chosen neither half of the mission runs: the player stays as placed.
    w.run("set @PlayerSettings.team NONE; set @PlayerSettings.difficulty " + std::to_string(difficulty) +
          "; load Bank Robbery; frames 1");
    return w;
}

// The console returns field values as text, so numeric comparisons with a tolerance go through
// here.
float num(const std::string& text) { return std::stof(text); }

std::string ads(TestWorld& w) { return testing_support::recordsStartingWith(w->log(), "ad "); }

}  // namespace

// Over 100 steps, health 50 becomes 53 on difficulty 1 and 52 on difficulty 2, and stays at 50 on
// difficulty 3, where there is no regeneration.
TEST(PlayerStats, RegenerationFollowsTheDifficulty) {
    struct Case { int difficulty; float perStep; };
    for (auto c : {Case{1, 0.03f}, {2, 0.02f}, {3, 0.0f}}) {
        TestWorld w = mission(c.difficulty);
        w.run("set @PlayerStats.health 50; step 100");
        EXPECT_NEAR(num(w.get("@PlayerStats.health")), 50 + 100 * c.perStep, 1e-3f) << c.difficulty;
    }
}

TEST(PlayerStats, RegenerationStopsAtFullHealthAndNeverRaisesTheDead) {
    TestWorld w = mission(1);
    w.run("set @PlayerStats.health 99.99; step 10");
    const float h = num(w.get("@PlayerStats.health"));
    EXPECT_GE(h, 100.0f);
    EXPECT_LT(h, 100.03f);  // past 100 by less than one step's gain
    w.run("call @PlayerStats.GetHit 200; step 50");
    EXPECT_EQ(w.get("@PlayerStats.health"), "0");
}

// Fire is told from other damage by the amount itself. 25.1, 25.15 and 3.1 count as fire, while
// 25.05 and 25.3 do not; 0.15 does not either, although its fraction equals that of 25.15.
// Changing a damage value by a few hundredths can therefore change the overlay.
TEST(PlayerStats, FireDamageShowsTheFlamesOverlay) {
    struct Case { const char* damage; bool fire; };
    for (auto c : {Case{"25.1", true}, {"25.15", true}, {"3.1", true}, {"25", false}, {"0.5", false},
                   {"0.15", false}, {"25.3", false}, {"25.05", false}}) {
        // A new mission for each case keeps the overlay of an earlier hit from affecting the next.
        TestWorld w = mission();
        w.run(std::string("call @PlayerStats.GetHit ") + c.damage + "; frames 1");
        EXPECT_EQ(w.get("@PlayerStats.showFlames"), c.fire ? "true" : "false") << c.damage;
        // The whole screen is covered by the matching picture.
        const std::string gui = w.run("gui");
        const std::string picture = c.fire ? "hud/flames" : "hud/blood";
        EXPECT_NE(gui.find("texture 0 0 1280 720 " + picture), std::string::npos) << c.damage << "\n" << gui;
    }
}

// hitTime is at half after one second, so it reaches zero at two. The second wait brings the total
// to 2.1 seconds, just past that point.
TEST(PlayerStats, AHitFadesOverTwoSecondsThenTheOverlayGoes) {
    TestWorld w = mission();
    w.run("call @PlayerStats.GetHit 10; wait 1");
    EXPECT_NEAR(num(w.get("@PlayerStats.hitTime")), 0.5f, 0.02f);
    w.run("wait 1.1");
    EXPECT_EQ(w.run("gui").find("hud/blood"), std::string::npos);
}

// On difficulty 2 health runs 100, 40, 60 after regeneration, then 15; on difficulty 1 it runs
// 100, 40, 70, then 25. The total stays at its starting 13 on both. On hard it collects the hits,
// 13 + 60 + 45 = 118.
TEST(PlayerStats, TheDamageLimitAppliesOnHardOnly) {
    struct Case { int difficulty; float health; const char* total; };
    // 60, then 1,000 steps of regeneration where there is any, then 45.
    for (auto c : {Case{2, 100 - 60 + 1000 * 0.02f - 45, "13"}, {1, 100 - 60 + 1000 * 0.03f - 45, "13"}, {3, 0, "118"}}) {
        TestWorld w = mission(c.difficulty);
        w.run("call @PlayerStats.GetHit 60; step 1000; call @PlayerStats.GetHit 45");
        EXPECT_NEAR(num(w.get("@PlayerStats.health")), c.health, 0.05f) << c.difficulty;
        EXPECT_EQ(w.get("@PlayerStats.totalMpDamage"), c.total) << c.difficulty;
    }
}

// Health is put back to 100 between the hits so that only the running total can kill. It reaches
// 13 + 60 + 40 = 113, which is still allowed; one more point makes 114 and kills, though health
// alone would have been 59.
TEST(PlayerStats, OnHardMoreThanAHundredPointsInAllKillsWhateverTheHealth) {
    TestWorld w = mission(3);
    w.run("call @PlayerStats.GetHit 60; set @PlayerStats.health 100; call @PlayerStats.GetHit 40");
    EXPECT_EQ(w.get("@PlayerStats.health"), "60");  // 113 in all: not past the limit
    w.run("call @PlayerStats.GetHit 1");
    EXPECT_EQ(w.get("@PlayerStats.health"), "0");
    EXPECT_EQ(w.get("@PlayerController.controllerEnabled"), "false");
}

TEST(PlayerStats, DeathEndsControlPlaysTheDeathAndAsksForTheAd) {
    TestWorld w = mission();
    // The saved controller status is set to true first, so that the false seen after the death is
    // known to come from it.
    w.run("set @PlayerSettings.tmpControllerStatus true");
    w->log().clear();
    w.run("call @PlayerStats.GetHit 150; frames 1");
    EXPECT_EQ(w.get("@PlayerStats.health"), "0");
    EXPECT_EQ(w.get("@PlayerController.controllerEnabled"), "false");
    EXPECT_EQ(w.get("@PlayerSettings.tmpControllerStatus"), "false");
    EXPECT_EQ(ads(w), "ad ADShowNative 108\n");
    EXPECT_TRUE(w->findByPath("/Player/PlayerCamera")->getComponent<engine::Animation>()->isPlaying("PlayerDie"));
    // The weapon's animations have to stop when the camera's death clip starts.
    EXPECT_FALSE(w->findByPath("/Player/PlayerCamera/WeaponsParent/WeaponAnimations")->getComponent<engine::Animation>()->isPlayingAny());

    // Dead is final: hits are ignored, and the overlay keeps its opacity.
    w->log().clear();
    // These values would move on a living player: a hit of 25.1 would turn the flames on, and
    // hitTime would lose about 0.5 over the second. The log was cleared, so a second ad request
    // would also show.
    w.run("set @PlayerStats.hitTime 0.7; call @PlayerStats.GetHit 25.1; wait 1");
    EXPECT_EQ(w.get("@PlayerStats.hitTime"), "0.7");
    EXPECT_EQ(w.get("@PlayerStats.showFlames"), "false");
    EXPECT_EQ(ads(w), "");
}

// A step is 0.02 seconds, so 100 steps take 2 off the 5.
TEST(PlayerStats, NeedHelpRunsDownByTheStep) {
    TestWorld w = mission();
    w.run("set @PlayerStats.needHelp 5; step 100");
    EXPECT_NEAR(num(w.get("@PlayerStats.needHelp")), 3, 1e-3f);
}
