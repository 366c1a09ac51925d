// Queries, rigid bodies, contact and trigger events, colliders leaving the world, and scene
// files, in real worlds on Bullet.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <random>
#include <set>

#include "physics_fixture.h"

using namespace engine;
using physics_test::events;
using physics_test::options;
using physics_test::steps;
using testing_support::TestWorld;

namespace {

// Layers are tested as bits: layer 8 is the mask value 256, and ~kWallLayer means everything but
// the wall.
constexpr std::uint32_t kWallLayer = 1u << 8;

// Used where two bodies both report one contact, so a test does not depend on which of them is
// told first.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// One ray and its outcome. When expected is null, distance and normal are not looked at.
struct RayCase {
    const char* what;
    Vec3 origin, direction;
    float maxDistance;
    std::uint32_t mask;
    QueryTriggers triggers;
    const char* expected;  // object name, or null for no hit
    float distance;
    Vec3 normal;
};
// Printed by name, so test names stay the same from run to run.
inline void PrintTo(const RayCase& c, std::ostream* os) { *os << c.what; }

class Raycasts : public ::testing::TestWithParam<RayCase> {};

TEST_P(Raycasts, FirstHitHonoursMaskDistanceAndTriggers) {
    const RayCase& c = GetParam();
    TestWorld w(options());
    auto hit = w->part<PhysicsWorld>().raycast(c.origin, c.direction, c.maxDistance, c.mask, c.triggers);
    if (!c.expected) {
        // The message is evaluated only when the check fails, which is when there is a hit to
        // dereference.
        EXPECT_FALSE(hit) << "hit " << hit->object->name;
        return;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name, c.expected);
    ASSERT_NE(hit->collider, nullptr);
    // The reported collider has to belong to the reported object, not merely be present.
    EXPECT_EQ(&hit->collider->object(), hit->object);
    EXPECT_NEAR(hit->distance, c.distance, 1e-3);
    // Distance is in world units whatever the length of the direction: the case with direction {0,
    // 0, 3} still expects 7.5, not 2.5.
    EXPECT_NEAR(glm::length(hit->point - (c.origin + glm::normalize(c.direction) * c.distance)), 0, 1e-3);
    EXPECT_NEAR(glm::length(hit->normal - c.normal), 0, 1e-3);
}

// The numbers fit one layout along z: the zone starts at 1.5, the wall's near face is at 4.75 and
// the crate's at 7.5. A limit of 4.7 therefore stops 0.05 short of the wall, and a ray starting at
// z = 6 is already past it. A zero direction counts as a miss instead of an error.
INSTANTIATE_TEST_SUITE_P(
    Range, Raycasts,
    ::testing::Values(
        RayCase{"wall first, zone ignored", {0, 1, 0}, {0, 0, 1}, kInfinity, kAllLayers, QueryTriggers::Ignore, "Wall", 4.75f, {0, 0, -1}},
        RayCase{"wall layer masked out", {0, 1, 0}, {0, 0, 3}, kInfinity, ~kWallLayer, QueryTriggers::Ignore, "Crate", 7.5f, {0, 0, -1}},
        RayCase{"triggers asked for", {0, 1, 0}, {0, 0, 1}, kInfinity, kAllLayers, QueryTriggers::Collide, "Zone", 1.5f, {0, 0, -1}},
        RayCase{"short of the wall", {0, 1, 0}, {0, 0, 1}, 4.7f, kAllLayers, QueryTriggers::Ignore, nullptr, 0, {}},
        RayCase{"only the wall layer", {0, 1, 6}, {0, 0, 1}, kInfinity, kWallLayer, QueryTriggers::Ignore, nullptr, 0, {}},
        RayCase{"floor from above", {3, 5, 3}, {0, -1, 0}, 100, kAllLayers, QueryTriggers::Ignore, "Floor", 5, {0, 1, 0}},
        RayCase{"the wall's side", {5, 1, 5}, {-1, 0, 0}, 100, kAllLayers, QueryTriggers::Ignore, "Wall", 3, {1, 0, 0}},
        RayCase{"primitive plane mesh", {30, 5, 2}, {0, -1, 0}, 100, kAllLayers, QueryTriggers::Ignore, "Pad", 4.99f, {0, 1, 0}},
        RayCase{"listed triangle", {-29.5f, 5, 0.5f}, {0, -1, 0}, 100, kAllLayers, QueryTriggers::Ignore, "Tri", 3, {0, 1, 0}},
        RayCase{"zero direction", {0, 1, 0}, {0, 0, 0}, 100, kAllLayers, QueryTriggers::Ignore, nullptr, 0, {}}),
    [](const auto& p) {
        std::string n = p.param.what;
        // GoogleTest accepts only letters, digits and underscores in these names, so "wall first,
        // zone ignored" becomes "wall_first__zone_ignored". Two descriptions that differ only in
        // punctuation would clash.
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(PhysicsQueries, RaycastAllSphereCastAndOverlap) {
    TestWorld w(options());
    auto& p = w->part<PhysicsWorld>();
    // The comparison below depends on order: hits have to come back nearest first, with the
    // trigger included because Collide is asked for.
    auto all = p.raycastAll({0, 1, 0}, {0, 0, 1}, 100, kAllLayers, QueryTriggers::Collide);
    std::vector<std::string> names;
    for (auto& h : all) names.push_back(h.object->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Zone", "Wall", "Crate"}));

    // A sphere of 0.5 touches the wall half a metre before a ray would.
    auto s = p.sphereCast({0, 1, 0}, 0.5f, {0, 0, 1}, 100);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->object->name, "Wall");
    // The distance is how far the centre travels: 4.75 to the wall's face less the radius of 0.5.
    EXPECT_NEAR(s->distance, 4.25f, 1e-2);
    // Passing beside the wall, it still clips its edge where a ray would not.
    EXPECT_FALSE(p.raycast({2.3f, 1, 0}, {0, 0, 1}, 100, ~1u));
    // The wall ends at x = 2, so a centre line at 2.3 misses it by 0.3 while a radius of 0.5 still
    // reaches it. The mask ~1u leaves out layer 0.
    ASSERT_TRUE(p.sphereCast({2.3f, 1, 0}, 0.5f, {0, 0, 1}, 100, ~1u));

    // The sphere spans z from 3 to 5 and so passes the wall's face at 4.75. Its lowest point is y
    // = 0.5, which keeps the floor out of the result.
    auto near = p.overlapSphere({0, 1.5f, 4}, 1.0f);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0]->object().name, "Wall");
    EXPECT_TRUE(p.overlapSphere({0, 1.5f, 4}, 1.0f, ~kWallLayer).empty());
    // This small sphere lies in the zone, which is found when triggers are asked for and skipped
    // by default, as the next check shows.
    EXPECT_EQ(p.overlapSphere({0, 1, 2}, 0.2f, kAllLayers, QueryTriggers::Collide).size(), 1u);
    EXPECT_TRUE(p.overlapSphere({0, 1, 2}, 0.2f).empty());
}

// Rays take a closed form against boxes and Bullet's own path against other shapes. Among turned
// and tilted boxes, a sphere, a mesh and a controller's capsule they must find what a thin
// sphere cast (always Bullet's path) finds, give or take Bullet's tolerance at grazing edges,
// and every box hit must lie on that box's surface.
TEST(PhysicsQueries, RaycastsAgreeWithThinSphereCastsAmongTurnedShapes) {
    // Without the first scene, the shapes made below are all there is to hit.
    TestWorld w(options(false));
    auto& p = w->part<PhysicsWorld>();
    // The fixed seed repeats the same boxes and rays on each run, so the ray number in a failure
    // message can be looked up again.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 40; ++i) {
        // Odd boxes turn about y alone and even ones about all three axes, so both upright and
        // tilted boxes are covered.
        const Vec3 euler = i % 2 ? Vec3(0, 180 * u(rng), 0) : Vec3(90 * u(rng), 180 * u(rng), 90 * u(rng));
        // Sizes run from 0.5 to 2.5 on each axis, so no box is flat or inside out.
        physics_test::addBox(*w, "Box" + std::to_string(i), {8 * u(rng), 8 * u(rng), 8 * u(rng)},
                             {1.5f + u(rng), 1.5f + u(rng), 1.5f + u(rng)}, euler);
    }
    Object* ball = w->createObject("Ball");
    ball->addComponent<SphereCollider>()->radius = 1.5f;
    Object* mesh = w->createObject("Mesh");
    mesh->transform.setPosition({0, -9, 0});
    mesh->addComponent<MeshCollider>()->primitive = "Plane";
    Object* body = w->createObject("Body");
    body->transform.setPosition({4, 0, -4});
    body->addComponent<CharacterController>();
    // Brings in the radius, primitive and positions set after the components were added; no frame
    // runs in this test to do it.
    p.syncTransforms();
    const int rays = 1000;
    int hits = 0, agree = 0;
    std::set<std::string> kinds;
    for (int i = 0; i < rays; ++i) {
        const Vec3 from(11 * u(rng), 11 * u(rng), 11 * u(rng));
        // Every fourth ray aims at the capsule, which random rays seldom meet.
        const Vec3 aim = i % 4 ? Vec3(u(rng), u(rng), u(rng)) : Vec3(4, 0, -4) + 0.4f * Vec3(u(rng), u(rng), u(rng)) - from;
        // The small offset keeps an aim of exactly zero from being normalised into NaN.
        const Vec3 dir = glm::normalize(aim + Vec3(1e-4f));
        const auto ray = p.raycast(from, dir, 30);
        const auto thin = p.sphereCast(from, 1e-3f, dir, 30);
        // Two misses agree as well as two hits within 0.02. The thin sphere stops about its
        // radius, 0.001, before a surface met head on, which is well inside that margin.
        agree += (!ray && !thin) || (ray && thin && std::abs(ray->distance - thin->distance) < 0.02f);
        if (!ray) continue;
        ++hits;
        // Three letters fold "Box0" to "Box39" into the one kind "Box".
        kinds.insert(ray->object->name.substr(0, 3));
        // The normal has to face back along the ray, so a hit reported from a shape's inner side
        // would fail here.
        EXPECT_LT(glm::dot(ray->normal, dir), 0) << "ray " << i;
        EXPECT_NEAR(glm::length(ray->point - (from + dir * ray->distance)), 0, 1e-3f);
        if (auto* box = dynamic_cast<BoxCollider*>(ray->collider)) {
            // In the box's own space, divided by its size, a surface point has its largest
            // coordinate at 0.5: for a size of 2, a local x of 1 gives 0.5. A larger value lies
            // outside the box and a smaller one within it.
            const Vec3 local = glm::abs(ray->object->transform.inverseTransformPoint(ray->point)) / box->size;
            EXPECT_LT(glm::max(local.x, glm::max(local.y, local.z)), 0.5f + 1e-4f) << "ray " << i;
            EXPECT_GT(glm::max(local.x, glm::max(local.y, local.z)), 0.5f - 1e-4f) << "ray " << i;
        }
    }
    // More than 200 of the 1000 rays have to hit, or the agreement below could come from shared
    // misses.
    EXPECT_GT(hits, rays / 5);
    // Up to 20 rays in 1000 may differ, which leaves room for grazing edges.
    EXPECT_GE(agree, rays * 98 / 100);
    // Guards the coverage: if some kind of shape were never met, the agreement would say nothing
    // about it.
    EXPECT_EQ(kinds, (std::set<std::string>{"Bal", "Bod", "Box", "Mes"}));
}

