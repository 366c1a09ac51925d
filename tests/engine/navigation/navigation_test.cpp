// The navigation mesh: what it is made of, sampling and paths on it, rebuilding and reuse
// across loads, and a path through the game's own bank.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/rigidbody.h"
#include "nav_fixture.h"

namespace {

using engine::Vec3;
using namespace nav_test;

TEST(NavMesh, PathGoesAroundTheWallNotThroughIt) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w);
    addWall(*w);
    auto& nav = builtMesh(*w);
    EXPECT_GT(nav.polygonCount(), 0);

    std::vector<Vec3> corners;
    ASSERT_TRUE(nav.findPath({0, 0, -6}, {0, 0, 6}, corners));
    ASSERT_GE(corners.size(), 3u) << "a straight line would cross the wall";
    EXPECT_NEAR(corners.front().x, 0, 0.01f);
    EXPECT_NEAR(corners.front().z, -6, 0.01f);
    EXPECT_NEAR(corners.back().x, 0, 0.01f);
    EXPECT_NEAR(corners.back().z, 6, 0.01f);
    // Every leg that crosses the wall's line does so past one of its ends, with room for the
    // agent's radius (give or take a cell: the mesh's outline is made of cells).
    int crossings = 0;
    for (size_t i = 1; i < corners.size(); ++i) {
        float x = 0;
        if (!crossesZeroAt(corners[i - 1], corners[i], x)) continue;
        ++crossings;
        EXPECT_GE(std::abs(x), 8 + nav.settings.agentRadius - nav.settings.cellSize) << "leg " << i << " crosses at x " << x;
    }
    EXPECT_EQ(crossings, 1);
    for (const Vec3& c : corners) EXPECT_NEAR(c.y, 0, 0.15f);
    // Around the nearer end of the wall: about 2 x sqrt(8^2 + 6^2), not the long way round.
    EXPECT_LT(pathLength(corners), 21.5f);
}

TEST(NavMesh, PathAcrossOpenFloorIsStraight) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w);
    auto& nav = builtMesh(*w);
    std::vector<Vec3> corners;
    ASSERT_TRUE(nav.findPath({-10, 0, -10}, {10, 0, 10}, corners));
    EXPECT_EQ(corners.size(), 2u);
}

