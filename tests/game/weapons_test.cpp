// The player's weapons on the player fixture (tests/game/assets/player): five weapons, the
// first two usable without the reward (rifle: 30 rounds, fireRate 0.1, recoil 2; shotgun:
// 7 shells, fireRate 0.8, 10 a pellet), a target 10 m ahead. Clips: WeaponLoadIn 0.5,
// WeaponLoadOut 0.4, rifle Reload 1.5.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "game/bots/ai.h"
#include "game/player/player_controller.h"
#include "support/test_world.h"

namespace {

using testing_support::TestWorld;
using testing_support::TestWorldOptions;

const std::filesystem::path kFixtures = std::filesystem::path(KORVANE_GAME_TEST_ASSETS) / "player";
// Touch space at 1280 x 720, GUIResolution 0.5.
const std::string kFire = "1150 120";
// The number in a name is the magazine of the weapon in hand: the weapon button is pressed at 550
// with the rifle out and at 580 with the shotgun out, so a test has to pick the point by what is
// drawn at that moment.
const std::string kWeaponButton30 = "1200 550", kWeaponButton7 = "1200 580";
const std::string kReload7 = "1200 628";

// Each call builds a separate world, so tests that loop over cases carry no ammunition, timers or
// puffs from one case to the next.
std::unique_ptr<TestWorld> playerWorld() {
    TestWorldOptions o;
    o.assetDir = kFixtures;
    auto w = std::make_unique<TestWorld>(o);
    w->frames(10);
    return w;
}

game::PlayerController& controller(TestWorld& w) { return *w->findComponent<game::PlayerController>(); }

int countTagged(TestWorld& w, const char* tag) { return static_cast<int>(w.world().findAllWithTag(tag).size()); }

float now(TestWorld& w) { return w.world().time().time(); }

TEST(Weapons, BurstFiresOnTheFirstFramePastFireRateAndItsFirstBulletFliesStraight) {
    auto w = playerWorld();
    auto& pc = controller(*w);
    w->run("touch 0 " + kFire);
    // A shot is noticed as a change of the ammunition count across one frame, so its recorded time
    // is that of the frame which fired it. The finger stays down for all 60 frames, and at more
    // than 0.1 s a shot the 30 rounds cannot run out.
    std::vector<float> shots;
    int ammo = pc.currentWeapon().currentAmmo;
    for (int i = 0; i < 60; ++i) {
        w->frames(1);
        if (pc.currentWeapon().currentAmmo != ammo) shots.push_back(now(*w));
        ammo = pc.currentWeapon().currentAmmo;
    }
    ASSERT_GE(shots.size(), 6u);
    for (size_t i = 1; i < shots.size(); ++i) {
        EXPECT_GT(shots[i] - shots[i - 1], 0.1f);
        // Firing is tested once a frame, so a shot may come up to one frame late: at most 0.1 +
        // 0.0167 s, with 1e-4 for float error.
        EXPECT_LE(shots[i] - shots[i - 1], 0.1f + 1 / 60.0f + 1e-4f);
    }
    EXPECT_TRUE(pc.muzzleActive);
    EXPECT_GT(pc.crossRecoil, 0);

    // Every shot left a dust puff on the target; the first one dead ahead of the camera.
    const auto dust = w->world().findAllWithTag("Dust");
    ASSERT_EQ(dust.size(), shots.size());
    EXPECT_NEAR(dust[0]->transform.position().x, 0, 1e-4);
    EXPECT_NEAR(dust[0]->transform.position().z, 9.75f, 1e-3);
    int offCentre = 0;
    for (auto* d : dust) offCentre += std::abs(d->transform.position().x) > 1e-3f;
    // With n puffs exactly n - 1 must lie off the centre line. This also relies on the tag search
    // giving the puffs in the order they were made, so that dust[0] belongs to the first shot.
    EXPECT_EQ(offCentre, static_cast<int>(dust.size()) - 1);

    // Released: the muzzle stops once 2 x fireRate have passed since the last shot.
    w->run("release 0; frames 2");
    // Twice the rifle's fireRate is 0.2 s, which this wait outlasts. The release also arms
    // firstBullet again, so the next burst starts straight.
    w->run("wait 0.25");
    EXPECT_FALSE(pc.muzzleActive);
    EXPECT_TRUE(pc.firstBullet);
}

TEST(Weapons, SpreadIsDiagonalNeverUpAndRightAndPelletsSpreadFurther) {
    auto w = playerWorld();
    auto& pc = controller(*w);
    // Directions are turned back by the camera's rotation, so x is right and y is up whichever way
    // the camera faces.
    const engine::Quat cam = pc.playerCamera->transform.rotation();
    auto local = [&](engine::Vec3 d) { return glm::inverse(cam) * d; };
    const float q = 2 * 0.02f;  // the rifle's recoil x 0.02

    // The flag is spent by the call: one straight direction, then spread until something sets it
    // again.
    pc.firstBullet = true;
    const engine::Vec3 first = local(pc.GetBulletDirection(0));
    EXPECT_NEAR(first.x, 0, 1e-6);
    EXPECT_NEAR(first.y, 0, 1e-6);
    EXPECT_FALSE(pc.firstBullet);

    // Indexed as [right][up]. Both offsets have the fixed size 0.04 and only their signs vary, so
    // each direction falls in one of four corners; up and right must stay empty while the other
    // three all turn up.
    int seen[2][2] = {};
    for (int i = 0; i < 300; ++i) {
        const engine::Vec3 d = local(pc.GetBulletDirection(0));
        EXPECT_NEAR(std::abs(d.x), q, 1e-5);
        EXPECT_NEAR(std::abs(d.y), q, 1e-5);
        ++seen[d.x > 0][d.y > 0];
    }
    EXPECT_EQ(seen[1][1], 0);
    EXPECT_GT(seen[0][0], 0);
    EXPECT_GT(seen[0][1], 0);
    EXPECT_GT(seen[1][0], 0);

    // One row of x and y signs for each of rays 1 to 4: up left, down right, up right, down left.
    // Multiplying by the sign makes each expected offset positive, so one range serves all
    // corners: 1.1 x 0.04 = 0.044 to 2.1 x 0.04 = 0.084, wholly outside the 0.04 of ray 0.
    const float signs[4][2] = {{-1, 1}, {1, -1}, {1, 1}, {-1, -1}};
    for (int ray = 1; ray <= 4; ++ray)
        for (int i = 0; i < 50; ++i) {
            const engine::Vec3 d = local(pc.GetBulletDirection(ray));
            EXPECT_GT(d.x * signs[ray - 1][0], 1.1f * q - 1e-5f);
            EXPECT_LT(d.x * signs[ray - 1][0], 2.1f * q + 1e-5f);
            EXPECT_GT(d.y * signs[ray - 1][1], 1.1f * q - 1e-5f);
            EXPECT_LT(d.y * signs[ray - 1][1], 2.1f * q + 1e-5f);
        }
}

TEST(Weapons, EmptyMagazineReloadsInsteadAndBlocksFiringForTheReloadClip) {
    auto w = playerWorld();
    auto& pc = controller(*w);
    // Five incendiary bullets against two rounds: some must be left over when the magazine runs
    // dry, so the zero checked below can only come from the reload.
    w->run("set @PlayerController.weaponList[0].currentAmmo 2; set @PlayerController.weaponList[0].flames 5");
    w->run("touch 0 " + kFire);
    while (pc.currentWeapon().currentAmmo > 0) w->frames(1);
    // The count returns to 30 when the reload begins, not when its clip ends. That moment is
    // therefore the start of the 1.5 s in which the held finger must not fire; the 0.02 s taken
    // off below is a little over one frame.
    float reloadedAt = -1;
    for (int i = 0; i < 20 && reloadedAt < 0; ++i) {
        w->frames(1);
        if (pc.currentWeapon().currentAmmo == 30) reloadedAt = now(*w);
    }
    ASSERT_GE(reloadedAt, 0);
    EXPECT_EQ(pc.currentWeapon().flames, 0);  // incendiary bullets go with the magazine
    while (now(*w) < reloadedAt + 1.5f - 0.02f) {
        w->frames(1);
        ASSERT_EQ(pc.currentWeapon().currentAmmo, 30) << "fired during the reload, at " << now(*w) - reloadedAt;
    }
    // The finger was never lifted, so firing resumes by itself once the clip is over.
    w->run("wait 0.2");
    EXPECT_LT(pc.currentWeapon().currentAmmo, 30);
}

// Draws the shotgun through the weapon button, past the change guard.
void drawShotgun(TestWorld& w) {
    // The first wait clears the 0.5 + 0.4 = 0.9 s that must pass since the last shot or the
    // scene's start. The last one outlasts either clip, so the index has moved on by the check,
    // though the guard against a further change is still running.
    w.run("wait 1; touch 2 " + kWeaponButton30 + "; frames 1; release 2; wait 0.6");
    ASSERT_EQ(controller(w).currentWeaponIndex, 1);
}

TEST(Weapons, WeaponChangeWaitsOutItsClipsAndCyclesTheUsableWeapons) {
    auto w = playerWorld();
    auto& pc = controller(*w);
    // Inside In + Out = 0.9 s of the last shot (the scene's start counts as one): refused.
    w->run("touch 2 " + kWeaponButton30 + "; frames 1; release 2; frames 2");
    EXPECT_EQ(pc.changingWeapon, -1);
    drawShotgun(*w);
    EXPECT_FALSE(pc.weaponList[0].weaponTransform[0]->activeSelf());
    EXPECT_TRUE(pc.weaponList[1].weaponTransform[0]->activeSelf());
    // The cached animation has to follow the weapon, or later clips would play on the hidden
    // rifle.
    EXPECT_EQ(pc.cwanimation.get(), pc.weaponList[1].weaponTransform[0]->getComponent<engine::Animation>());
    // A second request inside 2 x (In + Out) of the first is refused.
    w->run("touch 2 " + kWeaponButton7 + "; frames 1; release 2; wait 0.6");
    // This press came about 0.6 s after the first, inside 2 x 0.9 = 1.8 s. The next one comes
    // about 2.4 s after it and is accepted.
    EXPECT_EQ(pc.currentWeaponIndex, 1);
    // Later, the cycle wraps from the last usable weapon back to the first.
    w->run("wait 1.2; touch 2 " + kWeaponButton7 + "; frames 1; release 2; wait 0.6");
    EXPECT_EQ(pc.currentWeaponIndex, 0);
}

TEST(Weapons, TheRewardMakesEveryWeaponUsable) {
    auto w = playerWorld();
    auto& pc = controller(*w);
    // `local` is the answer to nextWeaponIndex(false) and `remote` to nextWeaponIndex(true). They
    // differ in one row: without the reward, from weapon 3, the local cycle stays at 3 while the
    // remote one goes to 0. With the reward the cycle runs through all five, so 1 leads to 2 and 4
    // wraps to 0.
    struct Case {
        bool reward;
        int current;
        int local, remote;
    } cases[] = {{false, 0, 1, 1}, {false, 1, 0, 0}, {false, 3, 3, 0},
                 {true, 1, 2, 2},  {true, 4, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reward << " " << c.current);
        auto& profile = *pc.playerSettings;
        // The reward is worked out from the stored progress, so the kills and both entries of each
        // level row are switched together.
        profile.killsCompleted = c.reward ? 1 : 0;
        for (auto& row : profile.levelCompleted) row = {c.reward ? 1 : 0, c.reward ? 1 : 0};
        pc.currentWeaponIndex = c.current;
        EXPECT_EQ(pc.nextWeaponIndex(false), c.local);
        EXPECT_EQ(pc.nextWeaponIndex(true), c.remote);
    }
}

TEST(Weapons, ShellsGoInEveryPointFourSecondsUntilFullOrAShotCutsIn) {
    // From 3 shells an undisturbed reload makes four inserts, 4 to 7. In the second case fire is
    // pressed after the second insert, at 5 shells, and the shot that follows leaves 4.
    struct Case {
        int from;
        int fireAfterInserts;  // 0: no shot
        int shells;            // when the reload ends
    } cases[] = {{3, 0, 7}, {3, 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " interrupted after " << c.fireAfterInserts);
        auto w = playerWorld();
        auto& pc = controller(*w);
        drawShotgun(*w);
        pc.currentWeapon().currentAmmo = c.from;
        w->run("wait 1.5; touch 3 " + kReload7 + "; frames 1; release 3");
        std::vector<float> inserts{now(*w)};
        int shells = pc.currentWeapon().currentAmmo;
        // The first shell goes in on the frame of the press, so its time opens the list of inserts
        // and the 0.4 s spacing counts from there.
        ASSERT_EQ(shells, c.from + 1);
        bool fired = false;
        for (int i = 0; i < 200 && pc.shotgunReloading; ++i) {
            // `fired` keeps the touch from being sent twice, as the insert count can stay at 2 for
            // several frames. The finger is left down, and that held press fires the shot timed
            // below.
            if (c.fireAfterInserts && static_cast<int>(inserts.size()) == c.fireAfterInserts && !fired) {
                w->run("touch 0 " + kFire);
                fired = true;
            }
            w->frames(1);
            if (pc.currentWeapon().currentAmmo > shells) inserts.push_back(now(*w));
            shells = pc.currentWeapon().currentAmmo;
        }
        EXPECT_FALSE(pc.shotgunReloading);
        for (size_t i = 1; i < inserts.size(); ++i) {
            EXPECT_GE(inserts[i] - inserts[i - 1], 0.4f - 1e-4f);
            EXPECT_LE(inserts[i] - inserts[i - 1], 0.4f + 1 / 60.0f + 1e-4f);
        }
        if (!c.fireAfterInserts) {
            EXPECT_EQ(inserts.size(), 4u);
            EXPECT_EQ(pc.currentWeapon().currentAmmo, 7);
            continue;
        }
        // Cut short at 5 shells; the shot comes 0.1 s plus fireRate after the cut.
        const float cut = now(*w);
        EXPECT_EQ(pc.currentWeapon().currentAmmo, 5);
        while (pc.currentWeapon().currentAmmo == 5 && now(*w) < cut + 2) w->frames(1);
        EXPECT_EQ(pc.currentWeapon().currentAmmo, c.shells);
        // 0.1 + the shotgun's 0.8 = 0.9 s, give or take a frame. The loop above gives up after 2
        // s, so a shot that never comes fails the checks instead of hanging the test.
        EXPECT_GT(now(*w) - cut, 0.9f - 1 / 60.0f - 1e-4f);
        EXPECT_LE(now(*w) - cut, 0.9f + 1 / 60.0f + 1e-4f);
    }
}

TEST(Weapons, OneShellLoadedDoesNotLetHeldFireCutTheReload) {
    auto w = playerWorld();
    auto& pc = controller(*w);
    drawShotgun(*w);
    pc.currentWeapon().currentAmmo = 0;
    w->run("wait 1.5; touch 0 " + kFire + "; frames 1");  // empty: the first shell goes in
    ASSERT_EQ(pc.currentWeapon().currentAmmo, 1);
    // The check also covers the frame that brings the second shell: the reload must still be
    // running then, and ends only on the following frame.
    while (pc.currentWeapon().currentAmmo == 1) {
        w->frames(1);
        ASSERT_TRUE(pc.shotgunReloading);
    }
    // At two shells the held fire cuts in.
    w->frames(1);
    EXPECT_FALSE(pc.shotgunReloading);
    // Still two: the cut ends the reload, but the shot itself comes later.
    EXPECT_EQ(pc.currentWeapon().currentAmmo, 2);
}

// The rifle takes 25 from an enemy, or 40.1 with an incendiary bullet, and five pellets of 10 take
// 50. Friends and civilians bleed but lose no health, and only a friend raises the warning.
// "Finish" leaves no mark and keeps the incendiary bullet, while a wall gets dust and a fire that
// is not attached to the target.
TEST(Weapons, HitsAreResolvedByTag) {
    struct Case {
        const char* tag;
        const char* team;
        int weapon;
        int flames;
        float health;  // the target's after one shot
        bool warned, marked;
        int blood, dust, fire;
        bool fireOnTarget;
        int flamesLeft;
    } cases[] = {
        {"Enemy", "ROBBER", 0, 0, 75, false, true, 1, 0, 0, false, 0},
        {"Enemy", "ROBBER", 0, 3, 100 - 40.1f, false, true, 1, 0, 1, true, 2},
        {"Enemy", "ROBBER", 1, 0, 50, false, true, 5, 0, 0, false, 0},  // five pellets
        {"Friendly", "SWAT", 0, 0, 100, true, false, 1, 0, 0, false, 0},
        {"Civilian", "ROBBER", 0, 3, 100, false, false, 1, 0, 1, true, 2},
        {"Finish", "ROBBER", 0, 3, 100, false, false, 0, 0, 0, false, 3},
        {"Wall", "ROBBER", 0, 3, 100, false, false, 0, 1, 1, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tag << " weapon " << c.weapon << " flames " << c.flames);
        auto w = playerWorld();
        auto& pc = controller(*w);
        w->run(std::string("set /Target.tag ") + c.tag + "; set /Target.AI.Team " + c.team);
        // Setting the index directly skips the change clips and their guard, so the shotgun rows
        // need no drawShotgun.
        pc.currentWeaponIndex = c.weapon;
        pc.currentWeapon().flames = c.flames;
        pc.flameFirst = false;
        // The finger is down for a single frame, shorter than either fireRate, so exactly one
        // round goes; the next check confirms it for every tag.
        w->run("wait 1; touch 0 " + kFire + "; frames 1; release 0; frames 2");
        EXPECT_EQ(pc.currentWeapon().currentAmmo, pc.currentWeapon().maxAmmo - 1);
        EXPECT_NEAR(w->world().findByPath("/Target")->getComponent<game::AI>()->health, c.health, 1e-3);
        EXPECT_EQ(pc.teamKillWarning > 0, c.warned);
        EXPECT_EQ(pc.crossHit > 0, c.marked);
        EXPECT_EQ(countTagged(*w, "Blood"), c.blood);
        EXPECT_EQ(countTagged(*w, "Dust"), c.dust);
        ASSERT_EQ(countTagged(*w, "Flame"), c.fire);
        if (c.fire) {
            engine::Object* fire = w->world().findWithTag("Flame");
            // Comparing the two truths checks both ways: the fire must hang on the target where
            // the row says so, and must not for the wall.
            EXPECT_EQ(fire->parent() == w->world().findByPath("/Target"), c.fireOnTarget);
            EXPECT_NEAR(fire->transform.eulerAngles().x, 90, 1e-2);
        }
        EXPECT_EQ(pc.currentWeapon().flames, c.flamesLeft);
    }
}

}  // namespace