TEST(Rigidbodies, FallOntoTheFloorComeToRestAndReportTheContactToBoth) {
    TestWorld w(options());
    // The floor gets a logger but no Rigidbody: a static collider has to hear about contacts too.
    Object* floorLog = w->findByPath("/Floor");
    floorLog->addComponent<physics_test::ContactLog>()->label = "Floor";
    Object* box = w->createObject("Box");
    box->transform.setPosition({5, 3, 0});
    // A turn about y alone keeps the underside level, so the box lands flat and its resting height
    // is half its size.
    box->transform.setEulerAngles({0, 30, 0});
    box->addComponent<BoxCollider>();
    auto* body = box->addComponent<Rigidbody>();
    box->addComponent<physics_test::ContactLog>()->label = "Box";
    // In 0.2 s the box picks up speed but cannot cover the 2.5 units between its underside and the
    // floor, so no event may be logged yet.
    steps(*w, 10);
    EXPECT_LT(box->transform.position().y, 3.0f);
    EXPECT_LT(body->velocity().y, -1.0f);
    EXPECT_TRUE(events(*w).empty());
    steps(*w, 140);
    // A default box is one unit high, so its centre rests at 0.5.
    EXPECT_NEAR(box->transform.position().y, 0.5f, 0.02f);
    EXPECT_NEAR(box->transform.position().x, 5.0f, 0.02f);
    EXPECT_NEAR(glm::length(body->velocity()), 0, 0.05f);
    // The box has been lying there for many frames, yet each side has one line: enter is told once
    // per contact, not once per step.
    EXPECT_EQ(sorted(events(*w)), (std::vector<std::string>{"Box collisionEnter Floor", "Floor collisionEnter Box"}));
    // The normal each side hears points from the other body toward it.
    EXPECT_GT(box->getComponent<physics_test::ContactLog>()->lastNormal.y, 0.9f);
    EXPECT_LT(floorLog->getComponent<physics_test::ContactLog>()->lastNormal.y, -0.9f);

    // Thrown up, it leaves the floor: an exit on both sides.
    body->addForce({0, 8, 0}, ForceMode::VelocityChange);
    steps(*w, 5);
    // The log still holds the two enters, so the exits are entries 2 and 3, in either order.
    auto e = events(*w);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(sorted({e[2], e[3]}), (std::vector<std::string>{"Box collisionExit Floor", "Floor collisionExit Box"}));
}

