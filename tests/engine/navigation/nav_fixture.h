#pragma once
// Worlds for the navigation tests: a headless world with the game's types, geometry made in
// code or loaded from the small scenes under assets/.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "support/test_world.h"

namespace nav_test {

using engine::Vec3;

// A world on the test scenes, nothing loaded yet.
inline testing_support::TestWorldOptions sceneOptions() {
    testing_support::TestWorldOptions o;
    o.assetDir = KORVANE_NAVIGATION_TEST_ASSETS;
    o.loadFirstScene = false;
    return o;
}

// A world with no scene, for geometry made in code.
inline testing_support::TestWorldOptions emptyOptions() {
    testing_support::TestWorldOptions o;
    o.loadFirstScene = false;
    return o;
}

inline engine::Object* addBox(engine::World& w, std::string name, Vec3 center, Vec3 size, int layer = 0) {
    engine::Object* o = w.createObject(std::move(name));
    o->layer = layer;
    o->transform.setPosition(center);
    o->addComponent<engine::BoxCollider>()->size = size;
    return o;
}

// A 30 x 30 m floor with its top at y 0.
inline engine::Object* addFloor(engine::World& w, Vec3 center = {0, -0.5f, 0}, Vec3 size = {30, 1, 30}) {
    return addBox(w, "Floor", center, size);
}

// A wall across the floor at z 0, x -8 .. 8, 3 m high.
inline engine::Object* addWall(engine::World& w, int layer = 0) {
    return addBox(w, "Wall", {0, 1.5f, 0}, {16, 3, 0.5f}, layer);
}

inline engine::NavMesh& builtMesh(engine::World& w) {
    auto& nav = w.part<engine::NavMesh>();
    std::string error;
    EXPECT_TRUE(nav.build(&error)) << error;
    return nav;
}

// Where a straight segment crosses the plane z = 0, or whether it does at all.
inline bool crossesZeroAt(Vec3 a, Vec3 b, float& x) {
    if ((a.z < 0) == (b.z < 0)) return false;
    const float t = a.z / (a.z - b.z);
    x = a.x + (b.x - a.x) * t;
    return true;
}

inline float pathLength(const std::vector<Vec3>& corners) {
    float d = 0;
    for (size_t i = 1; i < corners.size(); ++i) d += engine::distance(corners[i - 1], corners[i]);
    return d;
}

}  // namespace nav_test
