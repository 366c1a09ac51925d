// "City Robbery" on its real scene: both sides driven through the console from the menu, the
// player and the ally put where a test needs them, kills set the way a fight would leave them.
// Bot numbers, marks and routes are those of docs/levels/city.md.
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

TestWorld inCity(const char* side, int difficulty = 2) { return inMission("City Robbery", side, difficulty); }

constexpr const char* kRobber = "@CityRobberyRobber";
constexpr const char* kCop = "@CityRobberyCop";
constexpr const char* kRobberyObjective = "目标:\n这条路因维护而被封锁。\n我们抢劫珠宝店的最佳时机.";
constexpr const char* kEscapeObjective = "目标:\n防爆团在这里!\n逃离这里!";
constexpr const char* kCopObjective = "目标:\n劫匪试图抢劫这家珠宝店.\n您的团队无法处理这种情况！帮助他们!";

bool following(TestWorld& w, const std::string& path) { return w.get(path + ".AI.follow") == "true"; }

std::string piece(int i) { return "/RobberMission/Jewelry/Piece" + std::to_string(i); }

bool inShop(Vec3 p) { return p.x >= 3.05f && p.x <= 17.81f && p.z > -105.96f && p.z < -71.534f; }

bool exists(TestWorld& w, const std::string& path) {
    engine::Object* o = w->findByPath(path);
    return o && !o->isDestroyed();
}

int adRequests(TestWorld& w) {
    const auto& records = w->log().records();
    return static_cast<int>(std::count(records.begin(), records.end(), std::string("ad ADShowNative 108")));
}

int soundsOn(TestWorld& w, const std::string& object) {
    const auto& records = w->log().records();
    return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const std::string& r) {
        return r.rfind("sound ", 0) == 0 && r.size() > object.size() &&
               r.compare(r.size() - object.size() - 1, std::string::npos, " " + object) == 0;
    }));
}

// ---- the robber side's stages ----

constexpr Vec3 kInside{10.5f, 0, -76};  // just inside the door
constexpr Vec3 kAllyInside{11.5f, 0, -77};

TestWorld robbersOutside(int difficulty = 2) {
    TestWorld w = inCity("ROBBER", difficulty);
    skipIntro(w);
    return w;
}

// The player and the ally step into the shop: the robbery starts at the next fixed step.
TestWorld robbing(int difficulty = 2) {
    TestWorld w = robbersOutside(difficulty);
    putPlayer(w, kInside);
    putAlly(w, "RobberMission", kAllyInside);
    w.run("step 1");
    return w;
}

void takeEveryPiece(TestWorld& w) {
    for (int i = 0; i < 20; ++i) w.run("click \"Steal\"");
}

// The crew have been shot, the SWAT team is on the street: the escape begins (event 8).
TestWorld escaping() {
    TestWorld w = robbing();
    takeEveryPiece(w);
    EXPECT_GE(stepsUntilEvent(w, kRobber, 8, 200), 0);
    return w;
}

}  // namespace

// ---- the robber side ------------------------------------------------------------------------

TEST(CityRobber, TheTwoCamerasShowThenThePlayerAndTheCrewComeInFrontOfTheShop) {
    TestWorld w = inCity("ROBBER");
    EXPECT_EQ(event(w, kRobber), 1);
    EXPECT_FALSE(shown(w, "/Player"));
    EXPECT_TRUE(shown(w, "/RobberMission/Cameras/Camera1"));
    EXPECT_FALSE(shown(w, "/RobberMission/Cameras/Camera2"));
    for (int i = 0; i < 15; ++i) EXPECT_FALSE(shown(w, swat(i))) << i;
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(shown(w, crew(i))) << i;
    EXPECT_TRUE(shown(w, "/RobberMission/Ally"));
    EXPECT_TRUE(drawn(w, "Skip"));
    EXPECT_TRUE(drawn(w, kRobberyObjective));

    const int first = stepsUntilEvent(w, kRobber, 2, 200);
    EXPECT_GE(first, 124);  // 2.5 s of fixed steps
    EXPECT_LE(first, 127);
    EXPECT_FALSE(shown(w, "/RobberMission/Cameras/Camera1"));
    EXPECT_TRUE(shown(w, "/RobberMission/Cameras/Camera2"));
    const int adsBefore = adRequests(w);
    const int second = stepsUntilEvent(w, kRobber, 3, 400);
    EXPECT_GE(second, 299);  // 6 s
    EXPECT_LE(second, 302);
    EXPECT_FALSE(shown(w, "/RobberMission/Cameras/Camera2"));
    EXPECT_TRUE(shown(w, "/Player"));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(shown(w, crew(i))) << i;
    // In front of the shop, facing its door, the way the start mark points.
    EXPECT_LT(glm::length(position(w, "/Player") - Vec3{18, 0, -63}), 0.1f);
    EXPECT_NEAR(num(w, "/Player.transform.eulerAngles.y"), num(w, "/Level/Marks/RobberStart.transform.eulerAngles.y"), 0.01f);
    EXPECT_EQ(adRequests(w), adsBefore + 1);
    w.run("frames 1");
    EXPECT_FALSE(drawn(w, "Skip"));
    EXPECT_FALSE(w.get(kRobber + std::string(".robbing")) == "true");
}

