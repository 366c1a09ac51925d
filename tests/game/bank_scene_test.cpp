// The bank: its shared geometry, the tags the game finds objects by, the player standing in it
// and the coordinates the mission controllers test (docs/levels.md).
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <map>
#include <sstream>

#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "game/player/player_controller.h"
#include "support.h"

using namespace game_tests;
using engine::Vec3;

namespace {

constexpr std::uint32_t kNotPlayer = ~(1u << 8);

void loadBank(TestWorld& w, const std::string& scene = "Bank Robbery") {
    w.bootToMenu();
    // With no side chosen neither half of the mission runs: the player stays as placed.
    w.run("set @PlayerSettings.team NONE; load " + scene);
}

// Every object below /Level with its world position and collider box, one a line.
std::string geometry(TestWorld& w) {
    std::ostringstream out;
    for (auto& o : w->objects()) {
        const std::string path = o->path();
        if (o->isDestroyed() || path.rfind("/Level", 0) != 0) continue;
        const Vec3 p = o->transform.position();
        out << path << " " << p.x << " " << p.y << " " << p.z << " " << o->tag << " " << o->layer;
        if (auto* b = o->getComponent<engine::BoxCollider>()) out << " box " << b->size.x << " " << b->size.y << " " << b->size.z;
        out << "\n";
    }
    return out.str();
}

}  // namespace

TEST(BankScene, LoadsWithTheObjectsTheGameFindsByTag) {
    TestWorld w(offline());
    loadBank(w);
    EXPECT_EQ(w.run("scene"), "Bank Robbery 3\n");
    EXPECT_EQ(w.run("find Light"), "/Level/Light\n");
    EXPECT_NE(w->findWithTag("Light")->getComponent<engine::Light>(), nullptr);
    EXPECT_EQ(w.run("find Player"), "/Player\n");
    EXPECT_EQ(w.run("find MainCamera"), "/Player/PlayerCamera\n");
    EXPECT_NE(w->findByPath("/Player/PlayerCamera")->getComponent<engine::Camera>(), nullptr);
    // Glass is "Finish": each such surface is solid, so a shot stops on it without a mark.
    const auto finish = w->findAllWithTag("Finish");
    EXPECT_GE(finish.size(), 4u);
    for (auto* o : finish) EXPECT_NE(o->getComponent<engine::BoxCollider>(), nullptr) << o->path();
    // Every solid piece of the level can be drawn.
    for (auto& o : w->objects()) {
        if (o->path().rfind("/Level", 0) == 0 && o->getComponent<engine::BoxCollider>()) {
            EXPECT_NE(o->getComponent<engine::ShapeRenderer>(), nullptr) << o->path();
        }
    }
}

TEST(BankScene, ThePlayerStandsOnTheFloorAndLooksAtTheFrontWall) {
    TestWorld w(offline());
    loadBank(w);
    engine::Object* player = w->findByPath("/Player");
    ASSERT_NE(player, nullptr);
    const Vec3 start = w->findByPath("/Level/Marks/PlayerStart")->transform.position();
    EXPECT_NEAR(glm::length(player->transform.position() - start), 0, 1e-4f);
    w.run("step 300");
    auto* cc = player->getComponent<engine::CharacterController>();
    EXPECT_TRUE(cc->isGrounded());
    const Vec3 at = player->transform.position();
    EXPECT_NEAR(at.y, 0, 0.05f);  // on the lobby floor, neither sunk nor hovering
    EXPECT_NEAR(glm::length(Vec3(at.x - start.x, 0, at.z - start.z)), 0, 0.01f);

    const engine::Object* eye = w->findByPath("/Player/PlayerCamera");
    auto hit = w->part<engine::PhysicsWorld>().raycast(eye->transform.position(), eye->transform.forward(),
                                                       engine::kInfinity, kNotPlayer);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->path(), "/Level/OuterWalls/FrontMidWest");
    EXPECT_NEAR(hit->distance, 13.8f, 0.05f);
    EXPECT_NEAR(eye->transform.position().y, 1.6f, 0.05f);
}

TEST(BankScene, ThePlayerCarriesSixWeaponsWithTheirMagazines) {
    TestWorld w(offline());
    loadBank(w);
    w.run("frames 2");
    auto* pc = w->findComponent<game::PlayerController>();
    ASSERT_NE(pc, nullptr);
    ASSERT_EQ(pc->weaponList.size(), 6u);
    const int magazines[] = {30, 12, 7, 30, 12, 7};
    for (size_t i = 0; i < 6; ++i) {
        const game::WeaponInfo& wi = pc->weaponList[i];
        EXPECT_EQ(wi.maxAmmo, magazines[i]) << wi.name;
        EXPECT_EQ(wi.isShotgun, magazines[i] == 7) << wi.name;
        auto* anim = wi.weaponTransform.at(0)->getComponent<engine::Animation>();
        ASSERT_NE(anim, nullptr) << wi.name;
        EXPECT_TRUE(anim->hasClip("Fire") && anim->hasClip("Reload")) << wi.name;
        // Only the weapon in hand is shown.
        EXPECT_EQ(wi.weaponTransform[0]->activeInHierarchy(), i == 0) << wi.name;
    }
}

