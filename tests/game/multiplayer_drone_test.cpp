// The reward drone of a team match over real ENet on 127.0.0.1: the launch seen on every peer,
// hits on it and its kill, the recall with its fall and removal, the pilot's turn and gun
// limits, the follow camera giving way to the gun camera behind a wall, and the server's
// refusals (creations without a grant, claims it cannot believe), each changing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/input/input.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/render/renderer.h"
#include "game/player/drone_controller.h"
#include "game/player/player_controller.h"
#include "team_match_support.h"

namespace {

using namespace game_tests;
using game::DroneController;
using game::PlayerController;
using testing_support::timesLogged;

// Ann (robbers) was the best player of the last match; Bob plays SWAT, Cy with Ann.
struct DroneMatch : Match {
    DroneMatch() : Match({{"Ann", Teams::ROBBER}, {"Bob", Teams::SWAT}, {"Cy", Teams::ROBBER}}, {}, 0) {}

    PlayerController& pilot() { return *controllerOf(0); }
    PlayerController* controllerOf(size_t i) {
        MPPlayerSettings* mine = avatarOn(p(i), avatar(i));
        return mine ? mine->object().getComponent<PlayerController>() : nullptr;
    }
    // Ann launches her drone and every peer has it.
    ViewId launch() {
        EXPECT_TRUE(stepUntil(all(), [&] { return pilot().drone == 1; }));
        pilot().CreateDrone();
        EXPECT_TRUE(pilot().droneActive);
        launchedAt = pilot().droneController->transform().position();
        const ViewId id = pilot().droneController->nView->viewID;
        EXPECT_TRUE(stepUntil(all(), [&] {
            for (TestWorld* w : all())
                if (!droneOn(*w, id)) return false;
            return true;
        }));
        return id;
    }
    DroneController* droneOn(TestWorld& w, ViewId id) {
        engine::NetworkView* v = net(w).find(id);
        return v ? v->object().getComponent<DroneController>() : nullptr;
    }
    // Player i claims a hit on the drone, as his shots do.
    void claimOnDrone(size_t shooter, ViewId drone, float damage, std::optional<PeerHandle> issuer = std::nullopt) {
        DroneController* d = droneOn(p(shooter), drone);
        ASSERT_NE(d, nullptr);
        net(p(shooter)).rpc(*d->nView, "DamageDrone", CallMode::Server, {damage, issuer.value_or(handle(shooter))});
    }
    DroneController& serverDrone(ViewId id) { return *droneOn(*server, id); }
    engine::Vec3 launchedAt{0, 0, 0};  // where the last launch put the drone
};

// ---- the launch, the kill and the recall ----------------------------------------------------

// The grant shows the drone; the launch makes it on every peer, flown from Ann's only, her own
// camera off and the drone's on. Seven hits of 15 from the other side take it down with the
// seventh: every peer hears it fall, Ann is back in her body, and Bob has the kill.
TEST(MultiplayerDrone, SevenHitsOf15TakeTheDroneDownAndCreditTheShooter) {
    DroneMatch m;
    const ViewId id = m.launch();
    PlayerController& ann = m.pilot();
    EXPECT_EQ(ann.drone, 2);
    EXPECT_EQ(ann.droneAmmo, 200);
    EXPECT_FALSE(ann.playerCamera->activeSelf());
    EXPECT_EQ(manager(m.p(0)).mpPlayerCamera.get(), ann.droneCamera.get());
    DroneController* mine = m.droneOn(m.p(0), id);
    EXPECT_TRUE(mine->isMine());
    EXPECT_EQ(mine->object().layer, DroneController::kOwnDroneLayer);
    EXPECT_EQ(mine->cameraPos, 1);
    for (TestWorld* w : {m.server.get(), &m.p(1)}) {
        DroneController* copy = m.droneOn(*w, id);
        EXPECT_TRUE(copy->droneDisabled);  // not flown from here
        EXPECT_EQ(copy->fcamera.get(), nullptr);
        EXPECT_EQ(copy->rcamera.get(), nullptr);
        EXPECT_EQ(copy->object().layer, 0);
    }
    EXPECT_FALSE(m.entry(0).droneGranted);

    for (int hit = 1; hit <= 6; ++hit) {
        m.claimOnDrone(1, id, 15);
        m.stepSeconds(0.3);
    }
    EXPECT_FLOAT_EQ(m.serverDrone(id).health, 10);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.droneOn(m.p(0), id)->health == 10; }));
    EXPECT_TRUE(ann.droneActive);
    EXPECT_GT(m.droneOn(m.p(0), id)->hitTime, 0);  // the pilot's red flash
    EXPECT_EQ(m.entry(1).kills, 0);

    m.claimOnDrone(1, id, 15);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return !ann.droneActive; }));
    EXPECT_EQ(ann.drone, 0);
    EXPECT_TRUE(ann.playerCamera->activeSelf());
    EXPECT_EQ(manager(m.p(0)).mpPlayerCamera.get(), ann.playerCamera.get());
    EXPECT_TRUE(m.serverDrone(id).isDown());
    EXPECT_LE(m.serverDrone(id).health, 0);
    EXPECT_EQ(m.entry(1).kills, 1);
    EXPECT_EQ(m.entry(2).kills, 0);
    ASSERT_TRUE(stepUntil(m.all(), [&] {
        for (size_t i = 0; i < 3; ++i)
            if (timesLogged(m.p(i)->log(), "sound drone/down /Drone") != 1) return false;
        return true;
    }));
    // A shot at the falling drone changes nothing.
    m.claimOnDrone(1, id, 15);
    m.stepSeconds(0.3);
    EXPECT_EQ(m.entry(1).kills, 1);
}

