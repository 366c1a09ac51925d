// The six team-match scenes as the game loads them: each side's spawn points, what they see of
// each other, the security camera's view, and the match screen's hand-over of the scene's
// spawn points and avatar templates to the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/navigation/navigation.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/multiplayer/tdm_level.h"
#include "support.h"

namespace {

using namespace game_tests;
using engine::Vec3;

struct TeamScene {
    const char* name;
    int buildIndex;
};
void PrintTo(const TeamScene& s, std::ostream* os) { *os << s.name; }
const TeamScene kScenes[] = {{"TDM Bank", 16}, {"TDM Casino", 17}, {"TDM City", 18},
                             {"TDM Museum", 19}, {"TDM Bank 2", 20}, {"TDM Bet", 21}};

constexpr float kEye = 1.6f;
// Where a standing player can be seen: the head, the chest and the knees.
constexpr float kBodyHeights[] = {1.6f, 1.1f, 0.5f};

void loadScene(TestWorld& w, const TeamScene& s) {
    w.run(std::string("load \"") + s.name + "\"; frames 1");
    ASSERT_EQ(w.run("scene"), std::string(s.name) + " " + std::to_string(s.buildIndex) + "\n");
}

// Nothing opaque between the two points: glass (tag "Finish") is seen through.
bool clearLine(engine::PhysicsWorld& physics, Vec3 from, Vec3 to) {
    const Vec3 d = to - from;
    const float length = glm::length(d);
    for (const engine::RaycastHit& hit : physics.raycastAll(from, d / length, length))
        if (hit.object && hit.object->tag != "Finish") return false;
    return true;
}

std::vector<Vec3> spawnsTagged(TestWorld& w, const std::string& tag) {
    std::vector<Vec3> out;
    for (engine::Object* o : w->findAllWithTag(tag)) out.push_back(o->transform.position());
    return out;
}

std::string at(Vec3 p) {
    std::ostringstream out;
    out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return out.str();
}

class TeamScenes : public ::testing::TestWithParam<TeamScene> {};

// At least five a side (the manager hands out indexes 0 to 4 and round again), each on the
// navigation mesh, apart from its neighbours, facing level, and reachable from the other side.
TEST_P(TeamScenes, EachSideHasFiveSpawnPointsOnTheMeshThatTheOtherSideCanWalkTo) {
    TestWorld w(offline());
    loadScene(w, GetParam());
    auto* screen = w->findComponent<game::TDMLevel>();
    ASSERT_NE(screen, nullptr);
    auto& mesh = w->part<engine::NavMesh>();
    std::vector<Vec3> sides[2];
    for (int side = 0; side < 2; ++side) {
        sides[side] = spawnsTagged(w, screen->spawnTags[static_cast<size_t>(side)]);
        EXPECT_GE(sides[side].size(), 5u) << screen->spawnTags[static_cast<size_t>(side)];
        for (size_t i = 0; i < sides[side].size(); ++i) {
            const Vec3 p = sides[side][i];
            const auto hit = mesh.samplePosition(p, 1.0f);
            ASSERT_TRUE(hit.has_value()) << "spawn " << at(p) << " is off the mesh";
            EXPECT_LT(glm::length(Vec3{hit->position.x - p.x, 0, hit->position.z - p.z}), 0.05f) << at(p);
            EXPECT_NEAR(hit->position.y, p.y, 0.15f) << at(p);
            for (size_t j = 0; j < i; ++j) EXPECT_GT(glm::length(sides[side][j] - p), 1.5f) << at(p);
        }
    }
    // The way is open in the physics too: nothing the mesh leaves out (a shut door, a set
    // piece) stands across it at knee height.
    auto& physics = w->part<engine::PhysicsWorld>();
    const Vec3 knee{0, 0.6f, 0};
    for (const Vec3& cop : sides[0])
        for (const Vec3& robber : sides[1]) {
            std::vector<Vec3> corners;
            ASSERT_TRUE(mesh.findPath(cop, robber, corners)) << at(cop) << " to " << at(robber);
            EXPECT_LT(glm::length(corners.back() - robber), 0.5f) << "no way from " << at(cop) << " to " << at(robber);
            // Along the path in steps of about half a metre, each on the floor under it.
            std::vector<Vec3> steps{corners.front()};
            for (size_t i = 1; i < corners.size(); ++i) {
                const int n = std::max(1, static_cast<int>(glm::length(corners[i] - corners[i - 1]) / 0.5f));
                for (int k = 1; k <= n; ++k) {
                    Vec3 p = corners[i - 1] + (corners[i] - corners[i - 1]) * (static_cast<float>(k) / static_cast<float>(n));
                    if (const auto floor = mesh.samplePosition(p, 2)) p.y = floor->position.y;
                    steps.push_back(p);
                }
            }
            for (size_t i = 1; i < steps.size(); ++i) {
                const Vec3 d = steps[i] - steps[i - 1];
                if (glm::length(d) < 0.01f) continue;
                const auto hit = physics.raycast(steps[i - 1] + knee, d / glm::length(d), glm::length(d));
                ASSERT_FALSE(hit.has_value()) << "the way from " << at(cop) << " to " << at(robber) << " runs into "
                                              << (hit ? hit->object->path() : "") << " at " << (hit ? at(hit->point) : "");
            }
        }
}

// From the eye of a player standing on any spawn point, no part of a player standing on a
// spawn point of the other side is in clear view.
TEST_P(TeamScenes, NoSpawnPointSeesAnEnemySpawnPoint) {
    TestWorld w(offline());
    loadScene(w, GetParam());
    auto* screen = w->findComponent<game::TDMLevel>();
    ASSERT_NE(screen, nullptr);
    auto& physics = w->part<engine::PhysicsWorld>();
    const std::vector<Vec3> cops = spawnsTagged(w, screen->spawnTags[0]), robbers = spawnsTagged(w, screen->spawnTags[1]);
    ASSERT_FALSE(cops.empty());
    ASSERT_FALSE(robbers.empty());
    std::vector<std::string> seen;
    for (const Vec3& cop : cops)
        for (const Vec3& robber : robbers)
            for (float h : kBodyHeights) {
                if (clearLine(physics, cop + Vec3{0, kEye, 0}, robber + Vec3{0, h, 0}))
                    seen.push_back("cop " + at(cop) + " sees robber " + at(robber) + " at " + std::to_string(h));
                if (clearLine(physics, robber + Vec3{0, kEye, 0}, cop + Vec3{0, h, 0}))
                    seen.push_back("robber " + at(robber) + " sees cop " + at(cop) + " at " + std::to_string(h));
            }
    std::ostringstream lines;
    for (const std::string& s : seen) lines << s << "\n";
    EXPECT_TRUE(seen.empty()) << lines.str();

    // The same rays do find a clear view where there is one: two spawn points of each side
    // see each other.
    for (const auto* side : {&cops, &robbers}) {
        bool friends = false;
        for (const Vec3& p : *side)
            for (const Vec3& q : *side) friends |= q != p && clearLine(physics, p + Vec3{0, kEye, 0}, q + Vec3{0, kEye, 0});
        EXPECT_TRUE(friends) << "no two spawn points of a side see each other";
    }
}

// The security camera is a camera of its own (not the players' main camera) placed inside the
// level with a view across it: most of what it looks at is the level, none of it a wall in
// front, and it sees some way across.
TEST_P(TeamScenes, TheSecurityCameraLooksAcrossTheLevel) {
    TestWorld w(offline());
    loadScene(w, GetParam());
    engine::Object* o = w->findByPath("/SecurityCamera");
    ASSERT_NE(o, nullptr);
    auto* camera = o->getComponent<engine::Camera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->isActiveAndEnabled());
    EXPECT_NE(o->tag, "MainCamera");
    EXPECT_EQ(engine::Camera::main(w.world()), camera) << "nothing else draws while the player has no avatar";
    auto* screen = w->findComponent<game::TDMLevel>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->securityCamera.get(), o) << "the match screen shows another camera";

    auto& physics = w->part<engine::PhysicsWorld>();
    std::vector<float> distances;
    int missed = 0;
    const float W = camera->pixelWidth(), H = camera->pixelHeight();
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
            const engine::ScreenRay ray = camera->screenPointToRay({W * static_cast<float>(i) / 6, H * static_cast<float>(j) / 6, 0});
            const auto hit = physics.raycast(ray.origin, ray.direction, 300);
            if (!hit) {
                ++missed;
                continue;
            }
            distances.push_back(hit->distance);
        }
    ASSERT_GE(distances.size(), 15u) << missed << " of 25 rays hit nothing: the camera looks out of the level";
    std::sort(distances.begin(), distances.end());
    EXPECT_GT(distances.front(), 1.0f) << "a wall right in front of the camera";
    EXPECT_GT(distances[distances.size() / 2], 6.0f) << "half the view is nearer than 6 m";
    EXPECT_GT(distances.back(), 20.0f) << "the view reaches nowhere across the level";
    // Below the camera is a floor of the level, not the void.
    EXPECT_TRUE(physics.raycast(o->transform.position(), {0, -1, 0}, 30).has_value());
}