struct VaultRay {
    const char* what;
    Vec3 direction;
    const char* wall;
    float distance;
};
// Printed by name, so test names stay the same from run to run.
inline void PrintTo(const VaultRay& c, std::ostream* os) { *os << c.what; }

class BankVault : public ::testing::TestWithParam<VaultRay> {};

// The vault's walls stand on the box the robbers' mission tests (5 <= x <= 20, -27.4 < z < -7.4).
TEST_P(BankVault, WallsStandOnTheVaultBox) {
    TestWorld w(offline());
    loadBank(w);
    EXPECT_EQ(w.get("/Level/Marks/VaultMin.transform.position"), "5 0 -27.4");
    EXPECT_EQ(w.get("/Level/Marks/VaultMax.transform.position"), "20 0 -7.4");
    const VaultRay& c = GetParam();
    // Above the deposit boxes, away from the door (x 11..14).
    auto hit = w->part<engine::PhysicsWorld>().raycast({7, 3, -17.4f}, c.direction, 100, kNotPlayer);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name, c.wall);
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Bank, BankVault,
                         ::testing::Values(VaultRay{"west", {-1, 0, 0}, "VaultWest", 2},
                                           VaultRay{"east", {1, 0, 0}, "VaultEast", 13},
                                           VaultRay{"south", {0, 0, -1}, "VaultSouth", 10},
                                           VaultRay{"north", {0, 0, 1}, "VaultNorth0", 10}),
                         [](const auto& p) { return std::string(p.param.what); });

struct Walk {
    const char* what;
    Vec3 from, direction;
    Vec3 stop;  // where the capsule comes to rest against what blocks it
};
// Printed by name, so test names stay the same from run to run.
inline void PrintTo(const Walk& c, std::ostream* os) { *os << c.what; }

class BankWalks : public ::testing::TestWithParam<Walk> {};

// The player's capsule (radius 0.4, skin 0.02) walked from its feet on the floor.
TEST_P(BankWalks, ThePlayerGoesWhereTheLayoutLetsItAndStopsAgainstWalls) {
    TestWorld w(offline());
    loadBank(w);
    const Walk& c = GetParam();
    engine::Object* player = w->findByPath("/Player");
    player->transform.setPosition(c.from);
    auto* cc = player->getComponent<engine::CharacterController>();
    for (int i = 0; i < 600; ++i) cc->Move(c.direction * 0.1f + Vec3(0, -0.2f, 0));
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_NEAR(glm::length(player->transform.position() - c.stop), 0, 0.03f)
        << player->transform.position().x << " " << player->transform.position().y << " "
        << player->transform.position().z;
}

INSTANTIATE_TEST_SUITE_P(
    Bank, BankWalks,
    ::testing::Values(Walk{"lobby_to_front_wall", {-6, 0, 2}, {0, 0, 1}, {-6, 0.02f, 15.38f}},
                      Walk{"out_of_the_door_down_the_steps", {0, 0, 10}, {0, 0, 1}, {0, -0.58f, 39.58f}},
                      Walk{"through_the_vault_door_to_a_pallet", {12.5f, 0, -4}, {0, 0, -1}, {12.5f, 0.02f, -16.08f}},
                      Walk{"along_the_corridor_to_the_back_wall", {-4.5f, 0, -5}, {0, 0, -1}, {-4.5f, 0.02f, -29.38f}}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(BankScene, TheThreeBankScenesShareOneGeometry) {
    TestWorld w(offline());
    loadBank(w);
    const std::string single = geometry(w);
    EXPECT_GT(std::count(single.begin(), single.end(), '\n'), 100);
    for (const char* scene : {"MP Bank Robbery", "TDM Bank"}) {
        w.run(std::string("load ") + scene);
        EXPECT_EQ(geometry(w), single) << scene;
    }
}

// The two sides' characters read apart at a glance: a body, a head and a weapon each, in colours
// that differ side against side.
TEST(Characters, CopAndRobberTemplatesHaveABodyAHeadAWeaponAndTheirSidesColours) {
    testing_support::TestWorld w(game_tests::offline());
    std::map<std::string, engine::Color> bodies;
    for (const char* name : {"characters/cop", "characters/robber"}) {
        const engine::Template* t = w->assets().templ(name);
        ASSERT_NE(t, nullptr) << name;
        std::string error;
        engine::Object* o = w->instantiate(*t, engine::Vec3{0, 0, 0}, engine::kIdentity, &error);
        ASSERT_NE(o, nullptr) << error;
        for (const char* part : {"Body", "Head", "Weapon/Barrel"}) {
            engine::Object* p = o->findChild(part);
            ASSERT_NE(p, nullptr) << name << " " << part;
            EXPECT_NE(p->getComponent<engine::ShapeRenderer>(), nullptr) << name << " " << part;
        }
        bodies[name] = o->findChild("Body")->getComponent<engine::ShapeRenderer>()->color;
    }
    const engine::Color a = bodies["characters/cop"], b = bodies["characters/robber"];
    EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 0.8f);
}
