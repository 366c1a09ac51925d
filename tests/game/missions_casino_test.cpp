// "Casino Robbery" on its real scene: both sides driven through the console from the menu, the
// player and the ally put where a test needs them, kills set the way a fight would leave them.
// Bot numbers, marks and routes are those of docs/levels/casino.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/navigation/navigation.h"
#include "engine/physics/physics_world.h"
#include "game/bots/ai.h"
#include "mission_support.h"

using namespace game_tests;
using namespace mission_tests;

namespace {

TestWorld inCasino(const char* side, int difficulty = 2) { return inMission("Casino Robbery", side, difficulty); }

constexpr const char* kRobber = "@CasinoRobberyRobber";
constexpr const char* kCop = "@CasinoRobberyCop";
constexpr const char* kCopObjective = "目标:\n劫匪全副武装，你的团队无法对付他们!\n通过清除赌场中的强盗来帮助您的团队.";

int soundsOn(TestWorld& w, const std::string& object) {
    const auto& records = w->log().records();
    return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const std::string& r) {
        return r.rfind("sound ", 0) == 0 && r.size() > object.size() &&
               r.compare(r.size() - object.size() - 1, std::string::npos, " " + object) == 0;
    }));
}

// The robber side with the intro skipped, the player in the casino.
TestWorld robbersInside() {
    TestWorld w = inCasino("ROBBER");
    skipIntro(w);
    return w;
}

// Player and ally deep in the vault until the loot is complete.
void robTheVault(TestWorld& w) {
    putPlayer(w, {20, 0.05f, 82});
    putAlly(w, "RobberMission", {22, 0, 82});
    w.run("step 1112");
}

}  // namespace

// ---- the robber side ------------------------------------------------------------------------

TEST(CasinoRobber, TheCameraShowsForSevenSecondsThenThePlayerEntersFacingTheCasino) {
    TestWorld w = inCasino("ROBBER");
    EXPECT_EQ(event(w, kRobber), 1);
    EXPECT_FALSE(shown(w, "/Player"));
    EXPECT_TRUE(shown(w, "/RobberMission/SecurityCamera"));
    for (int i = 0; i < 15; ++i) EXPECT_FALSE(shown(w, swat(i))) << i;
    EXPECT_TRUE(drawn(w, "Skip"));
    const int steps = stepsUntilEvent(w, kRobber, 2, 400);
    EXPECT_GE(steps, 349);  // 7 s of fixed steps
    EXPECT_LE(steps, 352);
    EXPECT_TRUE(shown(w, "/Player"));
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera"));
    EXPECT_NEAR(num(w, "/Player.transform.eulerAngles.y"), 0, 1e-3f);
    w.run("frames 1");
    EXPECT_FALSE(drawn(w, "Skip"));
    EXPECT_TRUE(drawn(w, "目标:\n您的团队控制了赌场!\n找到保险箱并尽可能多地偷走黄金!"));
    EXPECT_EQ(w.get("@PlayerStats.Team"), "ROBBER");
}

TEST(CasinoRobber, SkipBringsThePlayerInAtTheNextFixedStep) {
    TestWorld w = inCasino("ROBBER");
    w.run("step 10; click \"Skip\"");
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera"));
    w.run("step 1");
    EXPECT_EQ(event(w, kRobber), 2);
    EXPECT_TRUE(shown(w, "/Player"));
    EXPECT_FALSE(drawn(w, "Skip"));
}

TEST(CasinoRobber, AloneInTheVaultThePlayerIsRefusedAndTakesNothing) {
    TestWorld w = robbersInside();
    putPlayer(w, {20, 0.05f, 82});
    putAlly(w, "RobberMission", {6, 1, 34});  // left in the foyer
    w.run("step 300");
    EXPECT_EQ(w.get(std::string(kRobber) + ".stolenMoney"), "0");
    EXPECT_EQ(w.get(std::string(kRobber) + ".robbing"), "false");
    EXPECT_EQ(w.get("@HUD.bigInfo"), "你不能独自抢劫，呼叫你的队友");
    EXPECT_GT(num(w, "@HUD.bigInfoT"), 0);
    EXPECT_EQ(event(w, kRobber), 2);
}

