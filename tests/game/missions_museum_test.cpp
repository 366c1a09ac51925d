// "Museum Robbery" on its real scene: both sides driven through the console from the menu, the
// player and the ally put where a test needs them, kills set the way a fight would leave them.
// Bot numbers, checkpoints and routes are those of docs/levels/museum.md.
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

TestWorld inMuseum(const char* side, int difficulty = 2) { return inMission("Museum Robbery", side, difficulty); }

constexpr const char* kRobber = "@MuseumRobberyRobber";
constexpr const char* kCop = "@MuseumRobberyCop";
constexpr const char* kEscapeText =
    "目标:\n看起来你引起来防爆团的注意!\n即使你杀死了所有挡在你面前的特警，也要逃离博物馆!";
constexpr const char* kReminderText =
    "客观提醒:\n看起来你引起来防爆团的注意!\n即使你杀死了所有挡在你面前的特警，也要逃离博物馆!";

// The robber side past the intro, the diamonds taken and the player out of the vault: the
// alarm has sounded and the crew member has fallen (event 6).
TestWorld afterTheAlarm() {
    TestWorld w = inMuseum("ROBBER");
    skipIntro(w);
    putPlayer(w, {-82, 0.05f, 0});
    putAlly(w, "RobberMission", {-84, 0, 1});
    w.run("step 1112");
    putPlayer(w, {-67, 0.05f, 0});  // the antechamber
    w.run("wait 2; set @PlayerStats.health 100");
    return w;
}

}  // namespace

// ---- the robber side ------------------------------------------------------------------------

TEST(MuseumRobber, TwoCameraViewsThenThePlayerEntersFacingWest) {
    TestWorld w = inMuseum("ROBBER");
    EXPECT_EQ(event(w, kRobber), 1);
    EXPECT_TRUE(shown(w, "/RobberMission/SecurityCamera1"));
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera2"));
    EXPECT_FALSE(shown(w, "/Player"));
    for (int i = 0; i < 33; ++i) EXPECT_FALSE(shown(w, swat(i))) << i;
    EXPECT_EQ(w.get("@PlayerStats.maxKills"), "9999");
    EXPECT_NEAR(stepsUntilEvent(w, kRobber, 2, 300), 150, 2);  // 3 s
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera1"));
    EXPECT_TRUE(shown(w, "/RobberMission/SecurityCamera2"));
    EXPECT_TRUE(drawn(w, "Skip"));
    EXPECT_NEAR(stepsUntilEvent(w, kRobber, 3, 400), 250, 2);  // 5 s
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera2"));
    EXPECT_TRUE(shown(w, "/Player"));
    EXPECT_NEAR(num(w, "/Player.transform.eulerAngles.y"), 270, 1e-3f);
    w.run("frames 1");
    EXPECT_FALSE(drawn(w, "Skip"));
    EXPECT_TRUE(drawn(w, "目标:\n你的队伍控制了博物馆!\n找到钻石并尽可能多地偷走!"));
}

TEST(MuseumRobber, SkipDuringTheFirstViewBringsThePlayerInAtTheNextStep) {
    TestWorld w = inMuseum("ROBBER");
    w.run("step 20; click \"Skip\"");
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera1"));
    w.run("step 1");
    EXPECT_EQ(event(w, kRobber), 3);
    EXPECT_TRUE(shown(w, "/Player"));
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera2"));
}

TEST(MuseumRobber, TheDiamondsTakenTheSwatArriveAndLeavingTheVaultSoundsTheAlarm) {
    TestWorld w = inMuseum("ROBBER");
    skipIntro(w);
    putPlayer(w, {-82, 0.05f, 0});
    putAlly(w, "RobberMission", {-90, 0, 12});  // not in the vault
    w.run("step 100");
    EXPECT_EQ(w.get(std::string(kRobber) + ".stolenMoney"), "0");
    EXPECT_EQ(w.get("@HUD.bigInfo"), "你不能独自抢劫，呼叫你的队友");

    putAlly(w, "RobberMission", {-84, 0, 1});
    w.run("step 1112");
    EXPECT_EQ(event(w, kRobber), 557);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(shown(w, swat(i))) << i;
    EXPECT_FALSE(shown(w, swat(4)));
    EXPECT_EQ(w.get("/RobberMission/Ally.AI.navCheckpoint"), "null");
    EXPECT_TRUE(drawn(w, "抢劫完毕!\nGet out of the museum"));

    putPlayer(w, {-67, 0.05f, 0});
    w.run("step 1");
    EXPECT_EQ(event(w, kRobber), 5);
    EXPECT_EQ(w.get("/Music.AudioSource.isPlaying"), "true");
    w.run("wait 2");
    EXPECT_EQ(event(w, kRobber), 6);
    EXPECT_LE(health(w, crew(3)), 0);
    for (int i : {0, 1, 2, 4}) EXPECT_FALSE(shown(w, crew(i))) << i;
    EXPECT_TRUE(walking(w, swat(0)));
    EXPECT_TRUE(walking(w, swat(1)));
    EXPECT_FALSE(walking(w, swat(2)));
    EXPECT_TRUE(drawn(w, kEscapeText));
}