TEST(CityRobber, SkipDuringTheFirstCameraBringsThePlayerInAtTheNextFixedStep) {
    TestWorld w = inCity("ROBBER");
    w.run("step 20; click \"Skip\"");
    EXPECT_FALSE(shown(w, "/RobberMission/Cameras/Camera1"));
    EXPECT_EQ(event(w, kRobber), 2);
    w.run("step 1");
    EXPECT_EQ(event(w, kRobber), 3);
    EXPECT_TRUE(shown(w, "/Player"));
    EXPECT_FALSE(shown(w, "/RobberMission/Cameras/Camera2"));
    w.run("frames 1");
    EXPECT_FALSE(drawn(w, "Skip"));
}

TEST(CityRobber, OutsideTheShopNothingIsStolen) {
    TestWorld w = robbersOutside();
    // Along the shop front, just outside: the door's threshold is the shop's edge.
    for (Vec3 p : {Vec3{10.5f, 0, -71.2f}, Vec3{2.9f, 0, -69}, Vec3{18.5f, 0, -69}}) {
        putPlayer(w, p);
        w.run("step 2");
        EXPECT_EQ(w.get(std::string(kRobber) + ".robbing"), "false") << words(p);
    }
    EXPECT_FALSE(exists(w, "/StealButton"));
    w.run("call @CityRobberyRobber.StealJewelry");  // a stray call with no button takes nothing
    EXPECT_EQ(w.get(std::string(kRobber) + ".jStolen"), "0");
    EXPECT_TRUE(shown(w, piece(0)));
}

TEST(CityRobber, EnteringTheShopStartsTheRobberyAndTheCrewTakeUpTheirPlaces) {
    TestWorld w = robbing();
    EXPECT_EQ(event(w, kRobber), 3);
    EXPECT_EQ(w.get(std::string(kRobber) + ".robbing"), "true");
    EXPECT_NEAR(num(w, std::string(kRobber) + ".timeLimit"), 120, 0.05f);
    // The first button hangs over piece 0, at the height the robbery starts it at.
    const Vec3 button = position(w, std::string(kRobber) + ".stealButtonId");
    const Vec3 first = position(w, piece(0));
    EXPECT_NEAR(button.x, first.x, 1e-4f);
    EXPECT_NEAR(button.z, first.z, 1e-4f);
    EXPECT_FLOAT_EQ(button.y, 2.441185f);
    EXPECT_EQ(w.get("/RobberMission/Civilians.Animation.playingClips"), "handsup 1");
    EXPECT_EQ(w.get("/Music.AudioSource.clip"), "music/mission");
    // The crew stop tagging along and walk to their places inside.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(w.get(crew(i) + ".AI.Enemy"), "null") << i;
        EXPECT_FALSE(following(w, crew(i))) << i;
        EXPECT_TRUE(walking(w, crew(i))) << i;
    }
    EXPECT_LT(glm::length(position(w, crew(0) + ".AI.navCheckpoint") - Vec3{15.72f, 0.212f, -76.49f}), 1e-3f);
    EXPECT_LT(glm::length(position(w, crew(1) + ".AI.navCheckpoint") - Vec3{7.7f, 0.212f, -77.44f}), 1e-3f);
    w.run("step 400");
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(inShop(position(w, crew(i)))) << i;
}