// What becomes part of the mesh: each case puts something across the floor at z 0, and the
// path from one side to the other goes straight through it unless it is in the mesh.
TEST(NavMesh, OnlyEnabledStaticSolidCollidersOnWalkableLayersCount) {
    enum Shape { Box, Capsule, Sphere, Cube };
    struct Case {
        const char* what;
        Shape shape;
        int layer;
        bool trigger, rigidbody, colliderOff, objectOff;
        bool blocks;
    };
    const Case cases[] = {
        {"a wall on layer 0", Box, 0, false, false, false, false, true},
        {"a wall on layer 1 (furniture)", Box, 1, false, false, false, false, true},
        {"a capsule lying across, too low to pass under", Capsule, 0, false, false, false, false, true},
        {"a sphere wider than the floor is deep", Sphere, 0, false, false, false, false, true},
        {"a mesh cube hanging too low to pass under", Cube, 0, false, false, false, false, true},
        {"a bot on layer 9", Box, 9, false, false, false, false, false},
        {"the player on layer 8", Box, 8, false, false, false, false, false},
        {"a trigger", Box, 0, true, false, false, false, false},
        {"a body the physics moves", Box, 0, false, true, false, false, false},
        {"a disabled collider", Box, 0, false, false, true, false, false},
        {"an inactive object", Box, 0, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TestWorld w(emptyOptions());
        addFloor(*w);
        engine::Object* thing = nullptr;
        engine::Collider* collider = nullptr;
        if (c.shape == Box) {
            thing = addWall(*w, c.layer);
            collider = thing->getComponent<engine::BoxCollider>();
        } else if (c.shape == Capsule) {
            thing = w->createObject("Log");
            thing->transform.setPosition({0, 0.8f, 0});  // x -8 .. 8, 0.3 .. 1.3 m up
            auto* capsule = thing->addComponent<engine::CapsuleCollider>();
            capsule->direction = 0, capsule->height = 16, capsule->radius = 0.5f;
            collider = capsule;
        } else if (c.shape == Cube) {
            thing = w->createObject("Crate");
            thing->transform.setPosition({0, 2, 0});  // x -8 .. 8, 1 .. 3 m up
            thing->transform.localScale = {16, 2, 1};
            auto* mesh = thing->addComponent<engine::MeshCollider>();
            mesh->primitive = "Cube";
            collider = mesh;
        } else {
            thing = w->createObject("Ball");
            thing->transform.setPosition({0, 9, 0});  // reaching down to y 1
            auto* sphere = thing->addComponent<engine::SphereCollider>();
            sphere->radius = 8;
            collider = sphere;
        }
        thing->layer = c.layer;
        collider->isTrigger = c.trigger;
        if (c.rigidbody) thing->addComponent<engine::Rigidbody>()->isKinematic = true;
        if (c.colliderOff) collider->setEnabled(false);
        if (c.objectOff) thing->setActive(false);
        auto& nav = builtMesh(*w);
        std::vector<Vec3> corners;
        ASSERT_TRUE(nav.findPath({0, 0, -6}, {0, 0, 6}, corners));
        EXPECT_EQ(corners.size() > 2, c.blocks) << corners.size() << " corners";
        // Nor is its top a floor: nothing walkable 3 m up.
        if (!c.blocks) {
            EXPECT_FALSE(nav.samplePosition({0, 3, 0}, 0.5f));
        }
    }
}

// A scene lists a mesh's triangles in whatever order; the physics does not mind and neither
// does the mesh.
TEST(NavMesh, MeshFloorsCountWhicheverWayTheirTrianglesAreWound) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "wound downward" : "wound upward");
        testing_support::TestWorld w(emptyOptions());
        engine::Object* floor = w->createObject("Floor");
        auto* mesh = floor->addComponent<engine::MeshCollider>();
        mesh->triangles = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {-10, 0, -10}, {10, 0, 10}, {10, 0, -10}};
        if (reversed)
            for (size_t i = 0; i < mesh->triangles.size(); i += 3) std::swap(mesh->triangles[i + 1], mesh->triangles[i + 2]);
        auto& nav = builtMesh(*w);
        std::vector<Vec3> corners;
        EXPECT_TRUE(nav.findPath({-8, 0, -8}, {8, 0, 8}, corners));
        EXPECT_EQ(corners.size(), 2u);
    }
}

TEST(NavMesh, TheLayerMaskChoosesTheGeometry) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w);
    addWall(*w, 5);
    auto& nav = w->part<engine::NavMesh>();
    nav.settings.layerMask = 0b100001;
    ASSERT_TRUE(nav.build());
    std::vector<Vec3> corners;
    ASSERT_TRUE(nav.findPath({0, 0, -6}, {0, 0, 6}, corners));
    EXPECT_GT(corners.size(), 2u);
}

TEST(NavMesh, RotatedAndScaledBoxesAndMeshesArePlacedAsThePhysicsPlacesThem) {
    testing_support::TestWorld w(emptyOptions());
    // A 10 x 10 plane scaled to 30 x 30: the floor.
    engine::Object* floor = w->createObject("Floor");
    floor->transform.localScale = {3, 1, 3};
    floor->addComponent<engine::MeshCollider>()->primitive = "Plane";
    // The wall turned by 90 degrees: it now runs along z at x 0, z -8 .. 8.
    engine::Object* wall = addWall(*w);
    wall->transform.setEulerAngles({0, 90, 0});
    auto& nav = builtMesh(*w);
    std::vector<Vec3> corners;
    ASSERT_TRUE(nav.findPath({-6, 0, 0}, {6, 0, 0}, corners));
    EXPECT_GT(corners.size(), 2u);
    // Its old line, x -8 .. 8 at z 0, is open floor now.
    ASSERT_TRUE(nav.findPath({-4, 0, -6}, {-4, 0, 6}, corners));
    EXPECT_EQ(corners.size(), 2u);
    // And it stands 0.5 m thick along x 0: nothing walkable on its line.
    EXPECT_FALSE(nav.samplePosition({0, 0, 3}, 0.3f));
    EXPECT_TRUE(nav.samplePosition({14, 0, 14}, 0.2f)) << "the scaled plane reaches 15 m out";
}