INSTANTIATE_TEST_SUITE_P(Scenes, TeamScenes, ::testing::ValuesIn(kScenes), [](const auto& p) {
    std::string n = p.param.name;
    n.erase(std::remove_if(n.begin(), n.end(), [](char c) { return c == ' '; }), n.end());
    return n;
});

// When a team scene starts, the manager has its spawn points per side, in the order the scene
// lists them, and the two avatar templates, SWAT first.
TEST(TeamScenes, TheMatchScreenHandsTheManagerTheSpawnPointsAndTheAvatars) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run("load \"TDM Museum\"; frames 2");
    auto& m = *w->findComponent<game::MultiplayerManager>();
    ASSERT_EQ(m.tdmSpawnLocations[0].size(), 6u);
    ASSERT_EQ(m.tdmSpawnLocations[1].size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(m.tdmSpawnLocations[0][i]->path(), "/SpawnPoints/Cop" + std::to_string(i));
        EXPECT_EQ(m.tdmSpawnLocations[1][i]->path(), "/SpawnPoints/Robber" + std::to_string(i));
    }
    ASSERT_TRUE(m.tdmPlayerPrefabs[0] && m.tdmPlayerPrefabs[1]);
    EXPECT_EQ(m.tdmPlayerPrefabs[0]->name, "avatars/swat");
    EXPECT_EQ(m.tdmPlayerPrefabs[1]->name, "avatars/robber");
}

}  // namespace