// A recalled drone falls on the pilot's peer and is gone from every peer 400 fixed steps
// after the server heard of the recall; the grant does not come back.
TEST(MultiplayerDrone, ARecalledDroneFallsAndIsRemovedFourHundredStepsLater) {
    DroneMatch m;
    const ViewId id = m.launch();
    DroneController* mine = m.droneOn(m.p(0), id);
    // Flown off its pilot's head, 3 m up.
    mine->transform().setPosition(mine->transform().position() + engine::Vec3{2, 1, 0});
    m.stepSeconds(0.5);
    const float height = mine->transform().position().y;
    m.pilot().DisableDrone();
    EXPECT_FALSE(m.pilot().droneActive);
    EXPECT_EQ(m.pilot().drone, 0);
    EXPECT_TRUE(mine->isDown());
    EXPECT_TRUE(mine->body->useGravity);

    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.serverDrone(id).isDown(); }));
    const float downAt = (*m.server)->time().time();
    m.stepSeconds(0.5);
    EXPECT_LT(mine->transform().position().y, height - 0.3f);  // falling
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(timesLogged(m.p(i)->log(), "sound drone/down /Drone"), 1) << i;

    ASSERT_TRUE(stepUntil(m.all(), [&] { return !m.droneOn(*m.server, id); }, 30));
    EXPECT_NEAR((*m.server)->time().time() - downAt, 8.0f, 0.05f);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return !m.droneOn(m.p(0), id) && !m.droneOn(m.p(1), id); }));
    EXPECT_EQ(m.entry(0).drone.get(), nullptr);
    // No second drone from the same grant.
    m.pilot().CreateDrone();
    EXPECT_FALSE(m.pilot().droneActive);
}

// ---- piloting --------------------------------------------------------------------------------