TEST(CasinoRobber, TheLootIsCompleteAtTheStepThatPassesTwoMillionAndGrowsNoFurther) {
    TestWorld w = robbersInside();
    putPlayer(w, {20, 0.05f, 82});
    putAlly(w, "RobberMission", {22, 0, 82});
    w.run("step 1111");
    EXPECT_EQ(w.get(std::string(kRobber) + ".stolenMoney"), "1999800");
    EXPECT_EQ(event(w, kRobber), 2);
    EXPECT_TRUE(drawn(w, "正在抢劫!\n请稍等"));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(shown(w, swat(i)));
    w.run("step 1");
    EXPECT_EQ(w.get(std::string(kRobber) + ".stolenMoney"), "2001600");  // 1112 x 1800
    EXPECT_EQ(event(w, kRobber), 557);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(shown(w, swat(i))) << i;
    EXPECT_FALSE(shown(w, swat(3)));
    EXPECT_EQ(w.get("/RobberMission/Ally.AI.navCheckpoint"), "/Level/Marks/Stairs");
    w.run("step 50");
    EXPECT_EQ(w.get(std::string(kRobber) + ".stolenMoney"), "2001600");
    EXPECT_TRUE(drawn(w, "抢劫完毕!\n逃离银行"));
    EXPECT_TRUE(drawn(w, "目标:\n看起来你引起来防爆团的注意!\n杀了他们，逃出这里!"));
}

TEST(CasinoRobber, LeavingTheVaultStartsTheMusicAndNineShotsBeforeTheCrewIsTakenOut) {
    TestWorld w = robbersInside();
    robTheVault(w);
    ASSERT_EQ(event(w, kRobber), 557);
    // Nothing happens while both stay inside.
    w.run("step 100");
    EXPECT_EQ(event(w, kRobber), 557);
    EXPECT_EQ(w.get("/Music.AudioSource.isPlaying"), "false");
    EXPECT_EQ(soundsOn(w, "/RobberMission/Gunfire"), 0);

    putPlayer(w, {20, 0.05f, 68});  // out into the corridor
    w.run("step 1");
    EXPECT_EQ(event(w, kRobber), 4);
    EXPECT_EQ(w.get("/Music.AudioSource.isPlaying"), "true");
    EXPECT_EQ(w.get("/Music.AudioSource.clip"), "music/mission");
    EXPECT_EQ(w.get("/Music.AudioSource.volume"), "0.1");
    w.run("wait 2");
    EXPECT_EQ(soundsOn(w, "/RobberMission/Gunfire"), 9);
    EXPECT_EQ(event(w, kRobber), 5);
    EXPECT_LE(health(w, crew(4)), 0);
    for (int i : {0, 1, 2, 3, 5}) EXPECT_FALSE(shown(w, crew(i))) << i;
    EXPECT_FALSE(shown(w, "/RobberMission/Civilians"));
    EXPECT_TRUE(walking(w, swat(0)));
    EXPECT_FALSE(walking(w, swat(1)));
}

TEST(CasinoRobber, TheSwatComeInWavesAndTheLastHoldsUntilThePlayerNearsTheSteps) {
    TestWorld w = robbersInside();
    robTheVault(w);
    putPlayer(w, {20, 0.05f, 68});
    w.run("wait 2");
    ASSERT_EQ(event(w, kRobber), 5);
    struct Wave {
        int kills, event;
        std::vector<int> shownNow, sentNow;
    };
    const std::vector<Wave> waves = {
        {1, 6, {1, 2}, {1, 2}}, {3, 7, {3, 4}, {}}, {5, 8, {5, 9}, {5, 9}},
        {6, 9, {6, 7, 8}, {}},  {9, 10, {10}, {10}},
    };
    for (const Wave& wave : waves) {
        SCOPED_TRACE(wave.kills);
        w.run("set @PlayerStats.health 100; set @PlayerStats.kills " + std::to_string(wave.kills) + "; step 1");
        EXPECT_EQ(event(w, kRobber), wave.event);
        for (int i : wave.shownNow) EXPECT_TRUE(shown(w, swat(i))) << i;
        for (int i : wave.sentNow) EXPECT_TRUE(walking(w, swat(i))) << i;
    }
    EXPECT_FALSE(shown(w, swat(11)));
    // Far from the entrance steps (the corridor at the back) the next wave waits, whatever the kills.
    w.run("set @PlayerStats.kills 11; step 20");
    EXPECT_EQ(event(w, kRobber), 10);
    EXPECT_FALSE(shown(w, swat(11)));
    putPlayer(w, {6, 1.05f, 34});  // the foyer: within 15 of the steps
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kRobber), 11);
    EXPECT_TRUE(walking(w, swat(11)));
    EXPECT_TRUE(walking(w, swat(12)));
    w.run("set @PlayerStats.health 100; set @PlayerStats.kills 12; step 1");
    EXPECT_EQ(event(w, kRobber), 12);
    EXPECT_TRUE(shown(w, swat(13)));
    EXPECT_TRUE(shown(w, swat(14)));
}

