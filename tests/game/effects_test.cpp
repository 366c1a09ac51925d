// The small camera and scene-effect behaviours, each on its own object of one test scene.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/audio/audio_source.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "game/player/visibility.h"
#include "support.h"

using namespace game_tests;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(KORVANE_GAME_TEST_ASSETS) / "hud";

// Each call builds a fresh world, so nothing a test sets or moves carries over to the next. One
// frame has already run when the world is returned, so tests that count steps set or read their
// starting values first.
TestWorld effectsWorld() {
    TestWorldOptions o;
    o.assetDir = kFixtures;
    TestWorld w(o);
    w.run("load Effects; frames 1");
    return w;
}

engine::Vec3 vec(const std::string& text) {
    std::istringstream in(text);
    engine::Vec3 v;
    in >> v.x >> v.y >> v.z;
    return v;
}

// std::stof throws when the text does not begin with a number, so a lookup that yields no number
// ends the test instead of passing as 0.
float num(const std::string& text) { return std::stof(text); }

}  // namespace

TEST(LightFlashing, RisesToFullAndFallsBackToDarkEveryCycle) {
    TestWorld w = effectsWorld();
    // The frame run during loading may have moved the cycle on, so the phase is set by hand. From
    // value 0 the value gains 0.05 a step: 10 steps give 0.5 and 20 give 1. Above 1 the intensity
    // is 2 minus the value.
    w.run("set @lightflashing.value 0; set @Light.intensity 1");
    w.run("step 10");
    EXPECT_NEAR(num(w.get("@Light.intensity")), 0.5f, 1e-5f);
    w.run("step 10");
    EXPECT_NEAR(num(w.get("@Light.intensity")), 1.0f, 1e-5f);
    w.run("step 10");
    EXPECT_NEAR(num(w.get("@Light.intensity")), 0.5f, 1e-5f);  // value 1.5 on the way down
    // A period is 40 steps, every time round.
    for (int period = 0; period < 3; ++period) {
        SCOPED_TRACE(period);
        // The first pass begins 30 steps into a cycle, so 9 more reach step 39, where the value is
        // 1.95 and the intensity 0.05. Later passes begin right after a reset and need all 39.
        w.run(period == 0 ? "step 9" : "step 39");
        EXPECT_NEAR(num(w.get("@Light.intensity")), 0.05f, 1e-5f);
        w.run("step 1");  // the step at which the value reaches 2
        EXPECT_EQ(w.get("@Light.intensity"), "0");
        // The value has to restart at exactly 0; a remainder carried over would shift each
        // following period a little further.
        EXPECT_EQ(w.get("@lightflashing.value"), "0");
    }
    w.run("step 10");
    EXPECT_NEAR(num(w.get("@Light.intensity")), 0.5f, 1e-5f);  // and again
}

TEST(CameraFollow, SettlesBehindTheTargetInItsOwnAxesLookingAtIt) {
    TestWorld w = effectsWorld();
    // A fifth of the remaining way is covered each step, so after 500 steps what is left of the
    // starting offset is far below the tolerances.
    w.run("step 500");
    // The target faces +x: 5 behind it is 5 toward -x, 2 above.
    const engine::Vec3 p = vec(w.get("/Follower.transform.position"));
    EXPECT_NEAR(p.x, 5, 1e-3f);
    EXPECT_NEAR(p.y, 2, 1e-3f);
    EXPECT_NEAR(p.z, 0, 1e-3f);
    auto* follower = w->findByPath("/Follower");
    // The target stands at (10, 0, 0). The direction is taken from where the follower really is,
    // so this checks its aim separately from its position.
    const engine::Vec3 toTarget = glm::normalize(engine::Vec3{10, 0, 0} - follower->transform.position());
    EXPECT_NEAR(engine::angleBetween(follower->transform.forward(), toTarget), 0, 0.1f);
}

TEST(CameraFollow, MovesTheStepsShareOfTheWayEachFixedStep) {
    TestWorld w = effectsWorld();
    const engine::Vec3 before = vec(w.get("/Follower.transform.position"));
    w.run("step 1");
    const engine::Vec3 after = vec(w.get("/Follower.transform.position"));
    // followSpeed 10 at 0.02 s: a fifth of the way to (5, 2, 0).
    const engine::Vec3 expected = before + (engine::Vec3{5, 2, 0} - before) * 0.2f;
    EXPECT_NEAR(glm::length(after - expected), 0, 1e-3f);
}