// Each tap takes the piece under the button and hangs the next button over the next piece: on
// the counters for pieces 0 to 11, on the high shelves for 12 to 19. The twentieth tap leaves no
// button, and the robbery is over at the next fixed step.
TEST(CityRobber, EachTapTakesAPieceAndTheTwentiethEndsTheRobberyAtTheNextStep) {
    TestWorld w = robbing();
    const std::string button = std::string(kRobber) + ".stealButtonId";
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(shown(w, piece(i)));
        const Vec3 centre = position(w, piece(i));  // each piece is one shape about its own origin
        const Vec3 at = position(w, button);
        EXPECT_NEAR(at.x, centre.x, 1e-4f);
        EXPECT_NEAR(at.z, centre.z, 1e-4f);
        EXPECT_FLOAT_EQ(at.y, i == 0 ? 2.441185f : i < 12 ? 2.44f : 6.28f);
        // The piece sits below its button: on a counter (1 m) or on the top shelf (5 m).
        EXPECT_NEAR(centre.y, i < 12 ? 1.1f : 5.1f, 0.05f);
        w.run("click \"Steal\"");
        EXPECT_EQ(w.get(std::string(kRobber) + ".jStolen"), std::to_string(i + 1));
        if (i % 5 == 4 && i < 19) w.run("frames 1");  // the taps need not all fall in one frame
    }
    EXPECT_EQ(w.get(button), "null");
    EXPECT_EQ(event(w, kRobber), 3);
    w.run("step 1");
    EXPECT_GE(event(w, kRobber), 5);  // 3 -> 4 -> 5: the police are called and come at once
    EXPECT_EQ(w.get(std::string(kRobber) + ".jStolen"), "0");
    EXPECT_EQ(w.get(std::string(kRobber) + ".timeLimit"), "0");
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(shown(w, "/RobberMission/Trucks/Truck" + std::to_string(k))) << k;
    w.run("frames 1");
    EXPECT_TRUE(drawn(w, kEscapeObjective));
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(exists(w, piece(i))) << i;
    EXPECT_NE(w.runFailing("click \"Steal\"").find("Steal"), std::string::npos);  // no button is left
}

// Where a finger meets the button on the screen: the button hangs where the player's camera sees
// the piece, and follows it to the next; with the piece behind the player it is nowhere.
TEST(CityRobber, TheStealButtonIsTouchedWhereThePlayerSeesThePiece) {
    TestWorld w = robbing();
    // While the first-run notice is up nothing else takes a touch.
    w.run("click /PlayerSettings/CookieLaw/Accept");
    const std::string taken = std::string(kRobber) + ".jStolen";
    auto face = [&](float turn) {
        const Vec3 target = position(w, std::string(kRobber) + ".stealButtonId");
        const Vec3 from = position(w, "/Player");
        const float yaw = glm::degrees(std::atan2(target.x - from.x, target.z - from.z)) + turn;
        const engine::Quat q = engine::eulerToQuat({0, yaw, 0});
        w.run("set @PlayerController.playerRot " + engine::formatFloat(q.x) + " " + engine::formatFloat(q.y) + " " +
              engine::formatFloat(q.z) + " " + engine::formatFloat(q.w) + "; set @PlayerController.rotationY " +
              engine::formatFloat(yaw) + "; frames 40");
        // Where the camera projects the button: pixels from the bottom-left, as touches are given.
        return vec(w.run("call /Player/PlayerCamera.Camera.WorldToScreenPoint \"" + words(target) + "\""));
    };
    auto tap = [&](Vec3 at) {
        w.run("touch 0 " + engine::formatFloat(at.x) + " " + engine::formatFloat(at.y) + "; frames 2; release 0; frames 1");
    };
    Vec3 seen = face(0);
    ASSERT_GT(seen.z, 0);
    ASSERT_GT(seen.x, 300);  // clear of the stick
    tap({seen.x + 200, seen.y, 0});
    EXPECT_EQ(w.get(taken), "0") << "a touch beside the button";
    tap(seen);
    EXPECT_EQ(w.get(taken), "1");

    // Turned away, the next piece is behind the camera: where a plain projection would put it,
    // nothing is pressed.
    seen = face(180);
    ASSERT_LT(seen.z, 0);
    tap(seen);
    EXPECT_EQ(w.get(taken), "1") << "a button behind the player";
    seen = face(0);
    tap(seen);
    EXPECT_EQ(w.get(taken), "2");
}

TEST(CityRobber, RunningOutOfTimeEndsTheRobberyWithWhatWasTaken) {
    TestWorld w = robbing();
    for (int i = 0; i < 3; ++i) w.run("click \"Steal\"");
    // The shop time of 120 seconds is 6000 fixed steps.
    const int expected = 6000;
    int steps = 0;
    while (event(w, kRobber) == 3 && steps < expected + 5) {
        w.run("step 1");
        ++steps;
    }
    EXPECT_EQ(steps, expected);
    EXPECT_GE(event(w, kRobber), 4);
    EXPECT_EQ(w.get(std::string(kRobber) + ".stealButtonId"), "null");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(exists(w, piece(i)), i >= 3) << i;
}