TEST(CasinoRobber, FifteenKillsWinTheMission) {
    TestWorld w = robbersInside();
    w.run("set @PlayerStats.kills 15; wait 2.1");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "true");
    EXPECT_EQ(w.get("/Canvas/GameOver.active"), "false");
}

TEST(CasinoRobber, KillingASwatOfficerCountsForTheRobber) {
    TestWorld w = robbersInside();
    robTheVault(w);
    ASSERT_TRUE(shown(w, swat(0)));
    w.run("call " + swat(0) + ".AI.GetHit 120 0; step 1");
    EXPECT_EQ(w.get("@PlayerStats.kills"), "1");
}

// ---- the cop side ---------------------------------------------------------------------------

TEST(CasinoCop, TheIntroShowsTwoOfficersFallThenThePlayerEntersAndTwoRobbersAdvance) {
    TestWorld w = inCasino("SWAT");
    EXPECT_EQ(event(w, kCop), 1);
    EXPECT_FALSE(shown(w, "/Player"));
    EXPECT_TRUE(shown(w, "/CopMission/SecurityCamera"));
    for (int i = 2; i < 15; ++i) EXPECT_FALSE(shown(w, robber(i))) << i;
    EXPECT_TRUE(shown(w, robber(0)));
    EXPECT_TRUE(shown(w, robber(1)));
    w.run("step 1");
    EXPECT_EQ(w.get("/CopMission/SWATS/SWAT0.AI.shooting"), "true");

    const int toSecond = stepsUntilEvent(w, kCop, 2, 200);
    EXPECT_NEAR(toSecond, 100, 2);  // 2 s
    EXPECT_EQ(w.get("/CopMission/SWATS/SWAT1.AI.shooting"), "true");
    EXPECT_NEAR(stepsUntilEvent(w, kCop, 3, 300), 150, 2);  // 3 s
    EXPECT_LE(health(w, "/CopMission/SWATS/SWAT0"), 0);
    EXPECT_GT(health(w, "/CopMission/SWATS/SWAT1"), 0);
    EXPECT_NEAR(stepsUntilEvent(w, kCop, 4, 100), 25, 2);
    EXPECT_LE(health(w, "/CopMission/SWATS/SWAT1"), 0);
    EXPECT_NEAR(stepsUntilEvent(w, kCop, 5, 100), 25, 2);
    EXPECT_TRUE(shown(w, "/Player"));
    EXPECT_FALSE(shown(w, "/CopMission/SecurityCamera"));
    EXPECT_TRUE(walking(w, robber(0)));
    EXPECT_TRUE(walking(w, robber(1)));
    // The foyer's inner wall kept the ally out of the robbers' sight through the intro.
    EXPECT_EQ(w.get("/CopMission/Ally.AI.health"), "100");
    EXPECT_GT(soundsOn(w, "/CopMission/Gunfire"), 20);
}

TEST(CasinoCop, SkipDuringTheCameraShootsTheFirstOfficerAtTheNextStep) {
    TestWorld w = inCasino("SWAT");
    w.run("step 5; click \"Skip\"");
    EXPECT_EQ(event(w, kCop), 2);
    w.run("step 1");
    EXPECT_EQ(event(w, kCop), 3);
    EXPECT_LE(health(w, "/CopMission/SWATS/SWAT0"), 0);
    EXPECT_TRUE(shown(w, "/CopMission/SecurityCamera"));  // the one view stays until the player enters
}

