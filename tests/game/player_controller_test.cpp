// The player controller on its own fixture (tests/game/assets/player): a player on a floor
// before a target, driven through the console's touches and keys.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "engine/core/math.h"
#include "game/bots/ai.h"
#include "game/player/player_controller.h"
#include "support/test_world.h"

namespace {

using testing_support::TestWorld;
using testing_support::TestWorldOptions;

const std::filesystem::path kFixtures = std::filesystem::path(KORVANE_GAME_TEST_ASSETS) / "player";

std::unique_ptr<TestWorld> playerWorld(bool loadFirst = true) {
    TestWorldOptions o;
    o.assetDir = kFixtures;
    o.loadFirstScene = loadFirst;
    auto w = std::make_unique<TestWorld>(o);
    if (loadFirst) w->frames(10);  // the player settles on the floor
    return w;
}

game::PlayerController& controller(TestWorld& w) { return *w->findComponent<game::PlayerController>(); }

// The screen is 1280 x 720 at GUIResolution 0.5: the stick is (20, 20, 256, 256), centre 148.
float stickX(float deflection) { return 20 + 128 * (deflection + 1); }

TEST(PlayerController, StickRaisesSmallDeflectionsStillsTinyOnesAndCapsTheDiagonal) {
    struct Case {
        float h, v;
        float speed;         // currentSpeed
        float horizontal;    // after the raise
        float groundSpeed;   // metres per second
    } cases[] = {
        {0.15f, 0, 0.15f, 0.2f, 6 * 0.2f},              // walks as 0.2, animates as 0.15
        {0, -0.15f, 0.15f, 0, 6 * 0.2f},
        {0.05f, 0.02f, 0, 0, 0},                         // below 0.1 the player stands still
        {0.99f, 0, 0.99f, 0.99f, 6 * 0.99f},
        {0.99f, 0.99f, 0.99f, 0.99f, 6},                 // a full diagonal is no faster
        {0.99f, 0.55f, 0.99f, 0.99f, 6 * std::hypot(0.99f, 0.55f)},  // a shallow one is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
        auto w = playerWorld();
        w->run("touch 0 " + std::to_string(stickX(c.h)) + " " + std::to_string(stickX(c.v)) + "; frames 5");
        auto& pc = controller(*w);
        EXPECT_NEAR(pc.currentSpeed, c.speed, 1e-4);
        EXPECT_NEAR(pc.horizontal, c.horizontal, 1e-4);
        if (c.speed == 0) {
            EXPECT_EQ(pc.vertical, 0);
        }
        EXPECT_EQ(pc.walking, c.speed > 0);
        const engine::Vec3 a = pc.transform().position();
        w->frames(30);
        const engine::Vec3 b = pc.transform().position();
        EXPECT_NEAR(std::hypot(b.x - a.x, b.z - a.z) / 0.5f, c.groundSpeed, 0.05f);
        EXPECT_NEAR(b.y, a.y, 1e-3);  // on the floor throughout
    }
}

TEST(PlayerController, StickFingerOutsideZeroToNineIsIgnored) {
    auto w = playerWorld();
    w->run("touch 12 " + std::to_string(stickX(0.9f)) + " 148; frames 5");
    EXPECT_EQ(w->get("@Input.ignoredTouches"), "1");
    EXPECT_EQ(controller(*w).currentSpeed, 0);
}

TEST(PlayerController, StickFingerSlidingOutWhileWalkingStaysTheStick) {
    auto w = playerWorld();
    w->run("touch 0 " + std::to_string(stickX(0.9f)) + " 148; frames 3");
    w->run("touch 0 400 148; frames 3");  // outside the stick area, still walking
    auto& pc = controller(*w);
    EXPECT_EQ(pc.touchOwner[0], 1);
    EXPECT_FLOAT_EQ(pc.horizontal, 1);  // clamped
    w->run("release 0; frames 3");
    EXPECT_EQ(pc.horizontal, 0);
    EXPECT_EQ(pc.touchOwner[0], -1);
}

// One drag frame of (dx, dy) pixels turns by sensitivity 10 x f(d) x dt, dt = 1/60.
TEST(PlayerController, LookStaysWithinFiftyDegreesAndYawStillApplies) {
    auto w = playerWorld();
    auto& pc = controller(*w);
    w->run("touch 1 640 300; frames 1");
    float x = 640, y = 300;
    const float expectedPitch[] = {340, 320, 320, 320};  // the third drag would reach 300: dropped
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        w->run("touch 1 " + std::to_string(x + 60) + " " + std::to_string(y + 120) + "; frames 1");
        x += 60, y += 120;
        EXPECT_NEAR(engine::quatToEuler(pc.cameraRot).x, expectedPitch[i], 1e-2);
        EXPECT_NEAR(engine::quatToEuler(pc.playerRot).y, 10.0f * (i + 1), 1e-2);
    }
    EXPECT_EQ(pc.touchOwner[1], 2);
    // Looking down: the limit holds the other way too.
    for (int i = 0; i < 6; ++i) {
        w->run("touch 1 " + std::to_string(x) + " " + std::to_string(y - 120) + "; frames 1");
        y -= 120;
    }
    const float pitch = engine::quatToEuler(pc.cameraRot).x;
    EXPECT_TRUE(pitch < 50 || pitch > 310) << pitch;
    EXPECT_NEAR(pitch, 40, 1e-2);
}