TEST(CityRobber, TheAllyLeftOutsideWhenThePoliceComeIsKilled) {
    struct Case { Vec3 ally; bool dies; };
    for (auto c : {Case{kAllyInside, false}, Case{{14, 0, -68}, true}}) {
        SCOPED_TRACE(words(c.ally));
        TestWorld w = robbing();
        putAlly(w, "RobberMission", c.ally);
        takeEveryPiece(w);
        w.run("step 1");
        EXPECT_GE(event(w, kRobber), 5);
        EXPECT_EQ(health(w, "/RobberMission/Ally") <= 0, c.dies);
        EXPECT_EQ(w.get("@PlayerStats.kills"), "0");  // the ally's death is no kill
    }
}

// The crew walk out of the shop when the police come; one second after the first is outside he
// is shot, and the second 0.3 seconds after him, under a burst of nine shots.
TEST(CityRobber, TheCrewAreShotOneSecondAfterTheFirstLeavesTheShopAndThreeTenthsApart) {
    TestWorld w = robbing();
    w.run("step 400");  // the crew stand in their places
    ASSERT_TRUE(inShop(position(w, crew(0))));
    takeEveryPiece(w);
    w.run("step 1");
    ASSERT_EQ(event(w, kRobber), 5);
    EXPECT_LT(glm::length(position(w, crew(0) + ".AI.navCheckpoint") - Vec3{10.55f, 0.221f, -68.43f}), 1e-3f);
    EXPECT_LT(glm::length(position(w, crew(1) + ".AI.navCheckpoint") - Vec3{9.35f, 0.221f, -70.21f}), 1e-3f);
    for (int i : {0, 1}) EXPECT_TRUE(shown(w, swat(i))) << i;
    EXPECT_TRUE(walking(w, swat(0)));

    const int shotsBefore = soundsOn(w, "/RobberMission/ShootingSounds");
    ASSERT_GE(stepsUntilEvent(w, kRobber, 6, 600), 1);
    EXPECT_FALSE(inShop(position(w, crew(0))));
    EXPECT_GT(health(w, crew(0)), 0);
    int first = 0;
    while (health(w, crew(0)) > 0 && first < 100) {
        w.run("step 1");
        ++first;
    }
    EXPECT_GE(first, 50);  // 1 s
    EXPECT_LE(first, 51);
    EXPECT_GT(health(w, crew(1)), 0);
    int second = 0;
    while (health(w, crew(1)) > 0 && second < 100) {
        w.run("step 1");
        ++second;
    }
    EXPECT_GE(second, 15);  // 0.3 s
    EXPECT_LE(second, 16);
    EXPECT_EQ(event(w, kRobber), 8);
    w.run("wait 2");
    EXPECT_EQ(soundsOn(w, "/RobberMission/ShootingSounds") - shotsBefore, 9);
    EXPECT_EQ(w.get("@PlayerStats.kills"), "0");  // the crew's deaths are no kills
}

TEST(CityRobber, TheTrucksDriveInTurnAndParkAlongTheStreet) {
    TestWorld w = robbing();
    const std::string truck = "/RobberMission/Trucks/Truck";
    std::vector<Vec3> start;
    for (int k = 0; k < 3; ++k) start.push_back(position(w, truck + std::to_string(k)));
    takeEveryPiece(w);
    w.run("step 1");  // the police are called: all three drive in
    EXPECT_EQ(w.get(std::string(kRobber) + ".trucksMoveStep"), "1 1 1");
    w.run("step 10");
    // 35 units a second, eleven steps of driving so far.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(glm::length(position(w, truck + std::to_string(k)) - start[static_cast<size_t>(k)]), 11 * 0.7f, 0.01f) << k;
    w.run("step 300");
    EXPECT_EQ(w.get(std::string(kRobber) + ".trucksMoveStep"), "0 0 0");
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Vec3 p = position(w, truck + std::to_string(k));
        EXPECT_NEAR(p.x, 45 + 25 * k, 0.01f);
        EXPECT_NEAR(p.z, -54.89f, 0.01f);
        const float yaw = num(w, truck + std::to_string(k) + ".transform.eulerAngles.y");
        EXPECT_LE(yaw, 188);
        EXPECT_GT(yaw, 185);  // it stopped turning at the first step past 188
    }
    // Parked, each truck is in the way: a walk across the road through it goes round its ends.
    auto& mesh = w->part<engine::NavMesh>();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const float x = 45.0f + 25.0f * static_cast<float>(k);
        std::vector<Vec3> corners;
        ASSERT_TRUE(mesh.findPath({x - 4, 0, -54.89f}, {x + 4, 0, -54.89f}, corners));
        EXPECT_TRUE(std::any_of(corners.begin(), corners.end(), [](Vec3 c) { return std::abs(c.z + 54.89f) > 3; }));
    }
}