TEST(MuseumRobber, KillsAloneNeverWin) {
    TestWorld w = afterTheAlarm();
    w.run("set @PlayerStats.kills 40; wait 3");
    EXPECT_EQ(w.get("@PlayerStats.missionPassed"), "false");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "false");
}

TEST(MuseumRobber, WalkingOutPastTheDoorsAfterTheAlarmWinsAtOnceWithFewKills) {
    TestWorld w = afterTheAlarm();
    ASSERT_EQ(event(w, kRobber), 6);
    ASSERT_EQ(w.get("@PlayerStats.kills"), "0");
    putPlayer(w, {-3.2f, 0.05f, 5});  // still under the portico roof, west of x = -3
    w.run("step 1");
    EXPECT_EQ(w.get("@PlayerStats.missionPassed"), "false");
    putPlayer(w, {-2.5f, 0.05f, 5});
    w.run("step 1");
    EXPECT_EQ(w.get("@PlayerStats.missionPassed"), "true");
    w.run("set @PlayerStats.health 100; wait 2.1");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "true");
}

TEST(MuseumRobber, GoingOutBeforeTheAlarmDoesNotCount) {
    TestWorld w = inMuseum("ROBBER");
    skipIntro(w);
    putPlayer(w, {-2.5f, 0.05f, 5});
    w.run("step 50");
    EXPECT_EQ(event(w, kRobber), 3);
    EXPECT_EQ(w.get("@PlayerStats.missionPassed"), "false");
}

// The north gallery, back through the sculpture hall and the corridor to the lobby.
TEST(MuseumRobber, TheWayBackThroughTheHallLetsOutEachGroupWhereThePlayerGoes) {
    TestWorld w = afterTheAlarm();
    putPlayer(w, {-62, 0.05f, 15});
    w.run("step 1");
    EXPECT_EQ(w.get(std::string(kRobber) + ".leftBots"), "true");
    EXPECT_EQ(w.get(std::string(kRobber) + ".rightBots"), "false");
    EXPECT_TRUE(walking(w, swat(4)));
    for (int i : {5, 6, 7}) EXPECT_TRUE(shown(w, swat(i))) << i;
    for (int i : {15, 16, 17, 18}) EXPECT_FALSE(shown(w, swat(i))) << i;
    EXPECT_EQ(event(w, kRobber), 6);

    w.run("call " + swat(5) + ".AI.GetHit 150 0; step 1");
    EXPECT_EQ(event(w, kRobber), 7);
    EXPECT_TRUE(walking(w, swat(10)));
    EXPECT_FALSE(shown(w, swat(19)));
    w.run("frames 1");
    EXPECT_TRUE(drawn(w, kReminderText));

    putPlayer(w, {-50, 0.05f, 2});  // the sculpture hall
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kRobber), 8);
    for (int i = 26; i <= 30; ++i) EXPECT_TRUE(shown(w, swat(i))) << i;

    putPlayer(w, {-28, 0.05f, 0});  // the corridor
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kRobber), 9);
    EXPECT_TRUE(walking(w, swat(31)));
    EXPECT_TRUE(walking(w, swat(32)));
    EXPECT_FALSE(shown(w, swat(8)));
    EXPECT_EQ(w.get("@PlayerStats.missionPassed"), "false");
}