TEST(NavMesh, SampleFindsTheNearestPointWithinTheRadiusOnly) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w);
    addWall(*w);
    auto& nav = builtMesh(*w);
    const float r = nav.settings.agentRadius;
    struct Case {
        Vec3 point;
        float radius;
        bool found;
        Vec3 expected;
    };
    const Case cases[] = {
        {{3, 0.5f, 5}, 1, true, {3, 0, 5}},                 // just above the floor
        {{3, 3, 5}, 1, false, {}},                          // too high for the radius
        {{3, 3, 5}, 3.5f, true, {3, 0, 5}},
        {{3, 1, 0}, 0.5f, false, {}},                       // in the wall, far from either side
        {{3, 0, 0.1f}, 1.5f, true, {3, 0, 0.25f + r}},      // in the wall: its near side, past the radius
        {{20, 0, 5}, 4, false, {}},                         // off the floor's edge by 5 m
        {{20, 0, 5}, 6, true, {15 - r, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z << " r " << c.radius);
        const auto hit = nav.samplePosition(c.point, c.radius);
        ASSERT_EQ(hit.has_value(), c.found);
        if (!hit) continue;
        EXPECT_NEAR(hit->position.x, c.expected.x, 0.25f);
        EXPECT_NEAR(hit->position.y, c.expected.y, 0.15f);
        EXPECT_NEAR(hit->position.z, c.expected.z, 0.25f);
        EXPECT_NEAR(hit->distance, engine::distance(hit->position, c.point), 1e-3f);
        EXPECT_LE(hit->distance, c.radius);
    }
}

TEST(NavMesh, RampJoinsTheYardToTheTerrace) {
    testing_support::TestWorld w(sceneOptions());
    auto& nav = w->part<engine::NavMesh>();
    std::string error;
    ASSERT_TRUE(w->loadScene("Terrace", error)) << error;
    // From the yard's west side to the terrace's west side: up the ramp at x 6 .. 9.
    std::vector<Vec3> corners;
    ASSERT_TRUE(nav.findPath({-6, 0, -5}, {-6, 2, 14}, corners));
    ASSERT_GE(corners.size(), 3u);
    EXPECT_NEAR(corners.back().y, 2, 0.15f);
    bool onRamp = false;
    for (size_t i = 1; i < corners.size(); ++i) {
        const Vec3 mid = (corners[i - 1] + corners[i]) * 0.5f;
        if (mid.z > 0.5f && mid.z < 7.5f) {
            onRamp = true;
            EXPECT_GE(mid.x, 6) << "leg " << i << " is over the drop beside the ramp";
            EXPECT_LE(mid.x, 9);
        }
    }
    EXPECT_TRUE(onRamp);
    // The heights follow the slope: halfway up the ramp is halfway up.
    const auto half = nav.samplePosition({7.5f, 1.5f, 4}, 1);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->position.y, 1, 0.15f);
    // Under the terrace's edge there is no floor: the drop is not a way.
    EXPECT_FALSE(nav.samplePosition({-6, 1, 4}, 0.8f));
}