TEST(CityRobber, TheSwatComeInWavesByKillsAndByHowFarThePlayerHasGot) {
    TestWorld w = escaping();
    auto kills = [&](int n) { w.run("set @PlayerStats.kills " + std::to_string(n)); };
    // A wave that waits for a kill count or a place holds until then.
    w.run("step 5");
    EXPECT_EQ(event(w, kRobber), 8);
    EXPECT_FALSE(shown(w, swat(2)));
    kills(1);
    w.run("step 1");
    EXPECT_EQ(event(w, kRobber), 9);
    for (int i : {2, 3}) {
        EXPECT_TRUE(shown(w, swat(i))) << i;
        EXPECT_TRUE(walking(w, swat(i))) << i;
    }
    // Past x = 35 without going through the road works: SWAT 4 and 5 wait for Checkpoint1.
    putPlayer(w, {40, 0, -57});
    w.run("step 2");
    EXPECT_EQ(event(w, kRobber), 9);
    EXPECT_FALSE(shown(w, swat(4)));
    putPlayer(w, {26.2f, 0, -56});  // within 2.5 of Checkpoint1 (27, 0, -57)
    w.run("step 1");
    EXPECT_EQ(event(w, kRobber), 10);
    for (int i : {4, 5}) EXPECT_TRUE(walking(w, swat(i))) << i;

    struct Wave { Vec3 at; int kills; int event; std::vector<int> shownNow, followers, hidden; };
    const std::vector<Wave> waves = {
        {{34.9f, 0, -57}, 1, 10, {}, {}, {6, 7}},
        {{35, 0, -57}, 1, 11, {6, 7}, {7}, {8}},
        {{40, 0, -57}, 6, 11, {}, {}, {8}},
        {{40, 0, -57}, 7, 12, {8}, {8, 6}, {9}},
        {{55, 0, -57}, 7, 13, {9, 10}, {9, 10}, {11}},
        {{79.9f, 0, -57}, 7, 13, {}, {}, {11}},
        {{80, 0, -57}, 7, 14, {11, 12}, {11, 12}, {13}},
        {{96, 0, -57}, 7, 15, {13, 14}, {13, 14}, {}},
    };
    for (const Wave& v : waves) {
        SCOPED_TRACE(words(v.at) + " kills " + std::to_string(v.kills));
        putPlayer(w, v.at);
        kills(v.kills);
        w.run("step 1");
        EXPECT_EQ(event(w, kRobber), v.event);
        for (int i : v.shownNow) EXPECT_TRUE(shown(w, swat(i))) << i;
        for (int i : v.followers) {
            EXPECT_TRUE(following(w, swat(i))) << i;
            EXPECT_EQ(w.get(swat(i) + ".AI.efollow"), "true") << i;
        }
        for (int i : v.hidden) EXPECT_FALSE(shown(w, swat(i))) << i;
        if (v.event == 11 && !v.shownNow.empty()) {
            EXPECT_TRUE(walking(w, swat(6)));  // sent to its place; it follows only from seven kills on
            EXPECT_FALSE(following(w, swat(6)));
        }
    }
}

TEST(CityRobber, FifteenKillsWinAndDeathLoses) {
    {
        TestWorld w = escaping();
        w.run("set @PlayerStats.kills 15; wait 2.5");
        EXPECT_TRUE(shown(w, "/Canvas/MissionPassed"));
    }
    {
        TestWorld w = escaping();
        w.run("call @PlayerStats.GetHit 200; wait 2.5");
        EXPECT_TRUE(shown(w, "/Canvas/GameOver"));
        EXPECT_FALSE(shown(w, "/Canvas/MissionPassed"));
    }
}

// ---- the cop side ---------------------------------------------------------------------------