TEST(PlayerController, OneLongDragPastTheLimitIsDroppedWhole) {
    auto w = playerWorld();
    auto& pc = controller(*w);
    // 360 pixels in one frame pitch by 60 degrees: up from level that is past the limit.
    w->run("touch 1 640 100; frames 1; touch 1 640 460; frames 1");
    EXPECT_NEAR(engine::quatToEuler(pc.cameraRot).x, 0, 1e-3);
}

TEST(PlayerController, SmallDragsTurnByTheirSquareAndFiringSlowsTheLook) {
    struct Case {
        float dx;
        bool firing;
        float yaw;
    } cases[] = {
        {0.3f, false, 10 * 0.09f / 60},
        {30, false, 10 * 30.0f / 60},
        {30, true, 10 / 2.5f * 30.0f / 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " firing " << c.firing);
        auto w = playerWorld();
        auto& pc = controller(*w);
        if (c.firing) w->run("touch 0 1150 120");  // the fire control
        w->run("touch 1 640 300; frames 1; touch 1 " + std::to_string(640 + c.dx) + " 300; frames 1");
        EXPECT_EQ(pc.shooting, c.firing);
        EXPECT_NEAR(engine::quatToEuler(pc.playerRot).y, c.yaw, 2e-3);
    }
}

TEST(PlayerController, LookFingerOverTheWeaponButtonDoesNotPressIt) {
    auto w = playerWorld();
    w->run("wait 1");  // past the change guard
    // The weapon button of a 30-round weapon: (1125, 527, 150, 60) in touch space.
    w->run("touch 1 900 550; frames 1; touch 1 950 550; frames 1");  // a look finger now
    w->run("touch 1 1200 550; frames 3");
    auto& pc = controller(*w);
    EXPECT_EQ(pc.changingWeapon, -1);
    w->run("release 1; frames 3; touch 2 1200 550; frames 1");
    EXPECT_NE(pc.changingWeapon, -1);
}

TEST(PlayerController, FallOutOfTheLevelIsUndoneOnceAtTheMissionsHeight) {
    struct Case {
        int buildIndex;
        float height;
    } cases[] = {{3, 1.25f}, {4, 1.5f}, {5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buildIndex);
        auto w = playerWorld(false);
        w->run("load " + std::to_string(c.buildIndex) + "; frames 5");
        w->run("set @PlayerController.transform.position 3 -101 4; frames 1");
        const engine::Vec3 p = controller(*w).transform().position();
        EXPECT_FLOAT_EQ(p.y, c.height);
        EXPECT_FLOAT_EQ(p.x, 3);
        EXPECT_TRUE(controller(*w).multiplayerFix);
        w->run("set @PlayerController.transform.position 3 -101 4; frames 2");
        EXPECT_EQ(w->world().sceneName(), "MainMenu");
    }
}

TEST(PlayerController, AllyCommandsByKeyReachTheAlly) {
    auto w = playerWorld();
    auto& pc = controller(*w);
    w->run("set @PlayerController.mobileVersion false");
    engine::Object* allyObject = w->world().findWithTag("Friendly");
    ASSERT_NE(allyObject, nullptr);
    game::AI* ally = allyObject->getComponent<game::AI>();
    ASSERT_NE(ally, nullptr);
    pc.teamAI = ally;
    w->run("key down \"Command 2\"; frames 1; key up \"Command 2\"; frames 1");
    EXPECT_EQ(w->get("/Ally.AI.currentCommand"), "stay");
    // The ally walks to where the player stands.
    ASSERT_TRUE(ally->navAgent);
    const engine::Vec3 to = ally->navAgent->destination(), at = pc.transform().position();
    EXPECT_LT(std::hypot(to.x - at.x, to.z - at.z), 0.75f);
    EXPECT_EQ(ally->currentAnim, 2);
    ally->health = 0;  // a dead ally takes no commands
    w->run("key down \"Command 1\"; frames 1; key up \"Command 1\"; frames 1");
    EXPECT_EQ(w->get("/Ally.AI.currentCommand"), "stay");
}

// The warnings of 3 seconds ("not your enemy", "not enough space") last 150 fixed steps.
TEST(PlayerController, ThreeSecondWarningsLastOneHundredAndFiftySteps) {
    for (const char* warning : {"teamKillWarning", "droneWarning"}) {
        SCOPED_TRACE(warning);
        auto w = playerWorld();
        const std::string field = std::string("@PlayerController.") + warning;
        w->run("set " + field + " 3; step 149");
        EXPECT_GT(std::stof(w->get(field)), 0);
        w->run("step 1");
        EXPECT_EQ(w->get(field), "0");
    }
}

TEST(PlayerController, PlayerMissingAClipOrPictureFailsItsLoad) {
    struct Case {
        const char* scene;
        const char* file;
        const char* missing;
    } cases[] = {{"No Load Out", "no_load_out.json", "no clip \"WeaponLoadOut\""},
                 {"No Crosshair", "no_crosshair.json", "crosshair is not set"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        auto w = playerWorld();
        const std::string error = w->runFailing(std::string("load \"") + c.scene + "\"");
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find("/Player"), std::string::npos) << error;
        EXPECT_NE(error.find(c.missing), std::string::npos) << error;
        EXPECT_EQ(w->world().sceneName(), "Player");
    }
}

}  // namespace
