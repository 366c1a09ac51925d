// Grenades on a firing range (tests/game/assets/grenade): the game's own player template at the
// origin facing +z, a wall 9 units behind it, bots at x 20 to 28 and a crate sheltering one of
// them. The range's scenes sit beside the game's real templates and catalogues, so the thrown
// bodies, the explosion and the smoke are the ones the game uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/math.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "game/bots/ai.h"
#include "game/core/player_settings.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/player/grenade.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"
#include "support/test_world.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::TestWorld;
using testing_support::TestWorldOptions;

const fs::path kFixture = fs::path(KORVANE_GAME_TEST_ASSETS) / "grenade";

// The range's build list and scenes linked beside the game's templates, clips and catalogues.
const fs::path& rangeAssets() {
    static TempDir dir;
    static const bool linked = [] {
        for (const char* n : {"build_list.json", "scenes"}) fs::create_symlink(kFixture / n, dir.path() / n);
        for (const char* n : {"templates", "animations", "sounds.json", "pictures.json", "input_map.json"})
            fs::create_symlink(fs::path(KORVANE_ASSET_DIR) / n, dir.path() / n);
        return true;
    }();
    (void)linked;
    return dir.path();
}

class Range {
public:
    Range() {
        TestWorldOptions o;
        o.assetDir = rangeAssets();
        w = std::make_unique<TestWorld>(o);
        w->frames(10);  // the player settles on the floor
    }

    engine::World& world() { return w->world(); }
    engine::Object& object(const char* name) { return *world().findByPath(std::string("/") + name); }
    game::PlayerController& controller() { return *world().findComponent<game::PlayerController>(); }
    game::PlayerStats& stats() { return *world().findComponent<game::PlayerStats>(); }
    game::PlayerSettings& profile() { return *world().findComponent<game::PlayerSettings>(); }
    game::AI& bot(const char* name) { return *object(name).getComponent<game::AI>(); }
    engine::Vec3 playerAt() { return object("Player").transform.position(); }

    // A grenade of the game's template lying at `at`.
    game::Grenade& grenade(const char* templ, engine::Vec3 at) {
        std::string error;
        engine::Object* o = world().instantiate(*world().assets().templ(templ), at, engine::kIdentity, &error);
        EXPECT_NE(o, nullptr) << error;
        return *o->getComponent<game::Grenade>();
    }
    // Live objects by name.
    std::vector<engine::Object*> named(const std::string& name) {
        std::vector<engine::Object*> out;
        for (auto& o : world().objects())
            if (o->name == name && !o->isDestroyed()) out.push_back(o.get());
        return out;
    }
    int records(const std::string& line) {
        const auto& r = world().log().records();
        return static_cast<int>(std::count(r.begin(), r.end(), line));
    }

    std::unique_ptr<TestWorld> w;
};

// ---- the blast on players ------------------------------------------------------------------

TEST(Grenade, FragmentationDamageIs130LessTenADistanceUnitBelowTwelve) {
    struct Case {
        float distance;
        float damage;  // 0: untouched
    } cases[] = {{0.5f, 125}, {2, 110}, {6.5f, 65}, {11.9f, 11}, {12, 0}, {12.5f, 0}};
    Range r;
    auto& stats = r.stats();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        stats.health = 1000;  // so that no blast kills
        stats.hitTime = 0;
        r.grenade("weapons/grenade", r.playerAt() + engine::Vec3{0, 0, c.distance}).Explode();
        EXPECT_NEAR(1000 - stats.health, c.damage, 1e-3);
        EXPECT_EQ(stats.hitTime, c.damage > 0 ? 1 : 0);
        EXPECT_EQ(r.controller().showFlash, 0);
    }
}