// The south gallery all the way to its east end, past the hall.
TEST(MuseumRobber, TheSouthGalleryToItsEastEndBringsOutTheSouthGroups) {
    TestWorld w = afterTheAlarm();
    putPlayer(w, {-62, 0.05f, -15});
    w.run("step 1");
    EXPECT_EQ(w.get(std::string(kRobber) + ".rightBots"), "true");
    for (int i : {15, 17}) EXPECT_TRUE(shown(w, swat(i))) << i;
    for (int i : {16, 18}) EXPECT_TRUE(walking(w, swat(i))) << i;
    EXPECT_FALSE(shown(w, swat(4)));

    w.run("call " + swat(17) + ".AI.GetHit 150 0; step 1");
    EXPECT_EQ(event(w, kRobber), 7);
    EXPECT_TRUE(walking(w, swat(19)));
    EXPECT_FALSE(shown(w, swat(10)));

    putPlayer(w, {-22, 0.05f, -15});
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kRobber), 9);
    EXPECT_TRUE(shown(w, swat(20)));
    EXPECT_TRUE(walking(w, swat(21)));
    for (int i = 22; i <= 25; ++i) EXPECT_TRUE(shown(w, swat(i))) << i;
    for (int i : {8, 9, 11, 26, 31}) EXPECT_FALSE(shown(w, swat(i))) << i;
}

// After the hall (event 8) the north gallery's east end brings only SWAT 8 and 9.
TEST(MuseumRobber, AfterTheHallTheNorthEastEndBringsOnlyItsTwoGuards) {
    TestWorld w = afterTheAlarm();
    putPlayer(w, {-62, 0.05f, 15});
    w.run("step 1; call " + swat(5) + ".AI.GetHit 150 0; step 1");
    putPlayer(w, {-50, 0.05f, 2});
    w.run("set @PlayerStats.health 100; step 1");
    ASSERT_EQ(event(w, kRobber), 8);
    putPlayer(w, {-22, 0.05f, 15});
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kRobber), 9);
    EXPECT_TRUE(walking(w, swat(8)));
    EXPECT_TRUE(shown(w, swat(9)));
    for (int i = 11; i <= 14; ++i) EXPECT_FALSE(shown(w, swat(i))) << i;
}

TEST(MuseumRobber, TheObjectiveComesBackEveryFourMinutes) {
    TestWorld w = inMuseum("ROBBER");
    skipIntro(w);
    // As if four minutes less a second had gone by since it last showed, and it had faded.
    const float now = num(w, "@Time.time");
    w.run("set " + std::string(kRobber) + ".objFade 0; set " + std::string(kRobber) + ".startTime " +
          engine::formatFloat(now - 239));
    w.run("step 45");
    EXPECT_LE(num(w, std::string(kRobber) + ".objFade"), 0);
    EXPECT_FALSE(drawn(w, "目标:\n你的队伍控制了博物馆!\n找到钻石并尽可能多地偷走!"));
    w.run("step 10");
    EXPECT_GT(num(w, std::string(kRobber) + ".objFade"), 39);
    EXPECT_NEAR(num(w, std::string(kRobber) + ".startTime"), num(w, "@Time.time"), 0.25f);
    EXPECT_TRUE(drawn(w, "目标:\n你的队伍控制了博物馆!\n找到钻石并尽可能多地偷走!"));
}

// ---- the cop side ---------------------------------------------------------------------------

TEST(MuseumCop, TheIntroFromTheLobbyCameraThenThePlayerEntersFromThePortico) {
    TestWorld w = inMuseum("SWAT");
    EXPECT_EQ(event(w, kCop), 1);
    EXPECT_FALSE(shown(w, "/Player"));
    EXPECT_TRUE(shown(w, "/CopMission/SecurityCamera1"));
    for (int i = 2; i < 15; ++i) EXPECT_FALSE(shown(w, robber(i))) << i;
    EXPECT_EQ(w.get("/CopMission/SWATS/SWAT0.AI.shooting"), "true");
    EXPECT_NEAR(stepsUntilEvent(w, kCop, 2, 200), 75, 2);  // 1.5 s
    EXPECT_EQ(w.get("/CopMission/SWATS/SWAT1.AI.shooting"), "true");
    EXPECT_NEAR(stepsUntilEvent(w, kCop, 3, 400), 300, 2);  // 6 s
    EXPECT_LE(health(w, "/CopMission/SWATS/SWAT0"), 0);
    EXPECT_NEAR(stepsUntilEvent(w, kCop, 4, 100), 25, 2);
    EXPECT_LE(health(w, "/CopMission/SWATS/SWAT1"), 0);
    EXPECT_NEAR(stepsUntilEvent(w, kCop, 5, 100), 50, 2);
    EXPECT_TRUE(shown(w, "/Player"));
    EXPECT_FALSE(shown(w, "/CopMission/SecurityCamera1"));
    EXPECT_TRUE(walking(w, robber(0)));
    EXPECT_TRUE(walking(w, robber(1)));
    EXPECT_EQ(w.get("/Music.AudioSource.isPlaying"), "true");
    // The ally waited beside the doors, out of the robbers' sight.
    EXPECT_EQ(w.get("/CopMission/Ally.AI.health"), "100");
}