// A small look drag turns the drone by at most 2 degrees a frame; one worth 8 degrees or more
// by that amount divided by 1.7. The gun's pitch stays between 75 and 150 degrees.
TEST(MultiplayerDrone, TheDroneTurnsWithinItsLimitsAndItsGunPitchStaysInRange) {
    DroneMatch m;
    const ViewId id = m.launch();
    PlayerController& ann = m.pilot();
    ann.playerSettings->lookSensitivity = 6;
    const float dt = 1.0f / 60;
    struct Turn {
        float dragX;  // pixels in one frame
        float turn;   // degrees
    };
    // A drag of d pixels is worth 6 * d / 60 = d / 10 degrees.
    for (auto [dragX, turn] : {Turn{5, 0.5f}, {15, 1.5f}, {30, 2}, {-30, -2}, {79, 2}, {80, 8 / 1.7f}, {-200, -20 / 1.7f}}) {
        const float before = ann.rotationY;
        ann.droneLook({dragX, 0}, dt);
        EXPECT_NEAR(ann.rotationY - before, turn, 1e-4f) << dragX;
        const float yaw = m.droneOn(m.p(0), id)->transform().eulerAngles().y;
        EXPECT_NEAR(std::remainder(yaw - ann.rotationY, 360.0f), 0, 1e-2f) << dragX;
    }
    struct Pitch {
        float dragY;
        float rotationX;
    };
    // From level (90): a drag down lowers the angle, up raises it, and the limits hold.
    for (auto [dragY, pitch] : {Pitch{-100, 80}, {-100, 75}, {-300, 75}, {400, 115}, {2000, 150}, {10, 150}, {-50, 145}}) {
        ann.droneLook({0, dragY}, dt);
        EXPECT_NEAR(ann.rotationX, pitch, 1e-3f) << dragY;
        const engine::Quat expected = engine::eulerToQuat({pitch, 0, -180});
        EXPECT_NEAR(std::fabs(glm::dot(ann.droneGun->transform.localRotation, expected)), 1, 1e-4f) << dragY;
    }
    // The other peers turn their copy's gun the same way.
    ann.droneLook({0, -300}, dt);  // 115
    DroneController& bobs = *m.droneOn(m.p(1), id);
    const auto gunOf = [](DroneController& d) { return d.gun->transform.rotation(); };
    ASSERT_TRUE(stepUntil(m.all(), [&] {
        return std::fabs(glm::dot(gunOf(bobs), gunOf(*m.droneOn(m.p(0), id)))) > 1 - 1e-5f;
    }));
}

// A drag up, or the mouse moved up, raises the drone gun's barrel (toward its muzzle) as it
// raises the player's own view; down lowers it. The drone starts clear of its pilot's head.
TEST(MultiplayerDrone, TheGunRisesWithADragOrTheMouseUpAsThePlayersViewDoesAndTheDroneStartsOverHisHead) {
    DroneMatch m;
    const ViewId id = m.launch();
    PlayerController& ann = m.pilot();
    DroneController& drone = *m.droneOn(m.p(0), id);
    const auto barrelRise = [&] {
        const engine::Vec3 d = drone.muzzleflash->transform.position() - drone.gun->transform.position();
        return d.y / glm::length(d);
    };
    EXPECT_NEAR(barrelRise(), 0, 1e-3f) << "level at launch";
    auto& input = m.p(0)->part<engine::Input>();
    struct Case {
        const char* how;
        std::function<void(float up)> look;  // up > 0: finger or mouse moved up
    };
    const Case cases[] = {
        {"a drag", [&](float up) { ann.droneLook({0, 100 * up}, 1.0f / 60); }},
        {"the mouse", [&](float up) {
             const bool touch = ann.mobileVersion;
             ann.mobileVersion = false;  // the key model's look
             ASSERT_TRUE(input.setAxis("Mouse Y", 3 * up));
             m.p(0).frames(1);
             ASSERT_TRUE(input.setAxis("Mouse Y", 0));
             ann.mobileVersion = touch;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const float level = barrelRise();
        c.look(1);
        const float raised = barrelRise();
        EXPECT_GT(raised, level + 0.01f);
        c.look(-1);
        c.look(-1);
        EXPECT_LT(barrelRise(), level - 0.01f);
        c.look(1);
    }
    // The drone's lowest point (its box, and the gun hanging under it) is above the top of Ann's capsule.
    MPPlayerSettings* body = m.avatarOn(m.p(0), m.avatar(0));
    const auto* capsule = body->object().getComponent<engine::CharacterController>();
    const float head = body->transform().position().y + capsule->center.y + capsule->height / 2;
    EXPECT_GT(m.launchedAt.y - 0.13f, head);
}

// The drone gun fires from the drone's camera past the drone itself: a shot at Bob's chest
// costs him 15 and Ann one round. An empty gun clicks and hits nothing.
TEST(MultiplayerDrone, TheDroneGunHitsAPlayerInItsViewForFifteenAndClicksWhenEmpty) {
    DroneMatch m;
    const ViewId id = m.launch();
    PlayerController& ann = m.pilot();
    DroneController& d = *m.droneOn(m.p(0), id);
    // Off Ann's head, turned to fly toward Bob (its front is -z: yaw 90 faces -x).
    d.transform().setPosition({10, 2.5f, 0});
    d.transform().setEulerAngles({0, 90, 0});
    ann.rotationY = 90;
    m.stepSeconds(1);  // the follow camera settles behind it
    ASSERT_EQ(d.cameraPos, 1);

    // The camera's line past the drone, moved with the drone onto Bob's chest 8 m beyond it.
    const engine::Transform& eye = ann.droneCamera->transform;
    const engine::Vec3 beyond = eye.position() + eye.forward() * (glm::length(d.transform().position() - eye.position()) + 8);
    const engine::Vec3 chest = m.avatarOn(m.p(0), m.avatar(1))->transform().position() + engine::Vec3{0, 1.2f, 0};
    const engine::Vec3 shift = chest - beyond;
    d.transform().setPosition(d.transform().position() + shift);
    d.fcamera->transform.setPosition(d.fcamera->transform.position() + shift);

    ann.ShootingController();
    EXPECT_EQ(ann.droneAmmo, 199);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.entry(1).health < 100; }));
    EXPECT_FLOAT_EQ(m.entry(1).health, 85);
    EXPECT_EQ(m.entry(1).lastDamager, m.handle(0));

    ann.droneAmmo = 0;
    m.stepSeconds(0.3);
    ann.ShootingController();
    EXPECT_EQ(timesLogged(m.p(0)->log(), "sound drone/no_ammo /Drone"), 1);
    m.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(m.entry(1).health, 85);
}