TEST(Grenade, WallBetweenBlastAndPlayerShieldsThePlayer) {
    Range r;
    auto& stats = r.stats();
    stats.health = 1000;
    r.grenade("weapons/grenade", r.playerAt() + engine::Vec3{0, 0, -11}).Explode();  // behind the wall
    EXPECT_EQ(stats.health, 1000);
    r.grenade("weapons/grenade", r.playerAt() + engine::Vec3{0, 0, 11}).Explode();   // in the open
    EXPECT_NEAR(1000 - stats.health, 20, 1e-3);
}

TEST(Grenade, StunBlindsByHowDirectlyThePlayerFacesTheBlast) {
    struct Case {
        float angle;  // from the player's forward (+z) toward +x
        float distance;
        float blinding;  // 0: no effect
    } cases[] = {
        {0, 5, 8},   {19, 5, 8},    {20, 5, 15 - 20 / 6.0f}, {30, 5, 10}, {60, 11, 5}, {89, 5, 15 - 89 / 6.0f},
        {100, 5, 0}, {100, 2.9f, 3}, {180, 2, 3},            {180, 3, 0}, {0, 40, 8},
    };
    Range r;
    auto& pc = r.controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees, " << c.distance);
        pc.showFlash = 0;
        r.world().log().clear();
        const float a = glm::radians(c.angle);
        game::Grenade& g = r.grenade("weapons/stun", r.playerAt() + c.distance * engine::Vec3{std::sin(a), 0, std::cos(a)});
        g.Explode();
        EXPECT_NEAR(pc.showFlash, c.blinding, 1e-3);
        // The bang is heard only by a blinded player, flat and at its own pitch.
        EXPECT_EQ(r.records("sound effects/stun_bang /Explosion"), c.blinding > 0 ? 1 : 0);
        EXPECT_EQ(r.stats().health, 100);
    }
    const auto explosions = r.named("Explosion");
    ASSERT_FALSE(explosions.empty());
    auto* source = explosions.front()->getComponent<engine::AudioSource>();
    EXPECT_EQ(source->spatialBlend, 0);
    EXPECT_EQ(source->pitch, 1);
}

TEST(Grenade, StunBangIsSilentWithSoundEffectsOffButStillBlinds) {
    Range r;
    r.profile().sfxEnabled = false;
    r.grenade("weapons/stun", r.playerAt() + engine::Vec3{0, 0, 4}).Explode();
    EXPECT_EQ(r.controller().showFlash, 8);
    EXPECT_EQ(r.records("sound effects/stun_bang /Explosion"), 0);
}

// ---- the blast on bots ---------------------------------------------------------------------

TEST(Grenade, FragmentationHurtsOnlyHostileBotsInSight) {
    Range r;
    // 6.40 from the robber and the ally, 5 from the cop, 6 from the sheltered robber.
    r.grenade("weapons/grenade", {24, 0, 5}).Explode();
    EXPECT_NEAR(r.bot("Robber").health, 100 - (130 - 10 * std::sqrt(41.0f)), 1e-3);
    EXPECT_EQ(r.bot("Cop").health, 100);        // tagged Enemy but of the player's own side
    EXPECT_EQ(r.bot("Ally").health, 100);       // hostile team, but tagged Friendly
    EXPECT_EQ(r.bot("Sheltered").health, 100);  // behind the crate
    EXPECT_EQ(r.stats().health, 100);           // 24.5 away
}

TEST(Grenade, FragmentationOutOfRangeLeavesBotsAlone) {
    Range r;
    r.grenade("weapons/grenade", {20, 0, 12}).Explode();
    EXPECT_EQ(r.bot("Robber").health, 100);
}