TEST(MuseumCop, TheIntroGunfireComesFromRobberZeroThenRobberOne) {
    TestWorld w = inMuseum("SWAT");
    w.run("wait 5");
    std::string order;
    for (const std::string& r : w->log().records()) {
        if (r == "sound weapons/rifle/fire /CopMission/Gunfire1") order += '1';
        else if (r == "sound weapons/rifle/fire /CopMission/Gunfire2") order += '2';
    }
    EXPECT_EQ(order.substr(0, 29), std::string(14, '1') + std::string(15, '2'));
}

TEST(MuseumCop, SkipLateInTheIntroNeverTakesItBack) {
    TestWorld w = inMuseum("SWAT");
    w.run("click \"Skip\"");
    EXPECT_EQ(event(w, kCop), 2);
    w.run("step 1");
    EXPECT_EQ(event(w, kCop), 3);
    const float fallen = health(w, "/CopMission/SWATS/SWAT0");
    skipIntro(w);
    EXPECT_EQ(event(w, kCop), 4);
    EXPECT_EQ(health(w, "/CopMission/SWATS/SWAT0"), fallen);
}

struct LeavingTheLobby {
    const char* where;
    Vec3 at;
};
class MuseumCopLeaves : public ::testing::TestWithParam<LeavingTheLobby> {};

// Robbers 2-7 come out when the player takes a gallery or the corridor west of the lobby.
TEST_P(MuseumCopLeaves, TheLobbyAndTheSecondWaveComesOut) {
    TestWorld w = inMuseum("SWAT");
    ASSERT_TRUE(skipIntroUntilEvent(w, kCop, 5));
    putPlayer(w, {-12, 0.05f, 0});
    w.run("step 20");
    EXPECT_EQ(event(w, kCop), 5);
    EXPECT_FALSE(shown(w, robber(2)));
    putPlayer(w, GetParam().at);
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kCop), 6);
    for (int i = 2; i <= 7; ++i) EXPECT_TRUE(shown(w, robber(i))) << i;
    EXPECT_FALSE(shown(w, robber(8)));
}

INSTANTIATE_TEST_SUITE_P(Museum, MuseumCopLeaves,
                         ::testing::Values(LeavingTheLobby{"north", {-18, 0.05f, 13}},
                                           LeavingTheLobby{"south", {-18, 0.05f, -13}},
                                           LeavingTheLobby{"corridor", {-28, 0.05f, 0}}),
                         [](const auto& c) { return std::string(c.param.where); });

TEST(MuseumCop, TheHallWaveNeedsFourKillsAtAGalleryDoorAndTheVaultWaveTheAntechamber) {
    TestWorld w = inMuseum("SWAT");
    ASSERT_TRUE(skipIntroUntilEvent(w, kCop, 5));
    putPlayer(w, {-28, 0.05f, 0});
    w.run("step 1");
    ASSERT_EQ(event(w, kCop), 6);
    putPlayer(w, {-45, 0.05f, 16});  // by the north gallery's door into the hall
    w.run("set @PlayerStats.health 100; set @PlayerStats.kills 3; step 5");
    EXPECT_EQ(event(w, kCop), 6);
    putPlayer(w, {-28, 0.05f, 0});
    w.run("set @PlayerStats.health 100; set @PlayerStats.kills 4; step 5");
    EXPECT_EQ(event(w, kCop), 6);  // four kills, but far from both doors
    putPlayer(w, {-40, 0.05f, -16});
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kCop), 7);
    for (int i = 8; i <= 12; ++i) EXPECT_TRUE(shown(w, robber(i))) << i;
    EXPECT_FALSE(shown(w, robber(13)));

    putPlayer(w, {-66, 0.05f, -16});  // the south gallery's west end, past x = -62
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kCop), 8);
    EXPECT_TRUE(walking(w, robber(13)));
    EXPECT_TRUE(shown(w, robber(14)));
    EXPECT_FALSE(walking(w, robber(14)));
}