TEST(CityCop, TheIntroShowsTheGunfightAndTheFirstOfficerShotThenThePlayerComesIn) {
    TestWorld w = inCity("SWAT");
    EXPECT_EQ(event(w, kCop), 1);
    EXPECT_FALSE(shown(w, "/Player"));
    EXPECT_TRUE(shown(w, "/CopMission/Cameras/Camera1"));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(shown(w, robber(i)), i <= 3) << i;
    EXPECT_EQ(w.get("/CopMission/SWATS/SWAT0.AI.shooting"), "false");
    EXPECT_TRUE(drawn(w, "Skip"));
    EXPECT_TRUE(drawn(w, kCopObjective));

    int steps = stepsUntilEvent(w, kCop, 2, 200);
    EXPECT_GE(steps, 99);  // 2 s
    EXPECT_LE(steps, 102);
    EXPECT_EQ(w.get("/CopMission/SWATS/SWAT0.AI.shooting"), "true");
    steps = stepsUntilEvent(w, kCop, 3, 200);
    EXPECT_GE(steps, 49);  // 1 s
    EXPECT_LE(steps, 52);
    EXPECT_EQ(w.get("/CopMission/SWATS/SWAT1.AI.shooting"), "true");
    EXPECT_FALSE(shown(w, "/CopMission/Cameras/Camera1"));
    EXPECT_TRUE(shown(w, "/CopMission/Cameras/Camera2"));
    w.run("frames 1");
    EXPECT_FALSE(drawn(w, "Skip"));  // the overlay stays, its Skip is gone
    EXPECT_NE(w.run("gui").find("mission/camera_frame"), std::string::npos);
    EXPECT_GT(health(w, "/CopMission/SWATS/SWAT0"), 0);
    steps = stepsUntilEvent(w, kCop, 4, 300);
    EXPECT_GE(steps, 149);  // 3 s
    EXPECT_LE(steps, 152);
    EXPECT_LE(health(w, "/CopMission/SWATS/SWAT0"), 0);
    EXPECT_FALSE(shown(w, "/Player"));
    steps = stepsUntilEvent(w, kCop, 6, 200);  // 4 -> 5 -> 6 in one step
    EXPECT_GE(steps, 49);  // 1 s
    EXPECT_LE(steps, 52);
    EXPECT_TRUE(shown(w, "/Player"));
    EXPECT_FALSE(shown(w, "/CopMission/Cameras/Camera2"));
    EXPECT_FALSE(shown(w, "/CopMission/SWATS/SWAT1"));
    EXPECT_LT(glm::length(position(w, "/Player") - Vec3{110, 0, -58.5f}), 0.1f);
    EXPECT_NEAR(num(w, "/Player.transform.eulerAngles.y"), 270, 0.01f);
    EXPECT_TRUE(following(w, robber(1)));
    EXPECT_EQ(w.get(robber(1) + ".AI.efollow"), "true");
    EXPECT_FALSE(following(w, robber(0)));
    EXPECT_EQ(w.get("/Music.AudioSource.clip"), "music/mission");
    EXPECT_GT(health(w, "/CopMission/Ally"), 0);  // the ally waits behind the police van
    w.run("frames 1");
    EXPECT_EQ(w.run("gui").find("mission/camera_frame"), std::string::npos);
}

TEST(CityCop, SkipShowsTheSecondCameraAndTheFirstOfficerFallsAtTheNextStep) {
    TestWorld w = inCity("SWAT");
    w.run("step 10; click \"Skip\"");
    EXPECT_EQ(event(w, kCop), 3);
    EXPECT_FALSE(shown(w, "/CopMission/Cameras/Camera1"));
    EXPECT_TRUE(shown(w, "/CopMission/Cameras/Camera2"));
    w.run("step 1");
    EXPECT_EQ(event(w, kCop), 4);
    EXPECT_LE(health(w, "/CopMission/SWATS/SWAT0"), 0);
    EXPECT_GE(stepsUntilEvent(w, kCop, 6, 60), 49);
    EXPECT_TRUE(shown(w, "/Player"));
}

// The intro's gunfire ticks every ssRate: fourteen shots, a pause of six ticks, and again; it
// stops a second after the first officer falls.
TEST(CityCop, TheIntroGunfireIsFourteenShotsAndAPauseUntilASecondAfterTheOfficerFalls) {
    TestWorld w = inCity("SWAT");
    const std::string sounds = "/CopMission/ShootingSounds";
    const int before = soundsOn(w, sounds);
    std::vector<int> ticks;
    int positive = 0;
    while (ticks.size() < 24) {
        w.run("frames 1");
        const int s = std::stoi(w.get(std::string(kCop) + ".shoots"));
        if (ticks.empty() ? s != 0 : s != ticks.back()) {
            ticks.push_back(s);
            if (s > 0) ++positive;
        }
    }
    std::vector<int> expected;
    for (int i = 1; i <= 14; ++i) expected.push_back(i);
    for (int i = -6; i <= 0; ++i) expected.push_back(i);
    for (int i = 1; i <= 3; ++i) expected.push_back(i);
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(soundsOn(w, sounds) - before, positive);

    ASSERT_GE(stepsUntilEvent(w, kCop, 4, 400), 0);
    w.run("wait 1.2");
    const std::string after = w.get(std::string(kCop) + ".shoots");
    const int shots = soundsOn(w, sounds);
    w.run("wait 2");
    EXPECT_EQ(w.get(std::string(kCop) + ".shoots"), after);
    EXPECT_EQ(soundsOn(w, sounds), shots);
}