TEST(CasinoCop, SkipLateInTheIntroNeverTakesItBack) {
    TestWorld w = inCasino("SWAT");
    ASSERT_GE(stepsUntilEvent(w, kCop, 3, 400), 0);
    const float fallen = health(w, "/CopMission/SWATS/SWAT0");
    w.run("click \"Skip\"");
    EXPECT_GE(event(w, kCop), 3);
    w.run("step 1");
    EXPECT_EQ(event(w, kCop), 4);
    EXPECT_EQ(health(w, "/CopMission/SWATS/SWAT0"), fallen);  // not shot a second time
}

TEST(CasinoCop, TheMusicStartsAtTheSecondKillNotAtThePlayersEntry) {
    TestWorld w = inCasino("SWAT");
    ASSERT_TRUE(skipIntroUntilEvent(w, kCop, 5));
    w.run("wait 3");
    EXPECT_EQ(w.get("/Music.AudioSource.isPlaying"), "false");
    w.run("set @PlayerStats.kills 1; wait 1");
    EXPECT_EQ(w.get("/Music.AudioSource.isPlaying"), "false");
    w.run("set @PlayerStats.kills 2; frames 1");
    EXPECT_EQ(w.get("/Music.AudioSource.isPlaying"), "true");
    EXPECT_EQ(w.get("/Music.AudioSource.clip"), "music/mission");
    EXPECT_EQ(w.get("/Music.AudioSource.volume"), "0.1");
}

TEST(CasinoCop, TheMusicStaysOffWhenTheProfileHasItOff) {
    TestWorld w = inCasino("SWAT");
    w.run("set @PlayerSettings.musicEnabled false; click \"Skip\"; step 40; set @PlayerStats.kills 2; wait 1");
    EXPECT_EQ(w.get("/Music.AudioSource.isPlaying"), "false");
}

TEST(CasinoCop, TheObjectiveStaysUntilTheSecondKillThenFades) {
    TestWorld w = inCasino("SWAT");
    expectObjectiveFadesAtTheSecondKill(w, kCopObjective, "5", "3", "1.2");
}

TEST(CasinoCop, TheRobbersComeInWavesAndOneWaitsForThePlayerAtTheStaffStair) {
    TestWorld w = inCasino("SWAT");
    ASSERT_TRUE(skipIntroUntilEvent(w, kCop, 5));
    struct Wave {
        int kills, event;
        std::vector<int> sentNow;
    };
    const std::vector<Wave> waves = {{2, 6, {2, 3}}, {4, 7, {4, 5}}, {6, 8, {6, 7}}};
    for (const Wave& wave : waves) {
        SCOPED_TRACE(wave.kills);
        w.run("set @PlayerStats.health 100; set @PlayerStats.kills " + std::to_string(wave.kills) + "; step 1");
        EXPECT_EQ(event(w, kCop), wave.event);
        for (int i : wave.sentNow) EXPECT_TRUE(walking(w, robber(i))) << i;
    }
    // Seven kills in the foyer, 29 m from the staff stair: robbers 8 and 9 stay below.
    w.run("set @PlayerStats.health 100; set @PlayerStats.kills 7; step 10");
    EXPECT_EQ(event(w, kCop), 8);
    EXPECT_FALSE(shown(w, robber(8)));
    putPlayer(w, {4, 1.05f, 50});
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kCop), 9);
    EXPECT_TRUE(walking(w, robber(8)));
    EXPECT_TRUE(walking(w, robber(9)));
    w.run("set @PlayerStats.health 100; set @PlayerStats.kills 10; step 1");
    EXPECT_EQ(event(w, kCop), 10);
    EXPECT_TRUE(walking(w, robber(10)));
    EXPECT_TRUE(walking(w, robber(11)));
    w.run("set @PlayerStats.health 100; set @PlayerStats.kills 12; step 1");
    EXPECT_EQ(event(w, kCop), 11);
    EXPECT_TRUE(shown(w, robber(12)));
    EXPECT_FALSE(walking(w, robber(12)));
    w.run("set @PlayerStats.health 100; set @PlayerStats.kills 13; step 1");
    EXPECT_EQ(event(w, kCop), 12);
    EXPECT_TRUE(walking(w, robber(13)));
    EXPECT_TRUE(shown(w, robber(14)));
}