TEST(Grenade, StunStopsHostileBotsEightSecondsFacingItFourOtherwiseAtAnyDistance) {
    struct Case {
        engine::Vec3 at;
        float robberYaw;
        float robber, cop, ally, sheltered;
    } cases[] = {
        {{24, 0, 5}, 0, 8, 0, 0, 0},     // the robber faces it (39 degrees off)
        {{24, 0, 5}, 180, 4, 0, 0, 0},   // and with its back to it
        {{20, 0, 60}, 0, 8, 0, 0, 8},    // 60 away: no distance limit, and no crate between
        {{20, 0, -60}, 0, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.z << " yaw " << c.robberYaw);
        Range r;
        r.object("Robber").transform.setEulerAngles({0, c.robberYaw, 0});
        r.world().part<engine::PhysicsWorld>().syncTransforms();
        r.grenade("weapons/stun", c.at).Explode();
        EXPECT_EQ(r.bot("Robber").takeABreak, c.robber);
        EXPECT_EQ(r.bot("Cop").takeABreak, c.cop);
        EXPECT_EQ(r.bot("Ally").takeABreak, c.ally);
        EXPECT_EQ(r.bot("Sheltered").takeABreak, c.sheltered);
        EXPECT_EQ(r.bot("Robber").health, 100);
    }
}

// ---- the blast itself ----------------------------------------------------------------------

TEST(Grenade, ExplosionStaysUnrotatedWhereTheGrenadeWasAndSmokeFollowsFragmentationOnly) {
    struct Case {
        const char* templ;
        int graphicsLevel;
        size_t smoke;
    } cases[] = {{"weapons/grenade", 3, 1}, {"weapons/grenade", 2, 1}, {"weapons/grenade", 1, 0},
                 {"weapons/stun", 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.templ << " at graphics level " << c.graphicsLevel);
        Range r;
        r.profile().graphicsLevel = c.graphicsLevel;
        const engine::Vec3 at{-5, 0.3f, 3};
        game::Grenade& g = r.grenade(c.templ, at);
        g.transform().setEulerAngles({30, 60, 10});
        const engine::ObjRef body(&g.object());
        g.Explode();
        g.Explode();  // a second call in the same step does nothing more
        const auto explosions = r.named("Explosion");
        ASSERT_EQ(explosions.size(), 1u);
        EXPECT_LT(engine::distance(explosions[0]->transform.position(), at), 1e-5);
        EXPECT_LT(std::abs(std::abs(glm::dot(explosions[0]->transform.rotation(), engine::kIdentity)) - 1), 1e-6);
        EXPECT_EQ(explosions[0]->layer, game::Grenade::kLayer);
        const auto smoke = r.named("GrenadeSmoke");
        ASSERT_EQ(smoke.size(), c.smoke);
        if (c.smoke) {
            EXPECT_LT(engine::distance(smoke[0]->transform.position(), at), 1e-5);
        }
        r.w->frames(1);
        EXPECT_FALSE(body);
        EXPECT_EQ(r.records("sound effects/explosion /Explosion"), 1);
        // The effects clear themselves away.
        r.w->run("wait 9");
        EXPECT_TRUE(r.named("Explosion").empty());
        EXPECT_TRUE(r.named("GrenadeSmoke").empty());
    }
}

// The fuse of 4 seconds is 200 fixed steps from the moment the grenade exists, although the
// grenade only starts (and hears fixed steps) in the frame after it was thrown.
TEST(Grenade, FuseBurnsTwoHundredFixedStepsFromTheGrenadesCreation) {
    Range r;
    const auto created = r.world().time().fixedStepCount();
    game::Grenade& g = r.grenade("weapons/grenade", {-20, 0.07f, -20});
    EXPECT_EQ(g.lifeTime, 4);
    const engine::ObjRef body(&g.object());
    auto last = created;
    while (body && r.world().time().fixedStepCount() - created < 400) {
        last = r.world().time().fixedStepCount();
        r.w->frames(1);  // never more than one fixed step at 60 frames a second
    }
    ASSERT_FALSE(body);
    EXPECT_EQ(r.world().time().fixedStepCount() - created, 200);
    EXPECT_EQ(last - created, 199);
    EXPECT_EQ(r.named("Explosion").size(), 1u);
}

