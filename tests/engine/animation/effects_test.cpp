// Particle systems, cameras, shape renderers, lights and sound sources in a real world.
#include <gtest/gtest.h>

#include <cmath>

#include "animation_world.h"
#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

using namespace engine;
using animation_test::WeaponScene;

namespace {

// Half the view's width and height at distance z for the scene's camera (60 degrees, 16:9).
float halfHeightAt(float z) { return z * std::tan(glm::radians(30.0f)); }
// At distance 10 the half height is 5.77 and the half width 10.26; points placed there land
// exactly on the screen's edges.
float halfWidthAt(float z) { return halfHeightAt(z) * 1280.0f / 720.0f; }

// Checks the axes one by one, so a failure shows which of them is off, and lets the test go on.
void expectNear(Vec3 got, Vec3 want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

}  // namespace

TEST(ParticleSystem, AOneShotSystemPlaysForDurationPlusLifetime) {
    WeaponScene s;
    auto& flash = s.get<ParticleSystem>("/Player/Rifle");  // 0.1 s of emission, particles live 0.2 s
    EXPECT_FALSE(flash.isPlaying());
    flash.play();
    EXPECT_TRUE(flash.isPlaying());
    // The burst is there as soon as play returns, before any frame has run.
    EXPECT_EQ(flash.particleCount(), 3);  // the burst
    s.w.frames(6);
    // 6 frames are the full 0.1 s of emission. From here on the system counts as playing only
    // because particles are still alive.
    EXPECT_FALSE(flash.isEmitting());
    EXPECT_GE(flash.particleCount(), 12);
    for (auto& p : flash.particles()) EXPECT_GE(p.position.z, 0.0f);  // sent along forward
    s.w.frames(11);  // 0.283 s
    EXPECT_TRUE(flash.isPlaying());
    // The last particles come out just before 0.1 s and live 0.2 s, so all are gone by 0.3 s: the
    // check at 17 frames falls before that and this one, at 19, after it.
    s.w.frames(2);  // 0.317 s
    EXPECT_FALSE(flash.isPlaying());
    EXPECT_EQ(flash.particleCount(), 0);
    flash.play();  // plays again once over
    EXPECT_TRUE(flash.isPlaying());
}

TEST(ParticleSystem, StopEndsPlayingAtOnceAndLeavesParticlesToDieOut) {
    WeaponScene s;
    Object* o = s.w->createObject("Smoke");
    auto* smoke = o->addComponent<ParticleSystem>();  // loops and plays on awake
    smoke->startLifetime = 0.5f;
    smoke->emissionRate = 1000;
    // 10 frames at 1000 a second would give about 166 particles, and none of them reaches its 0.5
    // s of life by then, so it is the cap that holds the count at 20.
    smoke->maxParticles = 20;
    s.w.frames(10);
    EXPECT_TRUE(smoke->isPlaying());
    EXPECT_EQ(smoke->particleCount(), 20);
    smoke->stop();
    // Unlike a one-shot system that runs out, a stopped one is no longer playing even while its
    // particles live on.
    EXPECT_FALSE(smoke->isPlaying());
    s.w.frames(1);
    EXPECT_GT(smoke->particleCount(), 0);
    // 31 frames since the stop, 0.517 s, a little more than the longest life a particle can have
    // left.
    s.w.frames(30);
    EXPECT_EQ(smoke->particleCount(), 0);
    smoke->play();
    s.w.frames(2);
    EXPECT_GT(smoke->particleCount(), 0);
    smoke->clear();
    EXPECT_EQ(smoke->particleCount(), 0);
    // clear removes the particles and nothing else; emission goes on, so the system still plays.
    EXPECT_TRUE(smoke->isPlaying());
}

TEST(Camera, WorldToScreenGivesPixelsFromTheBottomLeft) {
    WeaponScene s;
    Camera* cam = Camera::main(*s.w);
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(&cam->object(), &s.at("/Eye"));
    struct Case {
        Vec3 world;
        Vec3 screen;
    };
    // The screen point's z is the distance in front of the camera in world units, not a value
    // scaled to 0..1. That is what lets screenToWorldPoint find its way back: x and y alone would
    // only fix a line.
    for (const Case& c : {Case{{0, 0, 10}, {640, 360, 10}},
                          Case{{halfWidthAt(10), 0, 10}, {1280, 360, 10}},
                          Case{{-halfWidthAt(4), -halfHeightAt(4), 4}, {0, 0, 4}},
                          Case{{0, halfHeightAt(20), 20}, {640, 720, 20}}}) {
        const std::string what = "at " + std::to_string(c.world.x) + " " + std::to_string(c.world.y) + " " + std::to_string(c.world.z);
        expectNear(cam->worldToScreenPoint(c.world), c.screen, 0.01f, what);
        expectNear(cam->screenToWorldPoint(c.screen), c.world, 1e-3f, what + " back");
    }
    const Vec3 right = cam->worldToScreenPoint({1, 0, 10});
    EXPECT_GT(right.x, 640);
    EXPECT_NEAR(right.y, 360, 1e-3);
    EXPECT_LT(cam->worldToScreenPoint({0, 0, -5}).z, 0);  // behind

    // Turned a quarter to the right, the camera looks down +x and its right is -z.
    s.at("/Eye").transform.setEulerAngles({0, 90, 0});
    expectNear(cam->worldToScreenPoint({10, 0, 0}), {640, 360, 10}, 0.01f, "turned");
    EXPECT_GT(cam->worldToScreenPoint({10, 0, -1}).x, 640);
    const ScreenRay ray = cam->screenPointToRay({640, 360, 0});
    expectNear(ray.direction, {1, 0, 0}, 1e-5f, "ray");
    // The near plane is 0.3 from the camera, so the ray starts that far along +x and not at the
    // camera's own position.
    expectNear(ray.origin, {0.3f, 0, 0}, 1e-5f, "ray origin on the near plane");

    // The aspect follows the screen the game has.
    s.w->app().screenWidth = 800;
    // No frame runs between the change and the check: the camera takes the screen size at the time
    // of the call.
    s.w->app().screenHeight = 600;
    expectNear(cam->worldToScreenPoint({10, 0, 0}), {400, 300, 10}, 0.01f, "800x600");
}

TEST(Camera, FrustumTestOfBounds) {
    WeaponScene s;
    Camera& cam = s.get<Camera>("/Eye");  // near 0.3, far 100
    struct Case {
        const char* what;
        Bounds box;
        bool visible;
    };
    const float edge = halfWidthAt(10);
    // Boxes are given as centre and half size. "Off to the right" has its near side 1.5 outside
    // the edge, while "across the right edge" reaches 0.1 inside it and so counts as visible. The
    // box past the far plane starts at 100.5, and the one before the near plane ends at 0.2, short
    // of 0.3.
    for (const Case& c : {Case{"in front", {{0, 0, 10}, {0.5f, 0.5f, 0.5f}}, true},
                          Case{"behind", {{0, 0, -10}, {0.5f, 0.5f, 0.5f}}, false},
                          Case{"off to the right", {{edge + 2, 0, 10}, {0.5f, 0.5f, 0.5f}}, false},
                          Case{"across the right edge", {{edge + 0.4f, 0, 10}, {0.5f, 0.5f, 0.5f}}, true},
                          Case{"above", {{0, halfHeightAt(10) + 1, 10}, {0.5f, 0.5f, 0.5f}}, false},
                          Case{"past the far plane", {{0, 0, 101}, {0.5f, 0.5f, 0.5f}}, false},
                          Case{"around the camera", {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, true},
                          Case{"between camera and near plane", {{0, 0, 0.1f}, {0.1f, 0.1f, 0.1f}}, false}}) {
        EXPECT_EQ(cam.isVisible(c.box), c.visible) << c.what;
    }
}

TEST(Camera, OrthographicViewsMapSizeToTheScreenEdges) {
    WeaponScene s;
    Camera& cam = s.get<Camera>("/Eye");
    cam.orthographic = true;
    // The size is half the view's height: y = 5 lands on the top row, 720, and x = 5 x 1.78 = 8.89
    // on the right edge.
    cam.orthographicSize = 5;
    const float aspect = 1280.0f / 720.0f;
    expectNear(cam.worldToScreenPoint({5 * aspect, 5, 3}), {1280, 720, 3}, 0.01f, "top right");
    // Distance doesn't shrink an orthographic picture; only the z handed back changes.
    expectNear(cam.worldToScreenPoint({0, 0, 50}), {640, 360, 50}, 0.01f, "centre, far off");
    expectNear(cam.screenPointToRay({0, 0, 0}).direction, {0, 0, 1}, 1e-5f, "rays are parallel");
    // The box's centre is 0.2 inside the right edge, even at distance 50. The next one starts 0.5
    // outside it.
    EXPECT_TRUE(cam.isVisible({{5 * aspect - 0.2f, 0, 50}, {0.5f, 0.5f, 0.5f}}));
    EXPECT_FALSE(cam.isVisible({{5 * aspect + 1, 0, 50}, {0.5f, 0.5f, 0.5f}}));
    EXPECT_FALSE(cam.isVisible({{0, 0, -2}, {0.5f, 0.5f, 0.5f}}));
}

TEST(ShapeRenderer, WorldBoundsFollowTheTransform) {
    WeaponScene s;
    auto& crate = s.get<ShapeRenderer>("/Crate");
    Camera& cam = s.get<Camera>("/Eye");
    EXPECT_EQ(s.w.get("/Crate.ShapeRenderer.material"), "wood");
    expectNear(crate.bounds().center, {0, 0, 10}, 1e-5f, "centre");
    expectNear(crate.bounds().extents, {0.5f, 0.5f, 0.5f}, 1e-5f, "extents");
    EXPECT_TRUE(crate.isVisibleFrom(cam));

    Transform& t = s.at("/Crate").transform;
    t.localScale = {4, 1, 1};
    // Scaling comes before turning: the crate is 2 to each side along its own x, and the quarter
    // turn about y lays that length along the world's z.
    t.setEulerAngles({0, 90, 0});
    expectNear(crate.bounds().extents, {0.5f, 0.5f, 2}, 1e-5f, "scaled then turned");
    t.setPosition({0, 0, -10});
    EXPECT_FALSE(crate.isVisibleFrom(cam));
    // The capsule is twice as tall as the cube at the same scale, so only the y extent changes,
    // from 0.5 to 1.
    crate.shape = Shape::Capsule;
    expectNear(crate.bounds().extents, {0.5f, 1, 2}, 1e-5f, "capsule");
}

TEST(Camera, MainIsTheEnabledTaggedCameraElseTheFirstEnabledOne) {
    WeaponScene s;
    Object* spare = s.w->createObject("Spare");
    auto* other = spare->addComponent<Camera>();
    Camera& eye = s.get<Camera>("/Eye");
    // The spare camera is enabled too, but the tagged one wins over it.
    EXPECT_EQ(Camera::main(*s.w), &eye);
    eye.setEnabled(false);
    EXPECT_EQ(Camera::main(*s.w), other);
    // A camera on an inactive object counts as not enabled, and with none left main gives null,
    // which callers have to expect.
    spare->setActive(false);
    EXPECT_EQ(Camera::main(*s.w), nullptr);
}

TEST(Light, SceneSettingsReachTheConsole) {
    WeaponScene s;
    // An enum field prints as its name and not as a number.
    EXPECT_EQ(s.w.get("/Lamp.Light.lightType"), "Spot");
    s.w.run("set /Lamp.Light.intensity 0.25");
    EXPECT_FLOAT_EQ(s.get<Light>("/Lamp").intensity, 0.25f);
}

TEST(AudioSource, PitchPauseAndOneShotsOnTheNullBackend) {
    WeaponScene s;
    auto& audio = s.get<AudioSource>("/Player/Rifle");  // "shot", 0.5 s
    audio.pitch = 2;
    audio.play();
    // The null backend makes no sound, so the log record is the evidence that a clip was started,
    // and on which object.
    EXPECT_EQ(s.w->log().records().back(), "sound shot /Player/Rifle");
    s.w.frames(6);
    // 6 frames are 0.1 s of game time; at pitch 2 the clip advances 0.2 s.
    EXPECT_NEAR(audio.time(), 0.2f, 1e-4);
    audio.pause();
    EXPECT_FALSE(audio.isPlaying());
    s.w.frames(60);
    EXPECT_NEAR(audio.time(), 0.2f, 1e-4);
    audio.unPause();
    // From 0.2 s, 8 frames at twice the rate reach 0.467 s, still short of the clip's 0.5 s; the 2
    // frames after them pass it.
    s.w.frames(8);
    EXPECT_TRUE(audio.isPlaying());
    s.w.frames(2);  // 0.5 s of clip at twice the rate
    EXPECT_FALSE(audio.isPlaying());

    audio.playOneShot(audio.clip);
    EXPECT_EQ(s.w->log().records().back(), "sound shot /Player/Rifle");
    // A one-shot is logged like any other sound but doesn't make the source itself count as
    // playing.
    EXPECT_FALSE(audio.isPlaying());
    audio.mute = true;
    s.w.run("call /Player/Rifle.AudioSource.Play");
    EXPECT_TRUE(audio.isPlaying());  // silent, but playing
}