// A wall between the drone and its follow camera switches to the gun camera; the follow view
// comes back only after 25 fixed steps without the wall.
TEST(MultiplayerDrone, AWallBehindTheDroneGivesTheGunCameraForAtLeastTwentyFiveSteps) {
    DroneMatch m;
    const ViewId id = m.launch();
    m.stepSeconds(1);  // the follow camera has settled behind
    TestWorld& ann = m.p(0);
    DroneController& d = *m.droneOn(ann, id);
    ASSERT_EQ(d.cameraPos, 1);
    ASSERT_EQ(d.rcamera->parent(), d.fcamera.get());

    const engine::Vec3 from = d.transform().position(), to = d.fcamera->transform.position();
    engine::Object& wall = *ann->createObject("Corridor wall");
    wall.transform.setPosition((from + to) * 0.5f);
    wall.transform.setRotation(engine::lookRotation(to - from));
    wall.addComponent<engine::BoxCollider>()->size = {3, 3, 0.1f};
    ASSERT_TRUE(stepUntil(m.all(), [&] { return d.cameraPos == -1; }, 5));
    EXPECT_EQ(d.rcamera->parent(), d.gun.get());
    EXPECT_FALSE(d.muzzleflash->getComponent<engine::ShapeRenderer>()->enabled());
    m.stepSeconds(1);
    EXPECT_EQ(d.cameraPos, -1);  // it stays while the wall does

    ann->destroy(&wall);
    const float clear = ann->time().time();
    ASSERT_TRUE(stepUntil(m.all(), [&] { return d.cameraPos == 1; }, 5));
    EXPECT_GE(ann->time().time() - clear, 25 * 0.02f);
    EXPECT_LT(ann->time().time() - clear, 28 * 0.02f + 1.0f / 60);
    EXPECT_EQ(d.rcamera->parent(), d.fcamera.get());
    EXPECT_TRUE(d.muzzleflash->getComponent<engine::ShapeRenderer>()->enabled());
}