// A fuse set in the console by seconds counts the steps those seconds hold.
TEST(Grenade, AShortenedFuseCountsItsWholeSteps) {
    struct Case { const char* fuse; int steps; };
    for (auto c : {Case{"0.1", 5}, {"0.5", 25}, {"0.03", 2}}) {
        SCOPED_TRACE(c.fuse);
        Range r;
        const auto from = r.world().time().fixedStepCount();
        game::Grenade& g = r.grenade("weapons/grenade", {-20, 0.07f, -20});
        const engine::ObjRef body(&g.object());
        r.w->run(std::string("set @Grenade.lifeTime ") + c.fuse);
        while (body && r.world().time().fixedStepCount() - from < 100) r.w->frames(1);
        EXPECT_EQ(r.world().time().fixedStepCount() - from, c.steps);
    }
}

TEST(Grenade, BounceIsHeardWithSoundEffectsOn) {
    for (bool sfx : {true, false}) {
        SCOPED_TRACE(sfx);
        Range r;
        r.profile().sfxEnabled = sfx;
        r.grenade("weapons/grenade", {-20, 1, -20});
        r.w->run("wait 1");
        const int bounces = r.records("sound effects/grenade_bounce /Grenade");
        if (sfx) {
            EXPECT_GE(bounces, 1);
        } else {
            EXPECT_EQ(bounces, 0);
        }
    }
}

// ---- the throw -----------------------------------------------------------------------------

// The push the body took in its first fixed step, from its velocity then.
engine::Vec3 firstPush(Range& r, engine::Rigidbody& body) {
    auto& physics = r.world().part<engine::PhysicsWorld>();
    const auto before = physics.steps();
    while (physics.steps() == before) r.w->frames(1);
    EXPECT_EQ(physics.steps(), before + 1);
    const float dt = engine::PhysicsWorld::kStep;
    return (body.velocity() - physics.gravity() * dt) * body.mass / dt;
}