// A level wider than one tile of the mesh (tiles are built apart and joined at their edges).
TEST(NavMesh, PathsRunAcrossTheTilesOfAWideLevel) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w, {0, -0.5f, 0}, {160, 1, 12});
    // A wall across the floor at x 20 leaving a gap at z 4 .. 6, and one at x -40 with a gap
    // at z -6 .. -4: the path has to weave through both.
    addBox(*w, "East", {20, 1.5f, -1}, {0.5f, 3, 10});
    addBox(*w, "West", {-40, 1.5f, 1}, {0.5f, 3, 10});
    auto& nav = builtMesh(*w);
    std::vector<Vec3> corners;
    ASSERT_TRUE(nav.findPath({-75, 0, 0}, {75, 0, 0}, corners));
    EXPECT_NEAR(corners.back().x, 75, 0.01f);
    bool eastGap = false, westGap = false;
    for (size_t i = 1; i < corners.size(); ++i) {
        const Vec3 a = corners[i - 1], b = corners[i];
        for (float wall : {20.0f, -40.0f}) {
            if ((a.x < wall) == (b.x < wall)) continue;
            const float z = a.z + (b.z - a.z) * (wall - a.x) / (b.x - a.x);
            if (wall > 0) eastGap = z > 4 && z < 6;
            else westGap = z > -6 && z < -4;
        }
    }
    EXPECT_TRUE(eastGap);
    EXPECT_TRUE(westGap);
    // Straight along the open part, seams and all: no corners where tiles meet.
    ASSERT_TRUE(nav.findPath({-38, 0, 3}, {18, 0, 3}, corners));
    EXPECT_EQ(corners.size(), 2u);
    for (float x = -79; x < 79; x += 1.3f)
        if (std::abs(x - 20) > 1 && std::abs(x + 40) > 1) {
            EXPECT_TRUE(nav.samplePosition({x, 0.3f, 0.5f}, 0.5f)) << x;
        }
}

TEST(NavMesh, UnreachableEndGivesThePathToTheNearestReachablePoint) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w, {-5, -0.5f, 0}, {10, 1, 10});   // x -10 .. 0
    addFloor(*w, {15, -0.5f, 0}, {10, 1, 10});   // an island, x 10 .. 20
    auto& nav = builtMesh(*w);
    std::vector<Vec3> corners;
    ASSERT_TRUE(nav.findPath({-8, 0, 2}, {15, 0, 2}, corners));
    ASSERT_FALSE(corners.empty());
    EXPECT_NEAR(corners.back().x, 0 - nav.settings.agentRadius, 0.25f);
    EXPECT_NEAR(corners.back().z, 2, 0.25f);
    // An end nowhere near the mesh (or a start) answers no path at all.
    EXPECT_FALSE(nav.findPath({-8, 0, 2}, {-5, 0, 40}, corners));
    EXPECT_TRUE(corners.empty());
    EXPECT_FALSE(nav.findPath({-5, 10, 0}, {-8, 0, 2}, corners));
    EXPECT_FALSE(nav.findPath({NAN, 0, 0}, {-8, 0, 2}, corners));
}

TEST(NavMesh, MoveAlongSurfaceSlidesAlongWallsAndKeepsToTheFloor) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w);
    addWall(*w);
    auto& nav = builtMesh(*w);
    const Vec3 reached = nav.moveAlongSurface({0, 0, -3}, {0, 0, 3});
    EXPECT_NEAR(reached.z, -0.25f - nav.settings.agentRadius, 0.25f) << "stops at the wall";
    // Aimed into the wall at a slant, it slides along it.
    const Vec3 slid = nav.moveAlongSurface({0, 0, -3}, {4, 0, 3});
    EXPECT_GT(slid.x, 3);
    EXPECT_LT(slid.z, -0.25f);
    // From half a metre up, it is put on the floor.
    EXPECT_NEAR(nav.moveAlongSurface({5, 0.5f, -5}, {6, 0.5f, -5}).y, 0, 0.15f);
}