TEST(TouchCamera, TwoFingersTurningTenDegreesTurnTheViewAndKeepTheZoom) {
    TestWorld w = effectsWorld();
    const float r = 100, a = glm::radians(10.0f);
    // This frame gives the camera a first pair of positions; the next frame's turn and spread are
    // measured against it.
    w.run("touch 0 740 360; touch 1 540 360; frames 1");
    std::ostringstream turn;
    // Both fingers move along a circle of radius 100 about (640, 360), staying opposite each
    // other. Their distance stays 200 and their middle stays put, so only the angle changes.
    turn << "touch 0 " << 640 + r * std::cos(a) << ' ' << 360 + r * std::sin(a) << "; touch 1 " << 640 - r * std::cos(a)
         << ' ' << 360 - r * std::sin(a) << "; frames 1";
    w.run(turn.str());
    const engine::Vec3 e = vec(w.get("/TouchCam.transform.eulerAngles"));
    // A turn of 10 degrees may read as 10 or as 350. Shifted by half a turn, 350 becomes 530,
    // wraps to 170 and comes back as -10, so either direction passes.
    const float turned = std::fabs(engine::wrapDegrees(e.z + 180) - 180);
    EXPECT_NEAR(turned, 10, 0.01f);
    EXPECT_NEAR(num(w.get("@Camera.orthographicSize")), 5, 1e-4f);
    const engine::Vec3 p = vec(w.get("/TouchCam.transform.position"));
    EXPECT_NEAR(glm::length(p - engine::Vec3{0, 20, 0}), 0, 1e-3f);  // the fingers' middle stayed put
}

TEST(TouchCamera, SpreadingToTwiceTheDistanceHalvesTheSize) {
    TestWorld w = effectsWorld();
    w.run("touch 0 740 360; touch 1 540 360; frames 1");
    // The distance goes from 200 to 400 pixels about the same middle, so the size becomes 5 * 200
    // / 400 = 2.5.
    w.run("touch 0 840 360; touch 1 440 360; frames 1");
    EXPECT_NEAR(num(w.get("@Camera.orthographicSize")), 2.5f, 1e-4f);
}