TEST(Grenade, KeyThrowsFromTheWaistAlongTheLookWithForce2000) {
    struct Case {
        const char* key;
        int type;
        const char* name;
    } cases[] = {{"Grenade", game::Grenade::kFragmentation, "Grenade"}, {"Stun", game::Grenade::kStun, "StunGrenade"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Range r;
        auto& pc = r.controller();
        // Turned right and looking 20 degrees up.
        r.w->run("set @PlayerController.mobileVersion false; set @PlayerController.rotationY 90; "
                 "set @PlayerController.rotationX 20; frames 2");
        r.world().log().clear();
        const engine::Vec3 from = r.playerAt();
        r.w->run(std::string("key down ") + c.key + "; frames 1; key up " + c.key);
        const auto thrown = r.named(c.name);
        ASSERT_EQ(thrown.size(), 1u);
        engine::Object& o = *thrown[0];
        EXPECT_EQ(o.getComponent<game::Grenade>()->type, c.type);
        EXPECT_LT(engine::distance(o.transform.position(), from + engine::Vec3{0, 0.7f, 0}), 1e-3);
        const engine::Vec3 e = o.transform.eulerAngles();
        EXPECT_NEAR(e.x, 340, 1e-3);
        EXPECT_NEAR(e.y, 90, 1e-3);
        EXPECT_NEAR(std::fmod(e.z + 180, 360) - 180, 0, 1e-3);
        EXPECT_EQ(pc.grenade, c.type == 1 ? 0 : 1);
        EXPECT_EQ(pc.stun, c.type == 2 ? 0 : 1);
        EXPECT_EQ(r.records("sound player/grenade_throw /Player"), 1);

        const engine::Vec3 forward = engine::eulerToQuat({340, 90, 0}) * engine::kForward;
        const engine::Vec3 push = firstPush(r, *o.getComponent<engine::Rigidbody>());
        EXPECT_LT(glm::length(push - forward * 2000.0f), 1) << push.x << " " << push.y << " " << push.z;
    }
}

TEST(Grenade, ButtonHeldOneSecondThrowsWith1000AndAShortHoldKeepsItsTime) {
    Range r;
    auto& pc = r.controller();
    const float g = r.profile().GUIResolution;
    const float W = 1280, H = 720;
    // The grenade button, with the rifle's 30-round row above it.
    const float x = W - 10 * g - 64 * g, y = H - 25 - 370 * g - 96 * g + 64 * g;
    const std::string button = std::to_string(x) + " " + std::to_string(y);

    r.w->run("touch 0 " + button + "; wait 0.1; release 0; frames 2");
    EXPECT_TRUE(r.named("Grenade").empty());
    EXPECT_NEAR(pc.grenadeForce, 0.1f, 1 / 60.0f + 1e-4f);
    EXPECT_EQ(pc.grenade, 1);

    r.w->run("touch 0 " + button + "; wait 0.9; release 0");
    // The wind-up the throw found, on the first frame the button was no longer held.
    float held = pc.grenadeForce;
    for (int i = 0; i < 3 && r.named("Grenade").empty(); ++i) {
        held = pc.grenadeForce;
        r.w->frames(1);
    }
    EXPECT_NEAR(held, 1, 2 / 60.0f + 1e-4f);
    const auto thrown = r.named("Grenade");
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_EQ(pc.grenadeForce, 0);
    EXPECT_EQ(pc.grenade, 0);
    const engine::Vec3 push = firstPush(r, *thrown[0]->getComponent<engine::Rigidbody>());
    EXPECT_NEAR(glm::length(push), 500 * (held + 1), 1);
    EXPECT_NEAR(push.z, glm::length(push), 1);  // straight ahead, level
}

TEST(Grenade, ThrowWithNoGrenadeLeftDoesNothing) {
    Range r;
    auto& pc = r.controller();
    r.w->run("set @PlayerController.mobileVersion false; frames 1");
    r.w->run("key down Grenade; frames 1; key up Grenade; frames 1");
    ASSERT_EQ(r.named("Grenade").size(), 1u);
    r.world().log().clear();
    pc.grenadeForce = 1.5f;
    r.w->run("key down Grenade; frames 1; key up Grenade; frames 1");
    EXPECT_EQ(r.named("Grenade").size(), 1u);  // only the first one
    EXPECT_EQ(pc.grenade, 0);
    EXPECT_EQ(pc.grenadeForce, 1.5f);          // the wind-up stays
    EXPECT_EQ(r.records("sound player/grenade_throw /Player"), 0);
    pc.ThrowGrenade(3);                        // no such grenade
    EXPECT_EQ(pc.stun, 1);
    EXPECT_EQ(r.named("StunGrenade").size(), 0u);
}

TEST(Grenade, HardThrowStopsAtAWallInsteadOfPassingIt) {
    // 40 m/s is 0.8 m a step against a wall 0.4 thick: from different distances, a step
    // would often fall beyond the wall.
    for (float back : {0.0f, 0.16f, 0.32f, 0.48f, 0.64f}) {
        SCOPED_TRACE(back);
        Range r;
        r.w->run("set @PlayerController.mobileVersion false; set @PlayerController.rotationY 180; "
                 "set @PlayerController.transform.position 0 0 " + std::to_string(-back) + "; frames 5");
        r.w->run("key down Grenade; frames 1; key up Grenade; wait 0.6");
        const auto thrown = r.named("Grenade");
        ASSERT_EQ(thrown.size(), 1u);
        EXPECT_GT(thrown[0]->transform.position().z, -8.8f);
    }
}

// ---- online, through the seams -------------------------------------------------------------

TEST(Grenade, OnlineThrowIsCreatedThroughTheSeamInTheNextNetworkGroup) {
    Range r;
    auto& pc = r.controller();
    auto& manager = *r.world().findComponent<game::MultiplayerManager>();
    manager.grenadeGroup = 4;
    pc.multiplayerObject = true;
    int groupAsked = -1;
    engine::Vec3 at{0, 0, 0};
    pc.onlineSeam.createGrenade = [&](const engine::Template& t, engine::Vec3 p, engine::Quat q, int group) {
        groupAsked = group;
        at = p;
        return r.world().instantiate(t, p, q);
    };
    const engine::Vec3 from = r.playerAt();
    pc.ThrowGrenade(1);
    EXPECT_EQ(manager.grenadeGroup, 5);
    EXPECT_EQ(manager.stunGroup, 0);
    EXPECT_EQ(groupAsked, 5);
    EXPECT_LT(engine::distance(at, from + engine::Vec3{0, 0.7f, 0}), 1e-5);
    const auto thrown = r.named("Grenade");
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_NEAR(firstPush(r, *thrown[0]->getComponent<engine::Rigidbody>()).z, 2000, 1);
}

TEST(Grenade, OnlineCopiesReportPlayerDamageFromTheThrowerAndHurtBotsOnTheServerOnly) {
    struct Case {
        bool mine, server;
        int damageClaims, botHits, removals;
    } cases[] = {{true, false, 1, 0, 1}, {false, false, 0, 0, 0}, {false, true, 0, 1, 0}, {true, true, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mine " << c.mine << ", server " << c.server);
        Range r;
        r.world().findComponent<game::MultiplayerManager>()->grenadeGroup = 3;
        // Halfway between the player and the robber, 10 from each.
        game::Grenade& g = r.grenade("weapons/grenade", {10, 0, 0.3f});
        g.multiplayer = true;
        int claims = 0, botHits = 0, removed = -1, removals = 0;
        g.onlineSeam.isMine = [&] { return c.mine; };
        g.onlineSeam.isServer = [&] { return c.server; };
        g.onlineSeam.damageTDMPlayer = [&](engine::Object& o, float) { claims += o.name == "Player"; };
        g.onlineSeam.damageMPAI = [&](engine::Object& o, float) { botHits += o.name == "Robber"; };
        g.onlineSeam.removeRPCs = [&](int group) {
            removed = group;
            ++removals;
        };
        g.Explode();
        EXPECT_EQ(claims, c.damageClaims);
        EXPECT_EQ(botHits, c.botHits);
        EXPECT_EQ(removals, c.removals);
        if (c.removals) {
            EXPECT_EQ(removed, 3);
        }
        // Online, health and bots change only through the networking layer.
        EXPECT_EQ(r.stats().health, 100);
        EXPECT_EQ(r.bot("Robber").health, 100);
    }
}

TEST(Grenade, OnlineStunBlindsOnlyThisPeersOwnPlayer) {
    for (bool own : {true, false}) {
        SCOPED_TRACE(own);
        Range r;
        game::Grenade& g = r.grenade("weapons/stun", r.playerAt() + engine::Vec3{0, 0, 4});
        g.multiplayer = true;
        g.onlineSeam.isMine = [] { return false; };  // whoever threw it
        g.onlineSeam.ownsPlayer = [&](engine::Object&) { return own; };
        g.Explode();
        EXPECT_EQ(r.controller().showFlash, own ? 8 : 0);
    }
}

TEST(Grenade, AnotherPeersGrenadeGlidesTowardItsStreamedPose) {
    Range r;
    game::Grenade& g = r.grenade("weapons/grenade", {-20, 0.07f, -20});
    g.multiplayer = true;
    g.onlineSeam.isMine = [] { return false; };
    g.object().getComponent<engine::Rigidbody>()->isKinematic = true;  // the stream moves it, not the physics
    g.currentPosition = {-10, 0.07f, -20};
    g.currentRotation = engine::eulerToQuat({0, 90, 0});
    r.w->frames(1);  // starts
    const float before = g.transform().position().x;
    r.w->frames(1);
    const float dt = r.world().time().deltaTime();
    EXPECT_NEAR(g.transform().position().x, before + (-10 - before) * 10 * dt, 1e-3);
    r.w->run("wait 2");
    EXPECT_NEAR(g.transform().position().x, -10, 1e-2);
    EXPECT_NEAR(g.transform().eulerAngles().y, 90, 0.1);
}

}  // namespace