TEST(MuseumCop, FifteenKillsWinTheMission) {
    TestWorld w = inMuseum("SWAT");
    w.run("click \"Skip\"; step 100; set @PlayerStats.kills 15; wait 2.1");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "true");
}

// ---- the building under both halves ----------------------------------------------------------

class MuseumSides : public ::testing::TestWithParam<const char*> {};

TEST_P(MuseumSides, EveryCheckpointCanBeReachedFromWhereItsBotWaits) {
    TestWorld w = inMuseum(GetParam());
    EXPECT_GE(checkpointsReachable(w), 3);
}

INSTANTIATE_TEST_SUITE_P(Museum, MuseumSides, ::testing::Values("SWAT", "ROBBER"));

// The ways a robber takes: in to the vault, and out through either gallery.
TEST(MuseumScene, TheVaultCanBeReachedAndLeftThroughEitherGallery) {
    TestWorld w = inMuseum("ROBBER");
    auto& mesh = w->part<engine::NavMesh>();
    const Vec3 start{-3.5f, 0, 5}, vault{-84, 0, 0}, exit{-2.5f, 0, 0};
    expectWalkable(mesh, start, vault);
    for (Vec3 gallery : {Vec3{-50, 0, 15}, Vec3{-50, 0, -15}}) {
        expectWalkable(mesh, vault, gallery);
        expectWalkable(mesh, gallery, exit);
    }
    std::vector<Vec3> corners;
    // The antechamber and the sculpture hall share no door: from one to the other is through a gallery.
    ASSERT_TRUE(mesh.findPath({-66, 0, 0}, {-55, 0, 0}, corners));
    float length = 0;
    Vec3 at{-66, 0, 0};
    for (Vec3 c : corners) length += glm::length(c - at), at = c;
    EXPECT_GT(length, 25);
}

// A fallen player comes back at y = 0 where it fell: everywhere the museum and its street can
// be walked to, at any height, that is on or above the floor, with nothing solid in the way.
TEST(MuseumScene, ThePutBackHeightIsOnOrAboveEveryReachableFloorAndClearOfSolids) {
    TestWorld w = inMuseum("ROBBER");
    auto& physics = w->part<engine::PhysicsWorld>();
    const Vec3 portico{-3.5f, 0, 5};
    const int reachable = forEachReachableFloor(w, portico, {-90, 23, 1.5f, -27, 27, 1.5f, -0.6f, 6, 1.5f}, [&](Vec3 floor, float x, float z) {
        EXPECT_LE(floor.y, 0.05f) << x << " " << z;
        // Straight down from the top of a body put back at 0: the first solid met is not above 0.
        auto down = physics.raycast({floor.x, 1.8f, floor.z}, {0, -1, 0}, 5, 0b11);  // layers 0, 1
        ASSERT_TRUE(down) << x << " " << z;
        EXPECT_LE(down->point.y, 0.02f) << x << " " << z << " " << down->object->path();
    });
    EXPECT_GT(reachable, 1200);
}

TEST(MuseumScene, AFallenPlayerIsPutBackOnTheGalleryFloor) {
    TestWorld w = inMuseum("ROBBER");
    w.run("click \"Skip\"; step 1; set @Loading.showLoading false");
    putPlayer(w, {-40, -101, 16});
    w.run("step 1");
    EXPECT_NEAR(num(w, "@PlayerController.transform.position.y"), 0, 0.1f);
    w.run("step 100");
    EXPECT_NEAR(num(w, "@PlayerController.transform.position.y"), 0, 0.05f);
    EXPECT_EQ(w.get("@PlayerController.charCont.isGrounded"), "true");
}

TEST(MuseumScene, EachAllyKnowsItsHostileBotsInIndexOrder) {
    for (const char* side : {"SWAT", "ROBBER"}) {
        SCOPED_TRACE(side);
        TestWorld w = inMuseum(side);
        expectAllyKnowsHostiles(w, side, std::string(side) == "SWAT" ? 15 : 33);
    }
}