TEST(CityCop, TheRobbersComeDownTheStreetAsThePlayerWalksWest) {
    TestWorld w = inCity("SWAT");
    ASSERT_TRUE(skipIntroUntilEvent(w, kCop, 6));
    struct Wave { Vec3 at; int event; std::vector<int> shownNow; std::vector<int> followers; std::vector<int> hidden; };
    const std::vector<Wave> waves = {
        {{100, 0, -57}, 6, {}, {1}, {4, 5}},
        {{93.9f, 0, -57}, 7, {}, {0, 2, 3}, {4, 5}},
        {{76.1f, 0, -57}, 7, {}, {}, {4, 5}},
        {{76, 0, -57}, 8, {4, 5}, {4}, {6}},  // past x = 76 with no kills
        {{72, 0, -57}, 8, {}, {}, {6}},
        {{71.9f, 0, -57}, 9, {}, {5}, {6}},
        {{67.9f, 0, -57}, 10, {6, 7}, {6, 7}, {8}},
        {{57.9f, 0, -57}, 11, {8, 9}, {8, 9}, {10}},
        {{35.9f, 0, -57}, 12, {10, 11, 12}, {10, 11, 12}, {13, 14}},
        {{17.5f, 0, -66}, 12, {}, {}, {13, 14}},  // west of 18 but still on the street
        {{17.5f, 0, -80}, 13, {13, 14}, {}, {}},
    };
    for (const Wave& v : waves) {
        SCOPED_TRACE(words(v.at));
        putPlayer(w, v.at);
        w.run("step 1");
        EXPECT_EQ(event(w, kCop), v.event);
        for (int i : v.shownNow) EXPECT_TRUE(shown(w, robber(i))) << i;
        for (int i : v.followers) EXPECT_TRUE(following(w, robber(i))) << i;
        for (int i : v.hidden) EXPECT_FALSE(shown(w, robber(i))) << i;
        if (v.event == 8 && !v.shownNow.empty()) {
            EXPECT_FALSE(following(w, robber(5)));
            EXPECT_TRUE(walking(w, robber(5)));  // sent to its checkpoint
        }
    }
    EXPECT_FALSE(following(w, robber(13)));  // the last two hold the shop
    EXPECT_EQ(w.get("@PlayerStats.kills"), "0");
}

TEST(CityCop, FourKillsReleaseTheThirdWaveBeforeThePlayerGetsThere) {
    TestWorld w = inCity("SWAT");
    ASSERT_TRUE(skipIntroUntilEvent(w, kCop, 6));
    putPlayer(w, {90, 0, -57});
    w.run("set @PlayerStats.kills 3; step 1");
    EXPECT_EQ(event(w, kCop), 7);
    w.run("set @PlayerStats.kills 4; step 1");
    EXPECT_EQ(event(w, kCop), 8);
    EXPECT_TRUE(shown(w, robber(4)));
    EXPECT_TRUE(walking(w, robber(5)));
}

TEST(CityCop, TheObjectiveStaysUntilTheSecondKillThenFades) {
    TestWorld w = inCity("SWAT");
    expectObjectiveFadesAtTheSecondKill(w, kCopObjective, "8", "2", "1.1");
}

TEST(CityCop, FifteenKillsWinTheMission) {
    TestWorld w = inCity("SWAT");
    w.run("click \"Skip\"; step 120; set @PlayerStats.kills 15; wait 2.5");
    EXPECT_TRUE(shown(w, "/Canvas/MissionPassed"));
}

// ---- the street itself ----------------------------------------------------------------------