TEST(CasinoCop, TheSecondWaveNeedsExactlyTwoKills) {
    TestWorld w = inCasino("SWAT");
    ASSERT_TRUE(skipIntroUntilEvent(w, kCop, 5));
    w.run("set @PlayerStats.kills 1; step 5");
    EXPECT_EQ(event(w, kCop), 5);
    EXPECT_FALSE(shown(w, robber(2)));
}

// ---- the building under both halves ----------------------------------------------------------

class CasinoSides : public ::testing::TestWithParam<const char*> {};

// Every bot that a wave sends can walk from where it waits to its checkpoint.
TEST_P(CasinoSides, EveryCheckpointCanBeReachedFromWhereItsBotWaits) {
    TestWorld w = inCasino(GetParam());
    EXPECT_GE(checkpointsReachable(w), 10);
}

// The way a player takes: from the foyer to the back of the vault, and from there out to the street.
TEST_P(CasinoSides, TheVaultAndTheStreetCanBeWalkedToFromTheFoyer) {
    TestWorld w = inCasino(GetParam());
    auto& mesh = w->part<engine::NavMesh>();
    const Vec3 foyer{6, 1, 32.5f}, vault{17.25f, 0, 81}, street{6, 0, 18};  // vault: between the pallets
    expectWalkable(mesh, foyer, vault);
    expectWalkable(mesh, vault, street);
}

INSTANTIATE_TEST_SUITE_P(Casino, CasinoSides, ::testing::Values("SWAT", "ROBBER"));

// A fallen player comes back at y = 1.5 where it fell: everywhere the casino can be walked to,
// at any height, that is above the floor, with nothing solid in the way of the body.
TEST(CasinoScene, ThePutBackHeightIsAboveEveryReachableFloorAndClearOfSolids) {
    TestWorld w = inCasino("ROBBER");
    auto& physics = w->part<engine::PhysicsWorld>();
    const Vec3 foyer{6, 1, 32.5f};
    const int reachable = forEachReachableFloor(w, foyer, {-13, 35, 1.5f, 0, 88, 1.5f, 0, 7, 1.5f}, [&](Vec3 floor, float x, float z) {
        EXPECT_LT(floor.y, 1.5f - 0.2f) << x << " " << z;
        // Straight down from the top of a body put back at 1.5: the first solid met is below it.
        auto down = physics.raycast({floor.x, 1.5f + 1.8f, floor.z}, {0, -1, 0}, 5, 0b11);  // layers 0, 1
        ASSERT_TRUE(down) << x << " " << z;
        EXPECT_LT(down->point.y, 1.5f - 0.2f) << x << " " << z << " " << down->object->path();
    });
    EXPECT_GT(reachable, 800);
}

TEST(CasinoScene, AFallenPlayerIsPutBackOnTheGamingFloor) {
    TestWorld w = robbersInside();
    // The check waits while the loading screen's flag is up (the menu raised it for this load).
    w.run("set @Loading.showLoading false");
    putPlayer(w, {-4, -101, 45});
    w.run("step 1");
    EXPECT_NEAR(num(w, "@PlayerController.transform.position.y"), 1.5f, 0.1f);
    w.run("step 100");
    EXPECT_NEAR(num(w, "@PlayerController.transform.position.y"), 1.0f, 0.05f);
}

// The ally knows the hostile bots by the order of its group: SWAT i / robber i in slot i.
TEST(CasinoScene, EachAllyKnowsTheFifteenHostileBotsInIndexOrder) {
    for (const char* side : {"SWAT", "ROBBER"}) {
        SCOPED_TRACE(side);
        TestWorld w = inCasino(side);
        expectAllyKnowsHostiles(w, side, 15);
        EXPECT_EQ(w.get("@PlayerController.teamAI"), std::string(side) == "SWAT" ? "/CopMission/Ally" : "/RobberMission/Ally");
    }
}