TEST(NavMesh, NothingWalkableBuildsNoMeshAndSaysWhy) {
    testing_support::TestWorld w(emptyOptions());
    auto& nav = w->part<engine::NavMesh>();
    std::string error;
    EXPECT_FALSE(nav.build(&error));
    EXPECT_NE(error.find("no static geometry"), std::string::npos) << error;
    EXPECT_FALSE(nav.ready());
    EXPECT_FALSE(nav.samplePosition({0, 0, 0}, 10));
    std::vector<Vec3> corners;
    EXPECT_FALSE(nav.findPath({0, 0, 0}, {1, 0, 1}, corners));
    EXPECT_EQ(nav.moveAlongSurface({1, 2, 3}, {4, 5, 6}), Vec3(1, 2, 3));

    // Walls only: geometry but no floor.
    addWall(*w);
    EXPECT_FALSE(nav.build(&error));
    EXPECT_NE(error.find("walkable"), std::string::npos) << error;
}

TEST(NavMesh, BadSettingsAreRefusedWithAReason) {
    struct Case {
        const char* what;
        void (*spoil)(engine::NavMeshSettings&);
    };
    const Case cases[] = {
        {"zero cell size", [](engine::NavMeshSettings& s) { s.cellSize = 0; }},
        {"negative cell height", [](engine::NavMeshSettings& s) { s.cellHeight = -0.1f; }},
        {"no agent height", [](engine::NavMeshSettings& s) { s.agentHeight = 0; }},
        {"slope of 90", [](engine::NavMeshSettings& s) { s.agentMaxSlope = 90; }},
        {"radius not a number", [](engine::NavMeshSettings& s) { s.agentRadius = NAN; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TestWorld w(emptyOptions());
        addFloor(*w);
        auto& nav = w->part<engine::NavMesh>();
        c.spoil(nav.settings);
        std::string error;
        EXPECT_FALSE(nav.build(&error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(nav.samplePosition({0, 0, 0}, 1));
    }
}

TEST(NavMesh, GeometryTooWideForTheCellSizeIsRefused) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w);
    addBox(*w, "FarAway", {5000, 0, 5000}, {1, 1, 1});
    std::string error;
    EXPECT_FALSE(w->part<engine::NavMesh>().build(&error));
    EXPECT_NE(error.find("too wide"), std::string::npos) << error;
}

TEST(NavMesh, BuiltWhenASceneLoadsAndAgainForTheNextOne) {
    testing_support::TestWorld w(sceneOptions());
    auto& nav = w->part<engine::NavMesh>();
    std::string error;
    std::vector<Vec3> corners;

    ASSERT_TRUE(w->loadScene("Walled", error)) << error;
    // Made by the load itself, before anything asked.
    EXPECT_GT(nav.polygonCount(), 0);
    const auto walled = nav.serial();
    ASSERT_TRUE(nav.findPath({0, 0, -6}, {0, 0, 6}, corners));
    EXPECT_GT(corners.size(), 2u);

    ASSERT_TRUE(w->loadScene("Open", error)) << error;
    EXPECT_NE(nav.serial(), walled);
    EXPECT_FALSE(nav.lastBuildFromCache());
    ASSERT_TRUE(nav.findPath({0, 0, -6}, {0, 0, 6}, corners));
    EXPECT_EQ(corners.size(), 2u) << "the wall went with its scene";

    // The first scene again: the mesh made for it is reused, and it is the wall's.
    ASSERT_TRUE(w->loadScene("Walled", error)) << error;
    EXPECT_TRUE(nav.lastBuildFromCache());
    ASSERT_TRUE(nav.findPath({0, 0, -6}, {0, 0, 6}, corners));
    EXPECT_GT(corners.size(), 2u);
}

TEST(NavMesh, MadeOnTheFirstQueryWhenNothingAskedBeforeTheLoad) {
    testing_support::TestWorld w(sceneOptions());
    std::string error;
    ASSERT_TRUE(w->loadScene("Open", error)) << error;
    ASSERT_TRUE(w->loadScene("Walled", error)) << error;  // its agent made the part while loading
    EXPECT_GT(w->part<engine::NavMesh>().polygonCount(), 0);

    testing_support::TestWorld w2(sceneOptions());
    ASSERT_TRUE(w2->loadScene("Open", error)) << error;
    auto& nav = w2->part<engine::NavMesh>();
    EXPECT_EQ(nav.polygonCount(), 0);
    std::vector<Vec3> corners;
    EXPECT_TRUE(nav.findPath({0, 0, -6}, {0, 0, 6}, corners));
}

// The game's bank: from where the player starts into the vault, inside the building all the way.
TEST(NavMesh, BankPathFromThePlayerStartIntoTheVaultStaysInside) {
    testing_support::TestWorld w(emptyOptions());
    auto& nav = w->part<engine::NavMesh>();
    std::string error;
    ASSERT_TRUE(w->loadScene("Bank Robbery", error)) << error;
    ASSERT_TRUE(nav.ready()) << nav.lastError();

    const engine::Object* start = w->findByPath("/Level/Marks/PlayerStart");
    ASSERT_NE(start, nullptr);
    std::vector<Vec3> corners;
    ASSERT_TRUE(nav.findPath(start->transform.position(), {12.5f, 0, -20}, corners));
    ASSERT_GE(corners.size(), 3u) << "the counters and the vault wall lie between";
    const Vec3 end = corners.back();
    EXPECT_NEAR(end.x, 12.5f, 0.3f);
    EXPECT_NEAR(end.z, -20, 0.3f);
    EXPECT_TRUE(end.x >= 5 && end.x <= 20 && end.z > -27.4f && end.z < -7.4f) << "in the vault";

    auto& physics = w->part<engine::PhysicsWorld>();
    physics.syncTransforms();
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vec3 c = corners[i];
        SCOPED_TRACE(testing::Message() << "corner " << i << " at " << c.x << " " << c.y << " " << c.z);
        EXPECT_TRUE(c.x > -19.8f && c.x < 23.8f && c.z > -29.8f && c.z < 16.2f) << "outside the building";
        EXPECT_NEAR(c.y, 0, 0.2f) << "off the ground floor";
        if (i == 0) continue;
        // No leg passes through a wall: a ray at waist height along it hits none.
        const Vec3 a = corners[i - 1] + Vec3(0, 1, 0), b = c + Vec3(0, 1, 0);
        const float len = engine::distance(a, b);
        const auto hit = physics.raycast(a, (b - a) / len, len, 1u << 0);
        EXPECT_FALSE(hit) << "leg " << i << " hits " << (hit ? hit->object->path() : "");
    }
}

// Every room of the bank can be walked to from the player's start, through its doors (the
// offices' are 1.2 m wide, the narrowest).
TEST(NavMesh, EveryRoomOfTheBankIsReachable) {
    testing_support::TestWorld w(emptyOptions());
    auto& nav = w->part<engine::NavMesh>();
    std::string error;
    ASSERT_TRUE(w->loadScene("Bank Robbery", error)) << error;
    struct Room {
        const char* name;
        Vec3 point;
    };
    const Room rooms[] = {
        {"office A", {-12, 0, -24}},  {"office B", {-12, 0, -14}}, {"office C", {1, 0, -27.5f}},
        {"office D", {0, 0, -14}},    {"corridor", {-4.5f, 0, -20}}, {"security room", {22, 0, -20}},
        {"staff area", {-10, 0, -4.6f}}, {"vault", {12.5f, 0, -12}}, {"the street", {0, -0.6f, 26}},
    };
    std::vector<Vec3> corners;
    for (const Room& room : rooms) {
        SCOPED_TRACE(room.name);
        ASSERT_TRUE(nav.findPath({-6, 0, 2}, room.point, corners));
        EXPECT_LT(engine::distance(corners.back(), room.point), 0.3f)
            << "ends at " << corners.back().x << " " << corners.back().y << " " << corners.back().z;
        // On the floor's own height, the street's 0.6 m below the lobby's included.
        const auto ground = nav.samplePosition(room.point + Vec3(0, 0.5f, 0), 1);
        ASSERT_TRUE(ground);
        EXPECT_NEAR(ground->position.y, room.point.y, 0.05f);
    }
}

}  // namespace