// ---- what the server refuses ------------------------------------------------------------------

// Only the player granted a drone creates one, once: a drone made by anyone else, or a second
// one of a grant, is refused, counted, and exists nowhere but on its maker's own peer.
TEST(MultiplayerDrone, TheServerRefusesADroneWithoutAGrantOrASecondOfOneGrant) {
    DroneMatch m;
    m.launch();
    const auto& prefab = *m.pilot().dronePrefab.get();
    struct Case {
        size_t maker;
        const char* why;
    };
    for (auto [maker, why] : {Case{1, "Bob was never granted one"}, {0, "Ann spent her grant"}}) {
        const auto refused = net(*m.server).counters().refused;
        const auto counted = m.host().matchRefusals.droneCreations;
        engine::Object* made = net(m.p(maker)).instantiate(prefab, {0, 3, 0}, engine::kIdentity, 7);
        ASSERT_NE(made, nullptr) << why;
        const ViewId id = made->getComponent<engine::NetworkView>()->viewID;
        m.stepSeconds(0.5);
        EXPECT_EQ(net(*m.server).counters().refused, refused + 1) << why;
        EXPECT_EQ(m.host().matchRefusals.droneCreations, counted + 1) << why;
        for (TestWorld* w : {m.server.get(), &m.p(0), &m.p(1), &m.p(2)}) {
            if (w == &m.p(maker)) continue;
            EXPECT_EQ(m.droneOn(*w, id), nullptr) << why;
        }
    }
}

// Claims on a drone the server cannot believe change nothing: a hit in another player's name,
// more than one shot of the shooter's weapon, a second hit within its fire interval. A hit by
// the drone's own side is dropped too.
TEST(MultiplayerDrone, HitsOnADroneAreCheckedAgainstTheShootersWeapon) {
    DroneMatch m;
    const ViewId id = m.launch();
    DroneController& d = m.serverDrone(id);
    const auto oversized = m.host().matchRefusals.oversizedDamage;
    const auto refused = net(*m.server).counters().refused;

    m.claimOnDrone(1, id, 15, m.handle(2));  // Bob in Cy's name
    m.stepSeconds(0.3);
    EXPECT_EQ(net(*m.server).counters().refused, refused + 1);
    m.claimOnDrone(1, id, 500);  // no weapon deals that
    m.stepSeconds(0.3);
    EXPECT_EQ(m.host().matchRefusals.oversizedDamage, oversized + 1);
    EXPECT_FLOAT_EQ(d.health, 100);

    m.claimOnDrone(1, id, 15);
    m.claimOnDrone(1, id, 15);  // the same frame: within the M4's fire interval
    m.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(d.health, 85);

    // Cy is on Ann's side: his hit does nothing.
    m.claimOnDrone(2, id, 15);
    m.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(d.health, 85);
    EXPECT_FALSE(d.isDown());
}

// While her drone flies, Ann's hits on players are the drone gun's: at most 15 each, one per
// tenth of a second. Once it is recalled her weapon's limits are back.
TEST(MultiplayerDrone, APilotsHitsOnPlayersAreCheckedAgainstTheDroneGun) {
    DroneMatch m;
    const ViewId id = m.launch();
    const auto oversized = m.host().matchRefusals.oversizedDamage;
    m.claim(0, m.avatar(1), 25);  // her rifle's, not the drone gun's
    m.stepSeconds(0.3);
    EXPECT_EQ(m.host().matchRefusals.oversizedDamage, oversized + 1);
    EXPECT_FLOAT_EQ(m.entry(1).health, 100);
    m.claim(0, m.avatar(1), 15);
    m.claim(0, m.avatar(1), 15);  // within the drone gun's interval
    m.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(m.entry(1).health, 85);

    m.pilot().DisableDrone();
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.serverDrone(id).isDown(); }));
    m.claim(0, m.avatar(1), 25);
    m.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(m.entry(1).health, 60);
    EXPECT_EQ(m.host().matchRefusals.oversizedDamage, oversized + 1);
}

}  // namespace