TEST(Rigidbodies, KinematicBodyFollowsItsTransformAndGravityCanBeOff) {
    TestWorld w(options());
    Object* lift = w->createObject("Lift");
    lift->transform.setPosition({10, 2, 0});
    lift->addComponent<BoxCollider>();
    lift->addComponent<Rigidbody>()->isKinematic = true;
    Object* floater = w->createObject("Floater");
    floater->transform.setPosition({-10, 3, 0});
    floater->addComponent<SphereCollider>();
    auto* fb = floater->addComponent<Rigidbody>();
    fb->useGravity = false;
    // Over 0.4 s a body under gravity would visibly drop, so both heights staying put shows that
    // neither falls.
    steps(*w, 20);
    EXPECT_FLOAT_EQ(lift->transform.position().y, 2.0f);
    EXPECT_NEAR(floater->transform.position().y, 3.0f, 1e-4);
    // Moves the object through its transform alone; the one step that follows has to carry the new
    // place into the physics world before the ray is cast.
    lift->transform.setPosition({10, 4, 0});
    steps(*w, 1);
    auto hit = w->part<PhysicsWorld>().raycast({10, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, lift);
    // The lift's top is now at 4.5, half a unit above its centre, and the ray starts at 10. At its
    // old height the distance would be 7.5.
    EXPECT_NEAR(hit->distance, 5.5f, 1e-3);
}

TEST(Triggers, ABodyFallingThroughAZoneEntersAndLeavesIt) {
    TestWorld w(options());
    Object* ball = w->createObject("Ball");
    ball->transform.setPosition({0, 4, 2});
    ball->addComponent<SphereCollider>()->radius = 0.25f;
    ball->addComponent<Rigidbody>();
    ball->addComponent<physics_test::ContactLog>()->label = "Ball";
    steps(*w, 150);
    // The ball reaches the floor although it meets the zone first: a trigger reports a body
    // without stopping it. The test adds no logger to the zone, so the "Zone" line comes from one
    // the scene supplies.
    EXPECT_EQ(sorted(events(*w)),
              (std::vector<std::string>{"Ball collisionEnter Floor", "Ball triggerEnter Zone", "Zone triggerEnter Ball"}));
    // The zone reaches down to y = 0: the ball rests inside it. Taken out, it leaves.
    w->destroy(ball);
    steps(*w, 1);
    auto e = events(*w);
    // Just one line is added: the destroyed ball does not log its own exit, while the zone still
    // hears about it and can read the ball's name.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[3], "Zone triggerExit Ball");
}

TEST(Colliders, DisabledAndDestroyedCollidersLeaveTheWorld) {
    TestWorld w(options());
    auto& p = w->part<PhysicsWorld>();
    // The ray crosses the wall first and the crate behind it, so the name it returns tells whether
    // the wall is in the world. No frame runs between most of the checks, so enabling, disabling
    // and activating have to take effect at once.
    auto firstHit = [&] {
        auto h = p.raycast({0, 1, 0}, {0, 0, 1});
        return h ? h->object->name : std::string("none");
    };
    Object* wall = w->findByPath("/Wall");
    EXPECT_EQ(firstHit(), "Wall");
    wall->getComponent<BoxCollider>()->setEnabled(false);
    EXPECT_EQ(firstHit(), "Crate");
    wall->getComponent<BoxCollider>()->setEnabled(true);
    EXPECT_EQ(firstHit(), "Wall");
    wall->setActive(false);
    EXPECT_EQ(firstHit(), "Crate");
    wall->setActive(true);
    EXPECT_EQ(firstHit(), "Wall");
    // Destroyed: no longer hit from the moment it is asked for, and gone after the frame.
    w->destroy(wall);
    EXPECT_EQ(firstHit(), "Crate");
    w.frames(1);
    EXPECT_EQ(firstHit(), "Crate");
    EXPECT_EQ(w->findByPath("/Wall"), nullptr);
}

TEST(Colliders, StaticColliderFollowsItsTransformAndLayerAtTheNextStep) {
    TestWorld w(options());
    auto& p = w->part<PhysicsWorld>();
    Object* wall = w->findByPath("/Wall");
    wall->transform.setPosition({0, 1, 3});
    steps(*w, 1);
    auto hit = p.raycast({0, 1, 0}, {0, 0, 1}, 100, kWallLayer);
    ASSERT_TRUE(hit);
    // The wall is half a unit thick: its centre at z = 3 puts the near face at 2.75.
    EXPECT_NEAR(hit->distance, 2.75f, 1e-3);
    // Layer 9 is outside the mask, so the ray that has just hit has to miss once a step has passed
    // the new layer on.
    wall->layer = 9;
    steps(*w, 1);
    EXPECT_FALSE(p.raycast({0, 1, 0}, {0, 0, 1}, 100, kWallLayer));
}

TEST(Layers, TheCollisionMatrixLetsBodiesPassThroughLayers) {
    TestWorld w(options());
    auto& p = w->part<PhysicsWorld>();
    p.setLayerCollision(0, 3, false);
    // The pair was set as (0, 3) and is read as (3, 0): the matrix is symmetric.
    EXPECT_FALSE(p.layersCollide(3, 0));
    // Switching off one pair leaves the layer's other pairs alone, here 3 with itself.
    EXPECT_TRUE(p.layersCollide(3, 3));
    Object* ghost = w->createObject("Ghost");
    ghost->layer = 3;
    ghost->transform.setPosition({5, 1, 5});
    ghost->addComponent<SphereCollider>();
    ghost->addComponent<Rigidbody>();
    // 1.2 s of free fall is about 7 units under ordinary gravity, far more than the 3 needed to
    // pass y = -2 from y = 1.
    steps(*w, 60);
    EXPECT_LT(ghost->transform.position().y, -2.0f);  // through the floor
    // Queries ignore the matrix: rays still see layer 3.
    EXPECT_TRUE(p.raycast(ghost->transform.position() + Vec3(0, 5, 0), {0, -1, 0}, 10, 1u << 3));
}

TEST(Worlds, EachWorldHasItsOwnPhysics) {
    // Both worlds are alive together and share one registry, so a change made in b would show in a
    // if any physics state were common to them.
    TestWorld a(options());
    TestWorld b(options());
    b->findByPath("/Wall")->getComponent<BoxCollider>()->setEnabled(false);
    EXPECT_EQ(a->part<PhysicsWorld>().raycast({0, 1, 0}, {0, 0, 1})->object->name, "Wall");
    EXPECT_EQ(b->part<PhysicsWorld>().raycast({0, 1, 0}, {0, 0, 1})->object->name, "Crate");
}

TEST(SceneFiles, ABadColliderFieldFailsTheLoadNamingFileAndObject) {
    struct Case {
        const char* scene;
        const char* file;
        const char* object;
    };
    // Each case starts from a new world, so the second failed load does not build on the first.
    for (const Case& c : {Case{"BadField", "bad_collider.json", "Pillar"}, Case{"BadValue", "bad_value.json", "Ball"}}) {
        TestWorld w(options());
        std::string error;
        EXPECT_FALSE(w->loadScene(c.scene, error));
        // The message has to lead to the mistake: it names the file as well as the object in it.
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.object), std::string::npos) << error;
        // The range it had stays, physics and all.
        ASSERT_TRUE(w->part<PhysicsWorld>().raycast({0, 1, 0}, {0, 0, 1}));
    }
}

TEST(SceneFiles, ABadMeshIsReportedAndLeftOut) {
    TestWorld w(options());
    Object* o = w->createObject("Odd");
    auto* mesh = o->addComponent<MeshCollider>();
    // Two points do not make a triangle, and the primitive's name is not a known one either.
    mesh->triangles = {{0, 0, 0}, {1, 0, 0}};
    mesh->primitive = "Teapot";
    // The mesh is looked at when the world syncs, so the report is expected in the log after this
    // call.
    w->part<PhysicsWorld>().syncTransforms();
    bool reported = false;
    // The object's name is enough to match; the wording of the report is left open.
    for (auto& r : w->log().records()) reported = reported || r.find("Odd") != std::string::npos;
    EXPECT_TRUE(reported);
}

}  // namespace