// The ally knows the hostile bots of its side by index: robber i / SWAT i in slot i.
TEST(CityScene, EachAllyKnowsTheFifteenHostileBotsInIndexOrder) {
    for (const char* side : {"SWAT", "ROBBER"}) {
        SCOPED_TRACE(side);
        TestWorld w = inCity(side);
        const std::string ally = std::string(side) == "SWAT" ? "/CopMission/Ally" : "/RobberMission/Ally";
        EXPECT_EQ(w.get(ally + ".AI.friendly"), "true");
        EXPECT_EQ(w.get(ally + ".tag"), "Friendly");
        expectAllyKnowsHostiles(w, side, 15);
        EXPECT_EQ(w.get("@PlayerController.teamAI.object"), ally);
    }
}

TEST(CityScene, EveryCheckpointCanBeReachedFromWhereItsBotWaits) {
    for (const char* side : {"SWAT", "ROBBER"}) {
        SCOPED_TRACE(side);
        TestWorld w = inCity(side);
        const bool cop = std::string(side) == "SWAT";
        EXPECT_GE(checkpointsReachable(w, cop ? "/CopMission/" : "/RobberMission/"), cop ? 1 : 9);
    }
}

// The ways the missions are played: into the shop and to every place a crew robber goes; the
// shop's back from the cop start; and through the road works only by Checkpoint1.
TEST(CityScene, TheShopTheCrewsPlacesAndTheEastEndCanBeWalkedToAndTheWorksPassedOnlyByTheGap) {
    TestWorld w = inCity("ROBBER");
    auto& mesh = w->part<engine::NavMesh>();
    struct Way { Vec3 from, to; };
    const Vec3 robberStart{18, 0, -63}, copStart{110, 0, -58.5f};
    for (Way way : {Way{robberStart, {15.72f, 0.212f, -76.49f}}, Way{robberStart, {7.7f, 0.212f, -77.44f}},
                    Way{robberStart, {10.55f, 0.221f, -68.43f}}, Way{robberStart, {9.35f, 0.221f, -70.21f}},
                    Way{robberStart, {10, 0, -104.5f}}, Way{robberStart, {150, 0, -57}},
                    Way{copStart, {7, 0, -98.5f}}, Way{copStart, {14, 0, -96}}}) {
        SCOPED_TRACE(words(way.from) + " -> " + words(way.to));
        std::vector<Vec3> corners;
        ASSERT_TRUE(mesh.findPath(way.from, way.to, corners));
        EXPECT_LT(glm::length(Vec3{corners.back().x - way.to.x, 0, corners.back().z - way.to.z}), 0.6f);
        // Every way across x = 27 goes through the gap in the barriers, by Checkpoint1.
        for (size_t i = 1; i < corners.size(); ++i) {
            const Vec3 a = corners[i - 1], b = corners[i];
            if ((a.x - 27) * (b.x - 27) > 0 || a.x == b.x) continue;
            const float z = a.z + (b.z - a.z) * (27 - a.x) / (b.x - a.x);
            EXPECT_LT(std::abs(z + 57), 1.5f) << "crosses the works at z " << z;
        }
    }
}

// A fallen player comes back at y = 0 where it fell: every floor that can be walked to lies at
// y = 0, with nothing solid in the body's way above it.
TEST(CityScene, EveryReachableFloorIsAtThePutBackHeightAndClearAboveIt) {
    TestWorld w = inCity("ROBBER");
    auto& physics = w->part<engine::PhysicsWorld>();
    const Vec3 start{18, 0, -63};
    const int reachable = forEachReachableFloor(w, start, {-11, 163, 2.5f, -106, -42, 1.5f}, [&](Vec3 floor, float x, float z) {
        EXPECT_NEAR(floor.y, 0, 0.15f) << x << " " << z;
        auto down = physics.raycast({floor.x, 1.8f, floor.z}, {0, -1, 0}, 5, 0b11);  // layers 0, 1
        ASSERT_TRUE(down) << x << " " << z;
        EXPECT_NEAR(down->point.y, 0, 0.01f) << x << " " << z << " " << down->object->path();
    });
    EXPECT_GT(reachable, 1000);
}

TEST(CityScene, AFallenPlayerIsPutBackOnTheFloorWhereHeFell) {
    for (Vec3 p : {Vec3{7, -101, -88}, Vec3{60, -101, -57}, Vec3{130, -101, -44}}) {
        SCOPED_TRACE(words(p));
        TestWorld w = robbersOutside();
        w.run("set @Loading.showLoading false");
        putPlayer(w, p);
        w.run("step 1");
        EXPECT_NEAR(num(w, "@PlayerController.transform.position.y"), 0, 0.05f);
        w.run("step 100");
        EXPECT_NEAR(num(w, "@PlayerController.transform.position.y"), 0, 0.05f);
        EXPECT_EQ(w.run("scene"), "City Robbery 5\n");
    }
}