TEST(TouchCamera, FingersOnOnePointLeaveTheCameraAsItWas) {
    TestWorld w = effectsWorld();
    w.run("touch 0 740 360; touch 1 540 360; frames 1");
    // The first frame makes the new distance zero and the second makes the previous one zero, so a
    // ratio of the two is tried with zero on either side.
    w.run("touch 0 640 360; touch 1 640 360; frames 1; touch 0 700 360; frames 1");
    EXPECT_EQ(w.get("@Camera.orthographicSize"), "5");
    const engine::Vec3 p = vec(w.get("/TouchCam.transform.position"));
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST(TouchCamera, OneFingerPansByTheDragInWorldUnits) {
    TestWorld w = effectsWorld();
    w.run("touch 0 600 300; frames 1; touch 0 672 300; frames 1");
    // 72 pixels of 720 at size 5: 72 * 5 / 720 * 2 = 1 unit, against the drag.
    const engine::Vec3 p = vec(w.get("/TouchCam.transform.position"));
    EXPECT_NEAR(p.x, -1, 1e-4f);
    EXPECT_NEAR(p.y, 20, 1e-4f);
    // The new finger lands 572 pixels left of the old one. Were the old position still remembered,
    // the camera would jump by 572 * 10 / 720, nearly 8 units.
    w.run("release 0; frames 2; touch 0 100 100; frames 1");
    EXPECT_NEAR(vec(w.get("/TouchCam.transform.position")).x, -1, 1e-4f);  // a new gesture starts still
}

TEST(DestroyBlood, PlaysWithSoundEffectsOnAndGoesAfterItsTime) {
    struct Case { bool sfx; bool sounded; };
    for (auto c : {Case{true, true}, Case{false, false}}) {
        TestWorldOptions o;
        o.assetDir = kFixtures;
        TestWorld w(o);
        // The setting has to be in place before the scene loads, because the sound is looked for
        // after the first frame. That is why this test does not use effectsWorld.
        w.run(std::string("set @PlayerSettings.sfxEnabled ") + (c.sfx ? "true" : "false") + "; load Effects; frames 1");
        bool sounded = false;
        for (auto& r : w->log().records()) sounded = sounded || r == "sound fx/blood /Blood";
        EXPECT_EQ(sounded, c.sounded) << c.sfx;
        EXPECT_EQ(w->findByPath("/Blood")->getComponent<engine::AudioSource>()->enabled(), c.sfx);
        // The object must still be there after 0.45 s and be gone 0.1 s later, whether or not the
        // sound played.
        w.run("wait 0.45");
        EXPECT_NE(w->findByPath("/Blood"), nullptr) << c.sfx;
        w.run("wait 0.1");
        EXPECT_EQ(w->findByPath("/Blood"), nullptr) << c.sfx;
    }
}

TEST(SceneEffects, UnparentKeepsTheWorldPlaceAndTheSignFacesThePlayer) {
    TestWorld w = effectsWorld();
    auto* child = w->findByPath("/Child");
    ASSERT_NE(child, nullptr);  // now a root object
    EXPECT_EQ(child->parent(), nullptr);
    // The position is compared in world space, so losing the parent must not shift the child.
    EXPECT_NEAR(glm::length(child->transform.position() - engine::Vec3{7, 0, 0}), 0, 1e-4f);

    auto* sign = w->findByPath("/Sign");
    EXPECT_NEAR(engine::angleBetween(sign->transform.forward(), {0, 0, 1}), 0, 0.01f);
    // The player now lies along +x from the sign, so its forward has to swing from +z to +x within
    // one frame.
    w.run("set /Player.transform.position 10 0 0; frames 1");
    EXPECT_NEAR(engine::angleBetween(sign->transform.forward(), {1, 0, 0}), 0, 0.01f);
    w.run("call @SelfDestroy.Procceed; frames 1");
    EXPECT_EQ(w->findByPath("/Sign"), nullptr);
}

TEST(Trucks, HeldAtTheStartThenDriveInTurnAndPark) {
    TestWorld w = effectsWorld();
    w.run("set @tst.startRestart false; frames 1");
    // While startRestart is false a truck moved away is put back at its start within a frame,
    // still on step 1.
    w.run("set /Truck1.transform.position 0 0 0; frames 1");
    EXPECT_NEAR(glm::length(vec(w.get("/Truck1.transform.position")) - engine::Vec3{143.65f, -0.03999989f, -53.65f}), 0, 1e-3f);
    EXPECT_EQ(w.get("@tst.trucksMoveStep"), "1 1 1");
    w.run("set @tst.startRestart true; wait 1");
    const float x = vec(w.get("/Truck0.transform.position")).x;
    // One second at 35 a second toward -x leads from 129.98 to 94.98; the tolerance of 1 is about
    // 0.03 s of driving.
    EXPECT_NEAR(x, 129.98f - 35, 1.0f);  // 35 a second
    w.run("wait 6");
    EXPECT_EQ(w.get("@tst.trucksMoveStep"), "3 3 3");
    for (int i = 0; i < 3; ++i) {
        const std::string t = "/Truck" + std::to_string(i) + ".transform";
        EXPECT_LE(vec(w.get(t + ".eulerAngles")).y, 188.0f) << i;
        EXPECT_GT(vec(w.get(t + ".eulerAngles")).y, 180.0f) << i;
        const engine::Vec3 p = vec(w.get(t + ".position"));
        // The limits are staggered by truck: 60, 85 and 110.
        EXPECT_LT(p.x, 60.0f + 25.0f * i) << i;  // past the turning point, on to the parking spot
    }
}

TEST(Visibility, ARendererIsSeenOnlyInsideTheView) {
    TestWorld w = effectsWorld();
    auto* eye = w->createObject("Eye");
    auto* camera = eye->addComponent<engine::Camera>();
    auto* box = w->createObject("Box");
    auto* shape = box->addComponent<engine::ShapeRenderer>();
    struct Case { engine::Vec3 at; bool seen; };
    // The cases are straight ahead, behind, very close in front, and far to the side, where 200
    // across at a depth of 10 is about 87 degrees off the axis.
    for (auto c : {Case{{0, 0, 10}, true}, {{0, 0, -10}, false}, {{0, 0, 0.5f}, true}, {{200, 0, 10}, false}}) {
        box->transform.setPosition(c.at);
        // No frame runs between the move and the question, so the answer has to follow the box's
        // current position.
        EXPECT_EQ(game::visibility::IsVisibleFrom(*shape, *camera), c.seen) << c.at.x << ' ' << c.at.z;
    }
}
